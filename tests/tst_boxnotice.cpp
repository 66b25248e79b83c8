#include "byteboxes.h"
#include "cvalidatelineedit.h"
#include "hexboxinput.h"
#include "inputrefusal.h"
#include "modalanswerer.h"
#include "pageregistry.h"
#include "programscene.h"
#include "programstartup.h"
#include "workingfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <optional>

// What a box of bytes tells of a key or a paste it did not take asks for no
// new value: once the notice is answered the box holds its text, its cursor
// and its selection as they were, so the next key edits where the user was.
// Only a refusal of what the box holds, as a page refuses it at Send, selects
// the text for a new value.
Q_DECLARE_METATYPE(ByteBoxes::Place)

namespace {

// Where the user is in a box.
struct Where
{
    QString text;
    int anchor = -1;
    int position = -1;

    static Where of(const QWidget *box)
    {
        Where where;
        if (auto *line = qobject_cast<const QLineEdit *>(box)) {
            where.text = line->text();
            where.position = line->cursorPosition();
            where.anchor = where.position;
            if (line->hasSelectedText()) {
                const int start = line->selectionStart();
                where.anchor = where.position == start ? start + line->selectedText().size() : start;
            }
        } else if (auto *edit = qobject_cast<const QTextEdit *>(box)) {
            where.text = edit->toPlainText();
            where.anchor = edit->textCursor().anchor();
            where.position = edit->textCursor().position();
        }
        return where;
    }

    QString describe() const
    {
        return QStringLiteral("cursor %1, anchor %2, %3 characters").arg(position).arg(anchor).arg(text.size());
    }
};

enum class Act { KeyBeyond, PasteBeyond, PasteHalf, RefusedAtSend };

// The notice a step brings: where the box was once the step returned, what
// the box said, and whether it was answered with a key.
struct Notice
{
    Where before;
    QString told;
    bool answered = false;
};

// Runs `step` on the focused box and answers the box it brings, once it is
// shown, with Enter as a user does; the notice's own event loop runs inside.
Notice answerWithEnter(QWidget *box, const std::function<void()> &step)
{
    Notice notice;
    QWidget *dialog = QApplication::activeModalWidget();
    QTimer poll;
    poll.setInterval(5);
    bool answering = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == dialog || answering || notice.answered)
            return;
        answering = true;
        if (QTest::qWaitForWindowExposed(modal)) {
            notice.told = ModalAnswerer::describe(modal).text;
            modal->activateWindow();
            if (!QTest::qWaitFor([modal] { return QApplication::activeWindow() == modal; }, 5000))
                qWarning("the notice did not become the active window");
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused && focused->window() == modal ? focused : modal, Qt::Key_Return);
            notice.answered = true;
        }
        answering = false;
    });
    poll.start();
    step();
    notice.before = Where::of(box);
    // A notice of a key or a paste is posted once the edit has returned.
    QCoreApplication::sendPostedEvents();
    if (!QTest::qWaitFor([&notice] { return notice.answered; }, 10000))
        qWarning("no notice came within 10 s");
    return notice;
}

} // namespace

class TestBoxNotice : public QObject
{
    Q_OBJECT

private:
    std::optional<WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        ProgramStartup::prepare(*qApp);
        QVERIFY(m_folder.emplace().entered());
    }

    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
    }

    void noticeLeavesTheBoxAsItWas_data()
    {
        QTest::addColumn<ByteBoxes::Place>("place");
        QTest::addColumn<int>("act");
        for (const ByteBoxes::Place &place : ByteBoxes::all()) {
            QTest::addRow("%s, a digit beyond the full box", qPrintable(place.name)) << place << int(Act::KeyBeyond);
            QTest::addRow("%s, a paste beyond the box", qPrintable(place.name)) << place << int(Act::PasteBeyond);
            QTest::addRow("%s, a paste of half a byte", qPrintable(place.name)) << place << int(Act::PasteHalf);
            QTest::addRow("%s, half a byte refused as at Send", qPrintable(place.name))
                << place << int(Act::RefusedAtSend);
        }
    }

    void noticeLeavesTheBoxAsItWas()
    {
        QFETCH(ByteBoxes::Place, place);
        QFETCH(int, act);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        QApplication::setActiveWindow(scene.window.get());

        QString filled;
        Notice notice;
        Where after;
        bool focusBack = false;
        QString next;
        const bool reached = ByteBoxes::withBox(scene, place, [&](QWidget *box) {
            // Bytes, or whole UUIDs in a UUID list, up to the box's limit.
            auto *line = qobject_cast<CValidateLineEdit *>(box);
            const int item = line ? qMax(1, CValidateLineEdit::uuidBytes(line->getSubType())) : 1;
            const QString unit = QStringLiteral("5a").repeated(item) + QLatin1Char(item > 1 ? ',' : ' ');
            const QString full = unit.repeated(place.maxBytes / item);
            switch (Act(act)) {
            case Act::KeyBeyond:
                // Digits in one run, as "112233445566" is typed into an address.
                filled = HexBoxInput::enter(box, item > 1 ? full : QStringLiteral("5a").repeated(place.maxBytes), true);
                notice = answerWithEnter(box, [box] { QTest::keyClick(box, Qt::Key_1); });
                break;
            case Act::PasteBeyond:
                HexBoxInput::enter(box, QString(), false);
                QApplication::clipboard()->setText(full + unit);
                notice = answerWithEnter(box, [box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); });
                break;
            case Act::PasteHalf:
                HexBoxInput::enter(box, QString(), false);
                QApplication::clipboard()->setText(QStringLiteral("11 22 3"));
                notice = answerWithEnter(box, [box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); });
                break;
            case Act::RefusedAtSend:
                HexBoxInput::enter(box, QStringLiteral("11223"), false);
                // The cursor within the text, as a user leaves it before pressing Send.
                QTest::keyClick(box, Qt::Key_Left);
                notice = answerWithEnter(box, [box, &place] { InputRefusal::acceptTyped(box, place.field); });
                break;
            }
            focusBack = QTest::qWaitFor([box] { return box->hasFocus(); }, 10000);
            after = Where::of(box);
            QTest::keyClick(box, Qt::Key_Backspace);
            next = HexBoxInput::shown(box);
        });
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        QVERIFY(reached);
        QCOMPARE(filled, QString());
        QVERIFY2(notice.answered, "no notice came");
        QVERIFY2(notice.told.startsWith(place.field + QStringLiteral(": ")), qPrintable(notice.told));
        QVERIFY(focusBack);
        QCOMPARE(after.text, notice.before.text);

        if (Act(act) == Act::RefusedAtSend) {
            // A refusal asks for a new value: all of it is selected, and the next key replaces it.
            QCOMPARE(qMin(after.anchor, after.position), 0);
            QCOMPARE(qMax(after.anchor, after.position), after.text.size());
            QCOMPARE(next, QString());
            return;
        }
        QVERIFY2(after.position == notice.before.position && after.anchor == notice.before.anchor,
                 qPrintable(QStringLiteral("before the notice: %1; after it: %2")
                                .arg(notice.before.describe(), after.describe())));
        // The cursor at the end of what was typed or pasted: Backspace takes one character.
        QCOMPARE(notice.before.position, notice.before.text.size());
        QCOMPARE(next, notice.before.text.chopped(1));
    }
};

QTEST_MAIN(TestBoxNotice)
#include "tst_boxnotice.moc"
