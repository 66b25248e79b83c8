#include "cflatmessage.h"

#include "dialogofakind.h"
#include "dongletitle.h"
#include "focusrules.h"
#include "tflatscrollarea.h"
#include "unaskedwindow.h"
#include "windowopener.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QSpacerItem>
#include <QStringList>
#include <QVBoxLayout>

CFlatMessage::CFlatMessage(QWidget *parent)
    : CFlatDialog(QStringLiteral("message"), parent, 0, 0, false),
      m_lbMessage(new QLabel(this)),
      m_saMessage(new TFlatScrollArea<QScrollArea>(this)),
      m_pbOk(new QPushButton(QStringLiteral("Ok"), this)),
      m_pbYes(new QPushButton(QStringLiteral("Yes"), this)),
      m_pbNo(new QPushButton(QStringLiteral("No"), this)),
      m_formWidth(width())
{
    // Object names let tests and the style sheet find the parts.
    m_lbMessage->setObjectName(QStringLiteral("m_lbMessage"));
    // Messages carry dongle names and file names.
    m_lbMessage->setTextFormat(Qt::PlainText);
    m_lbMessage->setWordWrap(true);
    m_lbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A text taller than the screen scrolls here, the buttons in sight below it.
    m_saMessage->setObjectName(QStringLiteral("m_saMessage"));
    m_saMessage->setFrameShape(QFrame::NoFrame);
    m_saMessage->setFocusPolicy(Qt::NoFocus);
    m_saMessage->setWidgetResizable(true);
    m_saMessage->setWidget(m_lbMessage);
    static_cast<TFlatScrollArea<QScrollArea> *>(m_saMessage)->setSidewaysText(true);
    m_lbMessage->setAutoFillBackground(false);
    m_pbOk->setObjectName(QStringLiteral("m_pbOk"));
    m_pbYes->setObjectName(QStringLiteral("m_pbYes"));
    m_pbNo->setObjectName(QStringLiteral("m_pbNo"));

    auto *buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_pbYes);
    buttons->addWidget(m_pbNo);
    buttons->addWidget(m_pbOk);

    auto *column = new QVBoxLayout;
    column->addWidget(m_saMessage, 1);
    column->addLayout(buttons);
    m_content->setLayout(column);

    connect(m_pbOk, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pbYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pbNo, &QPushButton::clicked, this, &QDialog::reject);
    // A box a dongle's report, a peer or a cut brings comes while the user
    // may be typing for another window; a refusal of a key or click does not.
    UnaskedWindow::guardUnlessAsked(this);
}

namespace {
QString noticeKind(const QString &title)
{
    return QStringLiteral("notice:") + title;
}

} // namespace

