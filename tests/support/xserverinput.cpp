/*
 * Drives the X server's own input and asks it where windows are by running xdotool, xwininfo and
 * xprop as child processes. Each pointer action moves the pointer first, then runs one xdotool
 * command and waits briefly so the X server's events reach the program. An action returns false
 * when its tool could not start, ran too long or failed. shownGeometry parses xwininfo's text, and
 * shownPoint adds a widget's offset within its window to it, giving the screen points the actions
 * take.
 */
#include "xserverinput.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>
#include <QtTest>

namespace XServerInput {

namespace {

// How long a tool may take to start and to end, in milliseconds, so a hung tool becomes a failed
// action rather than a stuck test.
constexpr int ToolWaitMs = 10000;

bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(ToolWaitMs))
        return false;
    // Waits with the event loop running, so the program handles the input the tool produces while
    // it runs; a blocking wait would keep it from answering until the tool ended.
    const bool ended = QTest::qWaitFor([&tool] { return tool.state() == QProcess::NotRunning; }, ToolWaitMs);
    // A tool still running after the time is killed and reaped, and counts as failed.
    if (!ended) {
        tool.kill();
        tool.waitForFinished(ToolWaitMs);
    }
    // Only a normal exit with code 0 is success; a crash or a nonzero code gives false.
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Without --sync, which waits for ever where the pointer already is.
bool moveTo(const QPoint &global)
{
    const bool moved = xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    // A short pause so the motion reaches the program before the next action.
    QTest::qWait(20);
    return moved;
}

int field(const QString &text, const QString &name)
{
    // Matches a line such as "  Width: 640" and takes the number after the colon; the name is
    // escaped, so its spaces and hyphens match as written.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^\\s*%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(name)),
                           QRegularExpression::MultilineOption)
            .match(text);
    // -1 when the line is absent, so a rect built from it carries -1 in that place.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

QStringList missingTools()
{
    QStringList missing;
    // Looked up on the search path, in this order, so a message names them as listed.
    for (const QString &tool : {QStringLiteral("xdotool"), QStringLiteral("xwininfo"), QStringLiteral("xprop")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    return missing;
}

QString whyNotUsable()
{
    // The environment's report that no window manager started is told ahead of any missing tool.
    if (qgetenv("TEST_WINDOW_MANAGER") == "missing")
        return QStringLiteral("No window manager could be started in the X display: the set-up installs openbox and "
                              "xprop.");
    const QStringList missing = missingTools();
    if (!missing.isEmpty())
        return QStringLiteral("Not installed: %1; the set-up installs them.").arg(missing.join(QStringLiteral(", ")));
    return QString();
}

bool windowManagerRunning()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    // The root window's property prints a window id only once a window manager has set it; a tool
    // that does not end in time counts as no window manager.
    return xprop.waitForFinished(ToolWaitMs) && xprop.readAllStandardOutput().contains("window id");
}

QRect shownGeometry(const QWidget *window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    // A tool that fails or runs too long gives a null rect.
    if (!xwininfo.waitForFinished(ToolWaitMs) || xwininfo.exitCode() != 0)
        return QRect();
    const QString told = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    return QRect(field(told, QStringLiteral("Absolute upper-left X")),
                 field(told, QStringLiteral("Absolute upper-left Y")), field(told, QStringLiteral("Width")),
                 field(told, QStringLiteral("Height")));
}

QPoint shownPoint(const QWidget *widget, const QPoint &inside)
{
    // A window shown at (200, 100) and a point 30, 40 from the window's corner give (230, 140); a
    // null geometry leaves only the offset.
    return shownGeometry(widget->window()).topLeft() + widget->mapTo(widget->window(), inside);
}

bool doubleClick(const QPoint &global)
{
    return moveTo(global)
           && xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                       QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("1")});
}

bool click(const QPoint &global)
{
    return moveTo(global) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool drag(const QPoint &from, const QPoint &to)
{
    // The button goes down at the start before any movement.
    if (!moveTo(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    QTest::qWait(100);
    constexpr int Steps = 10;
    bool moved = true;
    for (int step = 1; step <= Steps && moved; ++step) {
        // Ten evenly spaced points: from (0, 0) to (100, 50), step 1 lands at (10, 5) and step 10
        // exactly on `to`. A failed move ends the loop.
        moved = moveTo(from + (to - from) * step / Steps);
        // The first step goes past the drag distance: the program hands the
        // move to the window manager, which must have the pointer before the
        // others come.
        QTest::qWait(step == 1 ? 300 : 30);
    }
    QTest::qWait(100);
    // The button is let go even after a failed move, so it is not left held; the result still
    // reports the failure.
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && moved;
}

bool wheel(const QPoint &global, int notches, bool shifted, Qt::Orientation axis)
{
    if (!moveTo(global))
        return false;
    // The X server's buttons 4 and 5 are the wheel turned up and down, 6 and 7 to the left and right.
    const bool sideways = axis == Qt::Horizontal;
    // Example: -3 notches on the vertical axis click button 5 three times; +1 sideways clicks
    // button 6 once.
    const QString button = notches < 0 ? QString::number(sideways ? 7 : 5) : QString::number(sideways ? 6 : 4);
    QStringList arguments{QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(qAbs(notches)),
                          QStringLiteral("--delay"), QStringLiteral("60"), button};
    // Shift goes down before the clicks and up after them in the same run of the tool, so it is
    // held through every notch.
    if (shifted)
        arguments = QStringList{QStringLiteral("keydown"), QStringLiteral("shift")} + arguments
                    + QStringList{QStringLiteral("keyup"), QStringLiteral("shift")};
    const bool turned = xdotool(arguments);
    QTest::qWait(50);
    return turned;
}

bool press(const QPoint &at)
{
    // The button stays down until release(), which lets go wherever the pointer then is.
    return moveTo(at) && xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
}

bool release()
{
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

bool key(const QString &keys)
{
    return xdotool({QStringLiteral("key"), keys});
}

} // namespace XServerInput
