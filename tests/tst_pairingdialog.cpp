/*
 * Drives the passkey dialog csmdilog through OK, Cancel, its close button and Escape, checking the
 * single cmsdialogPair answer each gives, or that OK refuses the entry and leaves the dialog open
 * with a red prompt. The passkey is either set by the page or typed into the field after it is
 * enabled. The dialog must be exposed and no longer guarded by UnaskedWindow before any click or
 * key, and every path ends with the dialog deleting itself, which the QPointer observes.
 */
#include "csmdilog.h"
#include "unaskedwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// The pairing dialog's three ways out, each answering exactly once.
class TestPairingDialog : public QObject
{
    Q_OBJECT

    static QLineEdit *field(csmdilog *dialog) { return dialog->findChild<QLineEdit *>("lineEdit_number"); }
    static QLabel *attention(csmdilog *dialog) { return dialog->findChild<QLabel *>("labelAttention"); }

private slots:
    // Registers uint8_t so QSignalSpy can keep the second argument of the signal.
    void initTestCase() { qRegisterMetaType<uint8_t>("uint8_t"); }

    void answers_data()
    {
        QTest::addColumn<QString>("shown");   // set by the page; empty: typed by the user
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");  // "ok", "cancel", "close", "escape"
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("value");
        // The second argument: 1 for OK and 0 for a decline, or -1 where no answer is expected.
        QTest::addColumn<int>("flag");

        QTest::newRow("comparison below 100000, OK") << "000123" << "" << "ok" << true << "000123" << 1;
        // In these rows only six-digit values pass OK; seven are refused, though Cancel still
        // answers with them.
        QTest::newRow("seven digits refused") << "1234567" << "" << "ok" << false << "" << -1;
        QTest::newRow("seven digits, Cancel") << "1234567" << "" << "cancel" << true << "1234567" << 0;
        QTest::newRow("entry of six digits") << "" << "654321" << "ok" << true << "654321" << 1;
        QTest::newRow("entry of five digits refused") << "" << "65432" << "ok" << false << "" << -1;
        QTest::newRow("letters cannot be typed") << "" << "12ab34" << "ok" << false << "" << -1;
        // Dropped, the mark would join the digits into another passkey.
        QTest::newRow("a comma is kept and refused") << "" << "1,23456" << "ok" << false << "" << -1;
        QTest::newRow("a sign is kept and refused") << "" << "+123456" << "ok" << false << "" << -1;
        QTest::newRow("entry of eight digits, Cancel") << "" << "12345678" << "cancel" << true << "12345678" << 0;
        // Close and Escape answer "0" with flag 0, whatever the field holds.
        QTest::newRow("close ignores the field") << "000123" << "" << "close" << true << "0" << 0;
        QTest::newRow("Escape ignores the field") << "" << "654321" << "escape" << true << "0" << 0;
    }
    void answers()
    {
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(bool, closes);
        QFETCH(QString, value);
        QFETCH(int, flag);

        // The QPointer becomes null once the dialog deletes itself, and the end of the test waits
        // for that.
        QPointer<csmdilog> dialog(new csmdilog(QStringLiteral("D: Input Passkey")));
        QSignalSpy answered(dialog.data(), &csmdilog::cmsdialogPair);
        // The field starts disabled, so the typed rows enable it before typing.
        QVERIFY(!field(dialog)->isEnabled());
        QCOMPARE(field(dialog)->placeholderText(), QStringLiteral("please enter 6-bit passkey"));
        if (shown.isEmpty()) {
            dialog->setNumberEnabled(true);
            QTest::keyClicks(field(dialog), typed);
        } else {
            dialog->setNumberText(shown);
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // The peer's question takes keys only once it could be seen.
        QTRY_VERIFY(!UnaskedWindow::isGuarding(dialog.data()));

        if (action == QLatin1String("ok"))
            dialog->findChild<QPushButton *>("btn_Yes")->click();
        else if (action == QLatin1String("cancel"))
            dialog->findChild<QPushButton *>("btn_No")->click();
        else if (action == QLatin1String("close"))
            dialog->m_tbClose->click();
        else
            QTest::keyClick(dialog.data(), Qt::Key_Escape);

        if (!closes) {
            QCOMPARE(answered.count(), 0);
            QVERIFY(dialog->isVisible());
            // The refusal shows itself in the attention label, in red, with the same text as the
            // placeholder.
            QCOMPARE(attention(dialog)->text(), QStringLiteral("please enter 6-bit passkey"));
            QCOMPARE(attention(dialog)->palette().color(QPalette::WindowText), QColor(Qt::red));
            // Still refused; the way out that remains declines once.
            dialog->findChild<QPushButton *>("btn_Yes")->click();
            QCOMPARE(answered.count(), 0);
            dialog->m_tbClose->click();
            QCOMPARE(answered.count(), 1);
            QCOMPARE(answered.first().at(0).toString(), QStringLiteral("0"));
        } else {
            QCOMPARE(answered.count(), 1);
            QCOMPARE(answered.first().at(0).toString(), value);
            QCOMPARE(int(answered.first().at(1).value<uint8_t>()), flag);
        }
        // Polls until the dialog is gone; the count after it shows that no second answer arrived
        // while it closed.
        QTRY_VERIFY(!dialog);
        QCOMPARE(answered.count(), 1);
    }
};

QTEST_MAIN(TestPairingDialog)
#include "tst_pairingdialog.moc"
