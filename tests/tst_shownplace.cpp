#include "adddevicedialog.h"
#include "caboutdialog.h"
#include "cconfigdonglenamedialog.h"
#include "cflatmessage.h"
#include "cselectdongledialog.h"
#include "csettingdialog.h"
#include "logswtich.h"
#include "pageregistry.h"
#include "programscene.h"
#include "programstartup.h"
#include "windowplace.h"
#include "workingfolder.h"
#include "xserverinput.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Where the X server shows the program's windows is asked of the display the
// program shows on: the one "-display" names, with $DISPLAY unset or naming
// another live server; with the window manager ctest starts in the display
// and without one. The answer is what keeps Qt's idea of a dialog's place
// right when a window manager frames it. Which display a program asks is
// settled when it starts, so each start is a program of its own: this test
// again, started with --shown-place, which opens the main window and dialogs
// as the program does and tells what it found.
namespace {

const char ChildOption[] = "--shown-place";
constexpr int WaitMs = 30000;
// Away from the screen's corner, where a place nobody asked would be.
const QPoint MainWindowPlace(137, 91);
const QPoint DialogPlace(411, 263);

QString text(const std::optional<QPoint> &place)
{
    return place ? QStringLiteral("(%1,%2)").arg(place->x()).arg(place->y()) : QStringLiteral("nothing");
}

QString text(const QRect &rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Where the server of `display` shows the window `id` (its client area), by
// xwininfo, which is told the display rather than reading $DISPLAY; a null
// rect when it cannot tell.
QRect serverGeometry(const QString &display, WId id)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-display"), display, QStringLiteral("-id"), QString::number(id)});
    if (!xwininfo.waitForFinished(WaitMs) || xwininfo.exitCode() != 0)
        return QRect();
    const QString told = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const auto field = [&told](const char *name) {
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return line.match(told).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// Once the manager has placed it: the same answer twice in a row.
QRect settledGeometry(const QString &display, WId id)
{
    QRect last = serverGeometry(display, id);
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(50);
        const QRect now = serverGeometry(display, id);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

QString nameOf(const QWidget &window)
{
    return QString::fromLatin1(window.metaObject()->className());
}

// `window` moved to `place` and shown there by the server of `display`: the
// place asked is that one. Empty when it is, else what differs.
QString askedAt(QWidget &window, const QPoint &place, const QString &display)
{
    window.move(place);
    // A frameless window is put where it asks to be, with a window manager and without one.
    if (!QTest::qWaitFor([&] { return serverGeometry(display, window.winId()).topLeft() == place; }, WaitMs))
        return QStringLiteral("%1 was never moved on %2: it is at %3")
            .arg(nameOf(window), display, text(serverGeometry(display, window.winId())));
    const std::optional<QPoint> asked = Platform::shownPlace(window.windowHandle());
    if (asked == place)
        return QString();
    return QStringLiteral("asked where %1 is shown: %2; %3 shows it at %4")
        .arg(nameOf(window), text(asked), display, text(place));
}

// `dialog` shown where the manager puts it: Qt holds the place the server of
// `display` shows it at. Empty when it does, else what differs.
QString heldWhereShown(QWidget &dialog, const QString &display)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return QStringLiteral("%1 was never shown").arg(nameOf(dialog));
    const QRect shown = settledGeometry(display, dialog.winId());
    // The place is kept as the window comes into sight: Qt has heard of it by now.
    QTest::qWait(100);
    if (dialog.geometry() == shown)
        return QString();
    return QStringLiteral("%1: %2 shows it at %3, Qt holds %4")
        .arg(nameOf(dialog), display, text(shown), text(dialog.geometry()));
}

// The started program: its main window and dialogs of its tab shown, then
// the places asked and held against the places the server of `display`
// gives. Prints what differs.
int runChild(int argc, char **argv, const QString &display)
{
    ProgramStartup::setAttributes();
    QApplication app(argc, argv);
    ProgramStartup::prepare(app);
    WorkingFolder folder;
    if (!folder.entered()) {
        std::puts("no working folder");
        return 1;
    }
    QStringList wrong;
    {
        ProgramScene scene;
        if (!scene.exposed) {
            std::puts("the main window was never shown");
            return 1;
        }
        MainWindow *window = scene.window.get();
        MainDongleWidget *tab = scene.tab;
        wrong << askedAt(*window, MainWindowPlace, display);
        LogManager *log = tab->logManager();
        QMap<QString, QVariant> settings;
        CConfigDongleNameDialog::TabList tabs;
        // Each placed by the manager where it likes, over the main window.
        const std::vector<std::function<QWidget *()>> dialogs = {
            [&] {
                auto *dialog = new CSettingDialog(log, &settings, tab, window);
                dialog->loadSettingFile(MainDongleWidget::settingsDescriptionPath());
                return dialog;
            },
            [&] { return new CSelectDongleDialog(tab->link(), log, window); },
            [&] { return new LogSwtich(tab->link(), log, window); },
            [&] { return new CConfigDongleNameDialog(&tabs, window); },
            [&] { return new AddDeviceDialog(log, window); },
            [&] {
                auto *box = new CFlatMessage(window);
                box->setTitle(QStringLiteral("ERROR"));
                return box;
            },
        };
        for (const auto &make : dialogs) {
            const std::unique_ptr<QWidget> dialog(make());
            wrong << heldWhereShown(*dialog, display);
        }
        CAboutDialog about(window);
        wrong << heldWhereShown(about, display) << askedAt(about, DialogPlace, display);
    }
    PageRegistry::unregisterAll();
    wrong.removeAll(QString());
    if (wrong.isEmpty())
        return 0;
    std::puts(qPrintable(wrong.join(QLatin1Char('\n'))));
    return 1;
}

} // namespace

class TestShownPlace : public QObject
{
    Q_OBJECT

private:
    QString m_display;
    QProcess m_otherServer;
    QString m_otherDisplay;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("No X display: ctest runs this test in a virtual X display where Xvfb is installed.");
        const QString unusable = XServerInput::whyNotUsable();
        if (!unusable.isEmpty())
            QSKIP(qPrintable(unusable));
        qInfo("%s", XServerInput::windowManagerRunning() ? "With a window manager" : "Without a window manager");
        m_display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
        QVERIFY(!m_display.isEmpty());
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // Xvfb writes the display's number once it takes clients.
        m_otherServer.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")});
        QVERIFY(m_otherServer.waitForStarted(WaitMs));
        QVERIFY(QTest::qWaitFor([this] { return m_otherServer.canReadLine(); }, WaitMs));
        m_otherDisplay = QLatin1Char(':') + QString::fromLatin1(m_otherServer.readLine().trimmed());
    }

    void cleanupTestCase()
    {
        if (m_otherServer.state() != QProcess::NotRunning) {
            m_otherServer.terminate();
            m_otherServer.waitForFinished(WaitMs);
        }
    }

    void asksTheDisplayItShowsOn_data()
    {
        QTest::addColumn<QString>("environment"); // $DISPLAY: "" unset, "test" the test's, "other" another server
        QTest::addColumn<bool>("displayOption");  // started with "-display" and the test's display
        QTest::newRow("$DISPLAY") << "test" << false;
        QTest::newRow("-display, no $DISPLAY") << "" << true;
        QTest::newRow("-display, $DISPLAY another server") << "other" << true;
    }

    void asksTheDisplayItShowsOn()
    {
        QFETCH(QString, environment);
        QFETCH(bool, displayOption);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.remove(QStringLiteral("DISPLAY"));
        if (environment == QLatin1String("test")) {
            variables.insert(QStringLiteral("DISPLAY"), m_display);
        } else if (environment == QLatin1String("other")) {
            if (m_otherDisplay.isEmpty())
                QSKIP("Not installed: Xvfb, for a second X display; the set-up installs it.");
            variables.insert(QStringLiteral("DISPLAY"), m_otherDisplay);
        }
        QStringList arguments{QString::fromLatin1(ChildOption), m_display};
        if (displayOption)
            arguments << QStringLiteral("-display") << m_display;

        QProcess program;
        program.setProcessEnvironment(variables);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(program.waitForStarted(WaitMs));
        QVERIFY(QTest::qWaitFor([&program] { return program.state() == QProcess::NotRunning; }, 2 * WaitMs));
        const QString told = QString::fromLocal8Bit(program.readAll());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(told));
    }
};

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], ChildOption) == 0)
            return runChild(argc, argv, QString::fromLocal8Bit(argv[i + 1]));
    }
    QApplication app(argc, argv);
    TestShownPlace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shownplace.moc"
