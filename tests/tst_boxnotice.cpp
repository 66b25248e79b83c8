#include "byteboxes.h"
#include "cvalidatelineedit.h"
#include "hexboxinput.h"
#include "inputrefusal.h"
#include "modalanswerer.h"
#include "unaskedwindow.h"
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
            // A notice told after the key returned comes while the user may type on: it takes keys once ready.
            if (!QTest::qWaitFor([modal] { return !UnaskedWindow::isGuarding(modal); }, 30000))
                qWarning("the notice did not become ready for keys");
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

    // Each box is opened once, as a user comes to it, and every act is tried
    // on it in turn; each begins with the box emptied.
    void noticeLeavesTheBoxAsItWas_data()
    {
        QTest::addColumn<ByteBoxes::Place>("place");
        for (const ByteBoxes::Place &place : ByteBoxes::all())
            QTest::newRow(qPrintable(place.name)) << place;
    }

    void noticeLeavesTheBoxAsItWas()
    {
        QFETCH(ByteBoxes::Place, place);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        QApplication::setActiveWindow(scene.window.get());

        const QVector<std::pair<Act, const char *>> acts{
            {Act::KeyBeyond, "a digit beyond the full box"},
            {Act::PasteBeyond, "a paste beyond the box"},
            {Act::PasteHalf, "a paste of half a byte"},
            {Act::RefusedAtSend, "half a byte refused as at Send"},
        };
        QStringList faults;
        const bool reached = ByteBoxes::withBox(scene, place, [&](QWidget *box) {
            // Bytes, or whole UUIDs in a UUID list, up to the box's limit.
            auto *line = qobject_cast<CValidateLineEdit *>(box);
            const int item = line ? qMax(1, CValidateLineEdit::uuidBytes(line->getSubType())) : 1;
            const QString unit = QStringLiteral("5a").repeated(item) + QLatin1Char(item > 1 ? ',' : ' ');
            const QString full = unit.repeated(place.maxBytes / item);
            for (const auto &[act, name] : acts) {
                const QStringList found = tryAct(box, place, act, full, unit, item);
                for (const QString &fault : found)
                    faults << QStringLiteral("%1: %2").arg(QLatin1String(name), fault);
            }
        });
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        QVERIFY(reached);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    // Does the act on the box, answers what the box tells with Enter, and
    // presses Backspace; what is not as it should be.
    static QStringList tryAct(QWidget *box, const ByteBoxes::Place &place, Act act, const QString &full,
                              const QString &unit, int item)
    {
        QStringList faults;
        Notice notice;
        switch (act) {
        case Act::KeyBeyond: {
            // Digits in one run, as "112233445566" is typed into an address.
            const QString filled =
                HexBoxInput::enter(box, item > 1 ? full : QStringLiteral("5a").repeated(place.maxBytes), true);
            if (!filled.isEmpty())
                faults << QStringLiteral("filling the box told: %1").arg(filled);
            notice = answerWithEnter(box, [box] { QTest::keyClick(box, Qt::Key_1); });
            break;
        }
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
        if (!notice.answered)
            return faults << QStringLiteral("no notice came");
        if (!notice.told.startsWith(place.field + QStringLiteral(": ")))
            faults << QStringLiteral("the notice does not begin with the field's name: %1").arg(notice.told);
        if (!QTest::qWaitFor([box] { return box->hasFocus(); }, 10000))
            faults << QStringLiteral("the box did not get the focus back");
        const Where after = Where::of(box);
        QTest::keyClick(box, Qt::Key_Backspace);
        const QString next = HexBoxInput::shown(box);

        if (after.text != notice.before.text)
            faults << QStringLiteral("the text changed from %1 to %2")
                          .arg(InputRefusal::quoted(notice.before.text), InputRefusal::quoted(after.text));
        if (act == Act::RefusedAtSend) {
            // A refusal asks for a new value: all of it is selected, and the next key replaces it.
            if (qMin(after.anchor, after.position) != 0 || qMax(after.anchor, after.position) != after.text.size())
                faults << QStringLiteral("after the refusal not all is selected: %1").arg(after.describe());
            if (!next.isEmpty())
                faults << QStringLiteral("Backspace left %1").arg(InputRefusal::quoted(next));
            return faults;
        }
        if (after.position != notice.before.position || after.anchor != notice.before.anchor)
            faults << QStringLiteral("before the notice: %1; after it: %2")
                          .arg(notice.before.describe(), after.describe());
        // The cursor at the end of what was typed or pasted: Backspace takes one character.
        if (notice.before.position != notice.before.text.size())
            faults << QStringLiteral("the act left the cursor within the text: %1").arg(notice.before.describe());
        if (next != notice.before.text.chopped(1))
            faults << QStringLiteral("Backspace left %1 of %2")
                          .arg(InputRefusal::quoted(next), InputRefusal::quoted(notice.before.text));
        return faults;
    }
};

QTEST_MAIN(TestBoxNotice)
#include "tst_boxnotice.moc"
