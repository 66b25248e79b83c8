#include "hexboxinput.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTextEdit>
#include <QtTest>

namespace HexBoxInput {

const QString Refused = QStringLiteral("refused");

void enter(QWidget *box, const QString &text, bool paste)
{
    QApplication::setActiveWindow(box->window());
    box->setFocus(Qt::MouseFocusReason);
    if (!QTest::qWaitFor([box] { return box->hasFocus(); }, 30000))
        QTest::qFail("the box did not get the focus", __FILE__, __LINE__);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    if (paste) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(box, text);
    }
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
    // A colon after half a byte, or after another colon, is not taken; a
    // paste that holds one is not taken at all, nor one with other characters.
    const Row rows[] = {
        {"012:0a", "0120a", nullptr, "", ""},
        {"01020", "01020", nullptr, "01020", nullptr},
        {"01:02:0a", "01:02:0a", "01020a", "01:02:0a", "01020a"},
        {"01020a", "01020a", "01020a", "01020a", "01020a"},
        {"0", "0", nullptr, "0", nullptr},
        {"", "", "", "", ""},
        {"zz", "", "", "", ""},
        {"01::02", "01:02", "0102", "", ""},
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

QString halfByteRefusal(const QString &title, const QString &shown)
{
    return QStringLiteral("%1: \"%2\" cannot be sent; enter whole bytes in hexadecimal, two digits a byte.")
        .arg(title, shown);
}

} // namespace HexBoxInput