QRect CFlatMessage::availableGeometry() const
{
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    QScreen *screen = anchor->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void CFlatMessage::setMessage(const QString &text)
{
    m_lbMessage->setText(text);
    // A box shown already grows with a notice that came in.
    if (isVisible()) {
        fitToText();
        keepOnScreen();
    }
}

void CFlatMessage::fitToText()
{
    m_lbMessage->ensurePolished();
    const QRect screen = availableGeometry();
    const QSize frameMargins = frameGeometry().size() - size();
    // Two thirds of the screen's width leave room for the frame and the margins.
    const int widest = qMax(200, screen.width() * 2 / 3);
    const QMargins margins = m_lbMessage->contentsMargins();
    // The room a selectable text keeps for its cursor, and a little more.
    constexpr int CursorRoom = 4;
    const int oneLine = QFontMetrics(m_lbMessage->font()).size(Qt::TextExpandTabs, m_lbMessage->text()).width()
                        + margins.left() + margins.right() + 2 * m_lbMessage->margin() + CursorRoom;
    QSize view(qMin(oneLine, widest), 0);
    // A word wider than the box is as wide as the text gets; it scrolls sideways.
    const int textWidth = qMax(view.width(), m_lbMessage->minimumSizeHint().width());
    view.setHeight(m_lbMessage->heightForWidth(textWidth));
    if (textWidth > view.width()) {
        auto *area = static_cast<TFlatScrollArea<QScrollArea> *>(m_saMessage);
        view.rheight() += area->horizontalOverlay()->sizeHint().height();
    }
    // The size the frame kept from the first show is the text's no more.
    m_content->setMinimumSize(0, 0);
    const auto setViewSize = [this](const QSize &size) {
        m_saMessage->setFixedSize(size);
        // The hints of the frames around it are cached until their layouts run.
        for (QWidget *up = m_saMessage->parentWidget(); up && up != this; up = up->parentWidget())
            up->updateGeometry();
        layout()->invalidate();
    };
    setViewSize(view);
    const QSize whole = minimumSizeHint() + frameMargins;
    if (whole.height() > screen.height() || whole.width() > screen.width()) {
        view.rheight() -= qMax(0, whole.height() - screen.height());
        view.rwidth() -= qMax(0, whole.width() - screen.width());
        setViewSize(view);
    }
    resize(minimumSizeHint().expandedTo(QSize(qMin(m_formWidth, screen.width() - frameMargins.width()), 0)));
}

void CFlatMessage::keepOnScreen()
{
    const QRect screen = availableGeometry();
    const QRect frame = frameGeometry();
    const int x = qBound(screen.left(), frame.left(), screen.right() + 1 - frame.width());
    const int y = qBound(screen.top(), frame.top(), screen.bottom() + 1 - frame.height());
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void CFlatMessage::showEvent(QShowEvent *event)
{
    fitToText();
    CFlatDialog::showEvent(event);
    keepOnScreen();
}

void CFlatMessage::addNotice(const QString &text)
{
    for (NoticeText &shown : m_notices) {
        if (shown.text == text) {
            ++shown.repeats;
            showNotices();
            return;
        }
    }
    // A flood of ever different texts must not grow the box without end;
    // the texts kept are the first ones, so an early failure stays in sight.
    if (m_notices.size() >= MaxNoticeTexts)
        ++m_messagesBeyond;
    else
        m_notices.append(NoticeText{text, 0});
    showNotices();
}

void CFlatMessage::showNotices()
{
    QStringList parts;
    for (const NoticeText &notice : qAsConst(m_notices)) {
        parts << notice.text;
        if (notice.repeats == 1)
            parts << QStringLiteral("Came once more while this box was open.");
        else if (notice.repeats > 1)
            parts << QStringLiteral("Came %1 more times while this box was open.").arg(notice.repeats);
    }
    if (m_messagesBeyond == 1)
        parts << QStringLiteral("One more message with another text came while this box was open.");
    else if (m_messagesBeyond > 1)
        parts << QStringLiteral("%1 more messages with other texts came while this box was open.")
                     .arg(m_messagesBeyond);
    setMessage(parts.join(QStringLiteral("\n\n")));
}

// Null when a box of the title is open already; the text went into it.
CFlatMessage *CFlatMessage::openNotice(QWidget *parent, const QString &title, const QString &text, QWidget *opener)
{
    // Two tabs' boxes of one title over the main window are two boxes.
    const QString kind = noticeKind(DongleTitle::of(opener ? opener : parent, title));
    if (auto *open = qobject_cast<CFlatMessage *>(DialogOfAKind::find(parent, kind))) {
        open->addNotice(text);
        return nullptr;
    }
    auto *box = new CFlatMessage(parent);
    box->setTitle(title);
    box->addNotice(text);
    box->m_lbMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->m_pbNo->hide();
    box->m_pbYes->hide();
    // Before it is shown, so that its title names the opener's dongle.
    if (opener)
        WindowOpener::mark(box, opener);
    DialogOfAKind::hold(parent, kind, box);
    return box;
}

int CFlatMessage::information(QWidget *parent, const QString &title, const QString &text, QWidget *opener)
{
    // The parent may die inside the nested event loop and take the box with it.
    QPointer<CFlatMessage> box = openNotice(parent, title, text, opener);
    if (!box)
        return QMessageBox::Ok;
    box->exec();
    delete box;
    return QMessageBox::Ok;
}

void CFlatMessage::notify(QWidget *parent, const QString &title, const QString &text)
{
    CFlatMessage *box = openNotice(parent, title, text);
    if (!box)
        return;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CFlatMessage::retell(const QString &text)
{
    setMessage(text);
}

int CFlatMessage::question(QWidget *parent, const QString &title, const QString &text,
                           QMessageBox::StandardButton focused)
{
    // Closing the box counts as "No" here.
    return ask(parent, title, text, QString(), focused) == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

int CFlatMessage::choose(QWidget *parent, const QString &title, const QString &text, const QStringList &answers,
                         int focused, const QList<int> &enterOff)
{
    QPointer<CFlatMessage> box = new CFlatMessage(parent);
    box->setTitle(title);
    box->setMessage(text);
    box->m_pbOk->hide();
    box->m_pbYes->hide();
    box->m_pbNo->hide();
    // The row of buttons, below the message.
    auto *row = qobject_cast<QBoxLayout *>(box->m_content->layout()->itemAt(1)->layout());
    int chosen = -1;
    for (int i = 0; i < answers.size(); ++i) {
        auto *button = new QPushButton(answers.at(i), box);
        button->setObjectName(QStringLiteral("m_pbAnswer%1").arg(i));
        row->addWidget(button);
        connect(button, &QPushButton::clicked, box, [&chosen, i, box] {
            chosen = i;
            box->accept();
        });
        if (enterOff.contains(i))
            FocusRules::keepEnterOff(button);
        if (i == focused) {
            button->setDefault(true);
            button->setFocus(Qt::OtherFocusReason);
        }
    }
    box->exec();
    delete box;
    return chosen;
}

int CFlatMessage::ask(QWidget *parent, const QString &title, const QString &text, const QString &kind,
                      QMessageBox::StandardButton focused)
{
    QPointer<CFlatMessage> box = new CFlatMessage(parent);
    if (!kind.isEmpty())
        DialogOfAKind::hold(parent, kind, box);
    box->setTitle(title);
    box->setMessage(text);
    box->m_pbOk->hide();
    // Enter gives the default button, Space the one with the focus: both are
    // the answer asked for, so a key pressed at once does what it says.
    QPushButton *first = focused == QMessageBox::No ? box->m_pbNo : box->m_pbYes;
    first->setDefault(true);
    first->setFocus(Qt::OtherFocusReason);
    // A question that warns: Yes goes on only by a click or Space of its own.
    if (focused == QMessageBox::No)
        FocusRules::keepEnterOff(box->m_pbYes);
    bool no = false;
    connect(box->m_pbNo, &QPushButton::clicked, box, [&no] { no = true; });
    const int result = box->exec();
    delete box;
    if (result == QDialog::Accepted)
        return QMessageBox::Yes;
    return no ? QMessageBox::No : QMessageBox::Cancel;
}
