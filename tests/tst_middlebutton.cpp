/*
 * Checks, for each byte box that ByteBoxes::all lists, that a middle-button paste of a string
 * gives the same shown text and notice as Ctrl+V of that string. Each data row pastes both ways
 * into one box inside a fresh ProgramScene, then compares the results. For rows with no notice, it
 * also compares the bytes that the box's send hook returns. initTestCase prepares the application
 * and enters a WorkingFolder before any row runs, and cleanupTestCase drops the folder and then
 * unregisters all pages.
 */
#include "byteboxes.h"
#include "hexboxinput.h"
#include "pageregistry.h"
#include "programscene.h"
#include "programstartup.h"
#include "workingfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QtTest>

#include <optional>

// The middle button pastes what is selected elsewhere (the X selection), and
// every box of bytes reads it as it reads Ctrl+V, with the same notices; what
// the box then holds goes out as the user meant. It needs a platform with a
// selection: ctest runs it in a virtual X display of its own.
Q_DECLARE_METATYPE(ByteBoxes::Place)

namespace {

QString digitsOf(QString text)
{
    // Removes every colon and comma and lowercases the rest, so "5A:5A" becomes "5a5a" and the
    // expected digits do not depend on those separators or on case.
    return text.remove(QRegularExpression(QStringLiteral("[:,]"))).toLower();
}

} // namespace

class TestMiddleButton : public QObject
{
    Q_OBJECT

private:
    // Optional so the folder is built only after the skip check and startup preparation, and
    // released before the pages are unregistered.
    std::optional<WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        // Skipping happens before any preparation, so nothing has to be undone.
        if (!QApplication::clipboard()->supportsSelection())
            QSKIP("The platform has no X selection (QClipboard::Selection) to paste with the middle button; "
                  "ctest runs this test in a virtual X display where Xvfb is installed.");
        ProgramStartup::prepare(*qApp);
        // emplace returns the new folder, and the whole test stops if entering it fails.
        QVERIFY(m_folder.emplace().entered());
    }

    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
    }

    void middleButtonPastesAsCtrlV_data()
    {
        QTest::addColumn<ByteBoxes::Place>("place");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("told"); // "": nothing; "half": not whole bytes; "beyond": a byte left out
        for (const ByteBoxes::Place &place : ByteBoxes::all()) {
            QTest::addRow("%s, six bytes", qPrintable(place.name)) << place << "11 22 33 44 55 66" << "";
            QTest::addRow("%s, half a byte at the end", qPrintable(place.name)) << place << "11 22 3" << "half";
            // Only boxes of 16 bytes or fewer get the overflow row; with maxBytes 4 the selection
            // is "5a " five times, one byte more than fits.
            if (place.maxBytes <= 16)
                QTest::addRow("%s, a byte beyond the box", qPrintable(place.name))
                    << place << QStringLiteral("5a ").repeated(place.maxBytes + 1) << "beyond";
        }
    }

    void middleButtonPastesAsCtrlV()
    {
        QFETCH(ByteBoxes::Place, place);
        QFETCH(QString, selected);
        QFETCH(QString, told);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        QApplication::setActiveWindow(scene.window.get());

        QString pastedShown;
        QString pastedTold;
        QString middleShown;
        QString middleTold;
        QByteArray sent;
        // Ctrl+V runs first, then the middle click on the same box, and each result is read right
        // after its paste; the checks come after the lambda, once the scene's failures are known.
        const bool reached = ByteBoxes::withBox(scene, place, [&](QWidget *box) {
            pastedTold = HexBoxInput::enter(box, selected, true);
            pastedShown = HexBoxInput::shown(box);
            middleTold = HexBoxInput::middleClickInto(box, selected);
            middleShown = HexBoxInput::shown(box);
            // Sends only on clean rows and only for boxes that have a send hook.
            if (told.isEmpty() && place.send)
                sent = place.send(scene, box);
        });
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        QVERIFY(reached);

        // Both paths must agree before the row's own expectation is checked.
        QCOMPARE(middleShown, pastedShown);
        QCOMPARE(middleTold, pastedTold);
        if (told.isEmpty()) {
            QCOMPARE(middleTold, QString());
            QCOMPARE(digitsOf(middleShown), QStringLiteral("112233445566"));
            if (place.send)
                QCOMPARE(sent.toHex(), QByteArray("112233445566"));
        } else if (told == QLatin1String("half")) {
            // The notice quotes the pasted text between the field name and the hint, so only its
            // two ends are checked.
            QVERIFY2(middleTold.startsWith(place.field + QStringLiteral(": \"")), qPrintable(middleTold));
            QVERIFY2(middleTold.endsWith(QStringLiteral("\" is not whole bytes and cannot be sent; enter %1.")
                                             .arg(place.expected)),
                     qPrintable(middleTold));
        } else {
            // With maxBytes 4 this reads "…takes 4 bytes at most…", and the box keeps exactly four
            // "5a".
            QCOMPARE(middleTold, QStringLiteral("%1: the box takes %2 bytes at most; the last byte of the paste was "
                                                "left out.")
                                     .arg(place.field)
                                     .arg(place.maxBytes));
            QCOMPARE(digitsOf(middleShown), QStringLiteral("5a").repeated(place.maxBytes));
        }
    }
};

QTEST_MAIN(TestMiddleButton)
#include "tst_middlebutton.moc"
