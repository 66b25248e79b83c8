#include "hexboxinput.h"

#include "modalanswerer.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTextEdit>
#include <QtTest>

#include <functional>

namespace HexBoxInput {

const QString Refused = QStringLiteral("refused");

namespace {

void focus(QWidget *box)
{
    QApplication::setActiveWindow(box->window());
    box->setFocus(Qt::MouseFocusReason);
    if (!QTest::qWaitFor([box] { return box->hasFocus(); }, 30000))
        QTest::qFail("the box did not get the focus", __FILE__, __LINE__);
}

} // namespace

// Only a box that comes after the act is answered: the box may sit in a
// dialog that is modal itself.
QString toldBy(const std::function<void()> &act, QString *title)
{
    QWidget *before = QApplication::activeModalWidget();
    QString told;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&told, before, title] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !told.isEmpty())
            return;
        const ModalAnswerer::Seen seen = ModalAnswerer::describe(modal);
        told = seen.text;
        if (title)
            *title = seen.title;
        if (auto *ok = modal->findChild<QPushButton *>(QStringLiteral("m_pbOk")))
            ok->click();
    });
    poll.start();
    act();
    // What a paste tells is posted to the event loop once the paste has
    // returned; delivered here, its box is answered in its own loop.
    QCoreApplication::sendPostedEvents();
    return told;
}

QString enter(QWidget *box, const QString &text, bool paste)
{
    focus(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    if (paste) {
        // At the cursor, not over a selection: a box may keep a prefix ("0x") through the Delete.
        QApplication::clipboard()->setText(text);
        return toldBy([box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); });
    }
    // A key beyond the box's bytes is told, as a paste beyond them is.
    return toldBy([box, text] { QTest::keyClicks(box, text); });
}

QString pasteOver(QWidget *box, const QString &text, QString *title)
{
    focus(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(text);
    return toldBy([box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }, title);
}

QString dropInto(QWidget *box, const QString &text)
{
    focus(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    // A text edit takes drops on its viewport.
    QWidget *target = box;
    if (auto *edit = qobject_cast<QTextEdit *>(box))
        target = edit->viewport();
    return toldBy([target, text] {
        QMimeData data;
        data.setText(text);
        const QPoint middle = target->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    });
}

QString middleClickInto(QWidget *box, const QString &text)
{
    focus(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    // Set after the box was emptied: selecting in the box would take the selection over.
    QApplication::clipboard()->setText(text, QClipboard::Selection);
    if (QApplication::clipboard()->text(QClipboard::Selection) != text)
        QTest::qFail("the X selection could not be set", __FILE__, __LINE__);
    QWidget *target = box;
    if (auto *edit = qobject_cast<QTextEdit *>(box))
        target = edit->viewport();
    return toldBy([target] { QTest::mouseClick(target, Qt::MiddleButton, Qt::NoModifier, target->rect().center()); });
}

QString typeInto(QWidget *box, const QString &keys)
{
    focus(box);
    return toldBy([box, keys] { QTest::keyClicks(box, keys); });
}

QString shown(const QWidget *box)
{
    if (auto *line = qobject_cast<const QLineEdit *>(box))
        return line->text();
    if (auto *edit = qobject_cast<const QTextEdit *>(box))
        return edit->toPlainText();
    return QString();
}

void addFreeLengthRows(const QString &empty)
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sent");

    struct Row
    {
        const char *input;
        const char *typedShown; // typed key by key
        const char *typedSent;  // null: refused; empty: as an empty box
        const char *pastedShown;
        const char *pastedSent;
    };
    // A colon after half a byte, or after another colon, is not typed; a
    // paste goes in as it parts its bytes, other characters dropped, and its
    // sender refuses half a byte.
    const Row rows[] = {
        {"012:0a", "0120a", nullptr, "012:0a", nullptr},
        {"01020", "01020", nullptr, "01020", nullptr},
        {"01:02:0a", "01:02:0a", "01020a", "01:02:0a", "01020a"},
        {"01020a", "01020a", "01020a", "01020a", "01020a"},
        {"0", "0", nullptr, "0", nullptr},
        {"", "", "", "", ""},
        {"zz", "", "", "", ""},
        {"01::02", "01:02", "0102", "01:02", "0102"},
        {"01:02:", "01:02:", "0102", "01:02", "0102"},
    };
    for (const Row &row : rows) {
        for (const bool paste : {false, true}) {
            const char *sent = paste ? row.pastedSent : row.typedSent;
            QTest::addRow("%s \"%s\"", paste ? "pasted" : "typed", row.input)
                << QString::fromLatin1(row.input) << paste
                << QString::fromLatin1(paste ? row.pastedShown : row.typedShown)
                << (!sent ? Refused : *sent ? QString::fromLatin1(sent) : empty);
        }
    }
}

QString notWholePaste(const QString &field, const QString &shown, const QString &expected)
{
    return QStringLiteral("%1: \"%2\" is not whole bytes and cannot be sent; enter %3.").arg(field, shown, expected);
}

void addPasteRows(const QString &field)
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("sent");

    const auto notWhole = [&field](const char *shown) { return notWholePaste(field, QLatin1String(shown)); };
    struct Row
    {
        const char *name;
        const char *input;
        const char *shown;
        QString told;
        const char *sent; // null: refused
    };
    const Row rows[] = {
        {"blanks", "01 02 0a", "01:02:0a", QString(), "01020a"},
        {"colons and a line break", "01:02:0a\n", "01:02:0a", QString(), "01020a"},
        {"lines and tabs", "01\r\n02\t0a\n\n", "01:02:0a", QString(), "01020a"},
        {"trailing colon", "01:02:", "01:02", QString(), "0102"},
        {"0x numbers", "0x01 0x02", "01:02", QString(), "0102"},
        {"0x numbers with commas", "{0x01, 0X02}", "01:02", QString(), "0102"},
        {"other characters part digits", "01-02.0a", "01:02:0a", QString(), "01020a"},
        {"half bytes never paired", "1 23 4", "1:23:4", notWhole("1:23:4"), nullptr},
        {"0x and half a byte", "0x1 0x02", "1:02", notWhole("1:02"), nullptr},
        // Half a byte at the end of a paste is no byte still being typed.
        {"half a byte at the end", "01 02 0a 1", "01:02:0a:1", notWhole("01:02:0a:1"), nullptr},
        {"half a byte after a colon", "01:1", "01:1", notWhole("01:1"), nullptr},
        {"half a byte after a run", "0102 1", "0102:1", notWhole("0102:1"), nullptr},
        {"no digits", "zz", "aa:bb", field + QStringLiteral(": the paste holds no hexadecimal digits; the box is as it was."),
         "aabb"},
    };
    for (const Row &row : rows) {
        for (const bool drop : {false, true}) {
            // A drop goes into an empty box: it lands where it is let go,
            // not over a selection.
            if (drop && row.told.contains(QLatin1String("no hexadecimal digits")))
                continue;
            QTest::addRow("%s %s", drop ? "dropped" : "pasted", row.name)
                << QString::fromLatin1(row.input) << drop << QString::fromLatin1(row.shown) << row.told
                << (row.sent ? QString::fromLatin1(row.sent) : Refused);
        }
    }
}

QString halfByteRefusal(const QString &title, const QString &shown)
{
    return QStringLiteral("%1: \"%2\" cannot be sent; enter whole bytes in hexadecimal, two digits a byte.")
        .arg(title, shown);
}

} // namespace HexBoxInput
