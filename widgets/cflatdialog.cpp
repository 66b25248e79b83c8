#include "cflatdialog.h"

#include <QGraphicsDropShadowEffect>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include "dongletitle.h"
#include "titledrag.h"
#include "widgetresources.h"
#include "windowplacekeeper.h"

namespace {

// An opaque backdrop under `frame`, of its size and place, that casts its shadow.
class ShadowCaster : public QWidget
{
public:
    explicit ShadowCaster(QWidget *frame)
        : QWidget(frame->parentWidget())
        , m_frame(frame)
    {
        setObjectName(QStringLiteral("m_shadowCaster"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette opaque = palette();
        opaque.setColor(QPalette::Window, Qt::white);
        setPalette(opaque);
        setAutoFillBackground(true);
        setGeometry(frame->geometry());
        lower();
        frame->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_frame && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            setGeometry(m_frame->geometry());
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget *m_frame;
};

} // namespace

CFlatDialog::CFlatDialog(const QString &title, QWidget *parent, int x, int y, bool noTitleBar)
    : QDialog(parent)
{
    initWidgetResources();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    const bool shadow = translucentWindowsSupported();
    if (shadow)
        setAttribute(Qt::WA_TranslucentBackground);

    setupUi(this);
    m_formBuilt = true;
    m_tbClose->setIcon(sharedIcon(QStringLiteral(":/icons/CloseWindow.png")));

    if (shadow) {
        // The shadow is cast by a bare backdrop under the frame: an effect on
        // the frame itself renders the whole form again for every update of
        // any control in it (every frame of a busy bar).
        auto *caster = new ShadowCaster(m_border);
        auto *effect = new QGraphicsDropShadowEffect(caster);
        effect->setOffset(2.0, 2.0);
        effect->setColor(QColor(QStringLiteral("#a5a6a5")));
        effect->setBlurRadius(10.0);
        caster->setGraphicsEffect(effect);
    } else {
        // Without a compositor the transparent margin would be painted black.
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    }

    // Titles carry dongle names from config.ini.
    m_lbTitle->setTextFormat(Qt::PlainText);
    setTitle(title);
    if (noTitleBar)
        m_titleBar->hide();
    new TitleDrag(this, m_titleBar);

    if (x != 0 || y != 0)
        move(x, y);

    connect(m_tbClose, &QToolButton::clicked, this, &CFlatDialog::on_closeClicked);
}

CFlatDialog::~CFlatDialog() = default;

void CFlatDialog::setTitle(const QString &text)
{
    m_title = text;
    showTitle();
}

void CFlatDialog::showTitle()
{
    // A dialog without a title gets no name alone in its title bar.
    m_lbTitle->setTitle(m_title.isEmpty() ? QString() : DongleTitle::nameOf(this), m_title);
    setWindowTitle(m_lbTitle->text());
}

void CFlatDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange && m_formBuilt && windowTitle() != m_lbTitle->text())
        setWindowTitle(m_lbTitle->text());
    QDialog::changeEvent(event);
}

void CFlatDialog::on_closeClicked()
{
    reject();
}

void CFlatDialog::showEvent(QShowEvent *event)
{
    // Only now are the parent and the opening tab's mark known for certain.
    showTitle();
    // Polished first, so that the style sheet's fonts are in the form's hint.
    m_content->ensurePolished();
    m_content->setMinimumSize(m_content->minimumSize().expandedTo(m_content->minimumSizeHint()));
    fitIntoScreen();
    QDialog::showEvent(event);
    WindowPlaceKeeper::keep(this);
}

QScreen *CFlatDialog::screenShownOn() const
{
    return parentWidget() ? parentWidget()->window()->screen() : screen();
}

void CFlatDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    QScreen *screen = isVisible() ? screenShownOn() : nullptr;
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame))
        return;
    // The top left corner first: a window larger than the screen keeps its
    // title bar in sight.
    const int x = qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width()));
    const int y = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height()));
    move(x, y);
}

void CFlatDialog::fitIntoScreen()
{
    QScreen *screen = screenShownOn();
    if (!screen)
        return;
    const QSize available = screen->availableGeometry().size();
    if (available.width() >= width() && available.height() >= height())
        return;
    // A form's fixed minimum gives way to a smaller screen, down to what its
    // own parts need: its lists and scroll areas shrink, its buttons stay.
    const QSize room = available - (size() - m_content->size());
    for (QWidget *form : m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (form->minimumSize().isNull())
            continue;
        form->setMinimumSize(form->minimumSize().boundedTo(room).expandedTo(form->minimumSizeHint()));
    }
    m_content->setMinimumSize(m_content->minimumSizeHint());
    // The frame's hints are cached until its layouts run again.
    m_border->updateGeometry();
    layout()->activate();
    resize(size().boundedTo(available));
}
