// A long paste into the boxes of bytes: spaced hexadecimal ("01 02 03 ...")
// of 100,000, 300,000 and 1,000,000 characters goes on the clipboard and is
// pasted with Ctrl+V into the shown box, its text selected first, on a real
// event loop. Measured: the longest time the window was held (the longest
// gap between two turns of a 5 ms timer, from the key to 1.5 s after it; a
// box the paste opens is answered), and how much of the text the box holds.
// Then 100 bytes of spaced hex with a stray digit are pasted, Send pressed
// where the box has one, and the width of each box that comes is printed.
//
//   bench_paste [lengths=100000,300000,1000000] [boxes=cis,l2cap,gatt,form; free: a box without a bound]
#include "ccfgfileparse.h"
#include "ccommanduiwidget.h"
#include "cgattwidget.h"
#include "csduwidget.h"
#include "cvalidatetextedit.h"
#include "heardtimer.h"
#include "l2caprig.h"
#include "linkrig.h"
#include "manageciswidget.h"
#include "modalanswerer.h"
#include "simbehaviour_iso.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

QString spacedHex(int length)
{
    QString text;
    text.reserve(length + 3);
    for (int byte = 0; text.size() < length; ++byte)
        text += QString::asprintf("%02x ", byte & 0xff);
    text.truncate(length);
    return text;
}

// The longest time the GUI thread did not get back to its event loop while
// `act` ran and for settleMs after.
qint64 heldMs(const std::function<void()> &act, int settleMs = 1500)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    QTimer::singleShot(0, act);
    QEventLoop loop;
    QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    loop.exec();
    longest = qMax(longest, clock.elapsed() - last);
    return longest;
}

// The boxes a long paste with a stray digit brings: what the paste tells,
// then the refusal of Send; their width and where their Ok button ends.
void refusalWidths(const char *name, QTextEdit *box, QAbstractButton *send)
{
    const QRect screen = box->screen()->availableGeometry();
    QString boxes;
    const auto measure = [&boxes](QWidget *modal) {
        QTest::qWait(50);
        auto *ok = modal->findChild<QPushButton *>(QStringLiteral("m_pbOk"));
        const int okRight = ok ? ok->mapToGlobal(QPoint(ok->width(), 0)).x() : -1;
        boxes += QStringLiteral(" %1 px wide (Ok ends at x = %2);").arg(modal->frameGeometry().width()).arg(okRight);
        if (ok)
            ok->click();
        else
            modal->close();
    };
    ModalAnswerer answerer(60000);
    answerer.answerWith(measure);
    answerer.answerWith(measure);
    box->setPlainText(QString());
    QApplication::setActiveWindow(box->window());
    box->setFocus(Qt::MouseFocusReason);
    // 100 bytes of spaced hex and one stray digit: 301 characters.
    QApplication::clipboard()->setText(spacedHex(300) + QStringLiteral("1"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::qWait(100);
    if (send)
        QTest::mouseClick(send, Qt::LeftButton);
    answerer.waitUntilAnswered(5000);
    std::printf("%-6s a paste of 100 bytes and a stray digit on a %dx%d screen: boxes%s\n", name, screen.width(),
                screen.height(), qPrintable(boxes));
    std::fflush(stdout);
}

void pasteInto(const char *name, QTextEdit *box, const QList<int> &lengths)
{
    box->window()->show();
    if (!QTest::qWaitForWindowExposed(box->window()))
        std::printf("%s: the window was not shown\n", name);
    for (const int length : lengths) {
        box->setPlainText(QStringLiteral("aa:bb"));
        QApplication::setActiveWindow(box->window());
        box->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(spacedHex(length));
        // Whatever box the paste opens is answered.
        ModalAnswerer answerer(60000);
        for (int i = 0; i < 4; ++i)
            answerer.click(QStringLiteral("m_pbOk"));
        const qint64 held = heldMs([box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); });
        std::printf("%-6s %8d characters: window held %6lld ms; the box holds %d characters, %d boxes told\n", name,
                    length, static_cast<long long>(held), box->toPlainText().size(), int(answerer.seen().size()));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QList<int> lengths{100000, 300000, 1000000};
    if (argc > 1) {
        lengths.clear();
        for (const QString &length : QString::fromLocal8Bit(argv[1]).split(QLatin1Char(',')))
            lengths << length.toInt();
    }
    const QStringList boxes =
        QString::fromLocal8Bit(argc > 2 ? argv[2] : "cis,l2cap,gatt,form").split(QLatin1Char(','));

    if (boxes.contains(QStringLiteral("cis"))) {
        LinkRig rig(QStringLiteral("bench_paste"));
        IsoBehaviour::install(rig.dongle);
        rig.openAndSync();
        QMap<QString, QVariant> settings;
        manageCISWidget panel(&rig.link, &rig.logs, &settings, QStringLiteral("96"), QStringLiteral("bench_paste"));
        panel.setParameters(QStringLiteral("4095"), QStringLiteral("10000"));
        auto *box = panel.findChild<QTextEdit *>(QStringLiteral("textEdit_sendData"));
        pasteInto("cis", box, lengths);
        refusalWidths("cis", box, panel.findChild<QPushButton *>(QStringLiteral("pushButton_send")));
    }
    if (boxes.contains(QStringLiteral("free"))) {
        // A box with no bound of bytes: what the text edit itself costs.
        CValidateTextEdit box;
        box.resize(600, 200);
        pasteInto("free", &box, lengths);
    }
    if (boxes.contains(QStringLiteral("l2cap"))) {
        L2capRig rig;
        if (rig.open() && rig.createChannel(0x40, 512, 256)) {
            auto *box = rig.sdu(0x40)->findChild<QTextEdit *>(QStringLiteral("textEditTX"));
            pasteInto("l2cap", box, lengths);
            refusalWidths("l2cap", box, rig.sdu(0x40)->findChild<QPushButton *>(QStringLiteral("pushButtonSend")));
        } else
            std::printf("l2cap: no channel\n");
    }
    if (boxes.contains(QStringLiteral("gatt"))) {
        LinkRig rig(QStringLiteral("bench_paste"));
        rig.openAndSync();
        QMap<QString, QVariant> settings;
        QString dongleName(QStringLiteral("bench_paste"));
        CGattWidget page(&rig.link, &rig.logs, &settings, &dongleName, 1);
        page.resize(1093, 762);
        auto *box = page.findChild<QTextEdit *>(QStringLiteral("textEdit_value"));
        pasteInto("gatt", box, lengths);
        // Write needs a chosen attribute; the paste's own box is measured.
        refusalWidths("gatt", box, nullptr);
    }
    if (boxes.contains(QStringLiteral("form"))) {
        LinkRig rig(QStringLiteral("bench_paste"));
        rig.openAndSync();
        HeardTimer timer(nullptr);
        const QString command = QStringLiteral("Write Characteristic Value");
        CCommandUiWidget form(&rig.link, &rig.logs, nullptr, command, &timer, true, 1, true);
        for (const UiComponentFields &component : CCfgFileParse::instance()->m_downlinkNameToUiVec) {
            if (component.name == command)
                form.initUi(component.fields);
        }
        auto *box = form.findChild<QTextEdit *>();
        pasteInto("form", box, lengths);
        refusalWidths("form", box, nullptr);
    }
    return 0;
}
