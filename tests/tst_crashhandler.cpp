/*
 * Tests the crash handler from outside the crashing process. The test program starts itself again
 * as a child; the child installs the handler and then dies in a chosen way. The parent then checks
 * how the child ended and reads the report file it left. main picks the child mode from an
 * environment variable before the test framework starts, and crashAs never returns. Reports are
 * expected in the child's working directory, or in the fallback folder when that directory is
 * gone. Each case uses a fresh temporary folder, so the files counted there come from that child
 * alone. fileNameFormat checks the report name on fixed times without starting any process.
 */
#include "crashhandler.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <thread>
#include <vector>
#include <atomic>

namespace {

// Holds the crash mode for the child; when it is set, main runs crashAs instead of the tests.
const char kChildVariable[] = "VANTORA_CRASH_CHILD";
// Names the folder that the child passes to setCrashReportFallbackFolder; only
// reportGoesToFallbackFolder sets it.
const char kFallbackVariable[] = "VANTORA_CRASH_FALLBACK";
// overflowStack counts its depth up from 0, so depth never equals -1 before the stack runs out.
// Because this is volatile, the optimiser cannot prove that, and it must keep the recursion.
volatile int g_neverReached = -1;

// Exit code the child uses when no tracer could attach; nothingUnderDebugger sees a normal exit
// with this code and skips rather than fails.
constexpr int kNoPtrace = 77;

// Makes a helper process trace this one, the way a debugger does; exits with
// kNoPtrace when the system does not allow it.
void attachTracer()
{
    // The helper is a child of this process, and a restricted ptrace setup only lets ancestors
    // trace. This call lets any process, and so the helper, attach.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // The helper writes one byte through this pipe, 'y' or 'n', to report whether the attach
    // succeeded.
    int ready[2];
    if (pipe(ready) != 0)
        std::_Exit(kNoPtrace);
    const pid_t traced = getpid();
    const pid_t helper = fork();
    if (helper == 0) {
        // PTRACE_SEIZE attaches without stopping the traced process, so the parent keeps running
        // while it waits on the pipe.
        const char answer = ptrace(PTRACE_SEIZE, traced, nullptr, nullptr) == 0 ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1 || answer != 'y')
            _exit(0);
        for (;;) {
            int status = 0;
            // The helper quits once the traced process exits or is killed; __WALL also collects
            // events from the traced process's threads.
            if (waitpid(traced, &status, __WALL) < 0 || WIFEXITED(status) || WIFSIGNALED(status))
                _exit(0);
            // Each stop is resumed with its own signal passed back. A SIGSEGV therefore still
            // reaches the handler, as it would under a debugger, and the process still dies from
            // it.
            if (WIFSTOPPED(status))
                ptrace(PTRACE_CONT, traced, nullptr, reinterpret_cast<void *>(long(WSTOPSIG(status))));
        }
    }
    char answer = 'n';
    // The blocking read makes the parent wait until the attach has happened, so the fault that
    // follows is always raised under the tracer.
    if (helper < 0 || read(ready[0], &answer, 1) != 1 || answer != 'y')
        std::_Exit(kNoPtrace);
}

// The faults are on purpose: the undefined-behaviour checker must let them reach our handler
// unreported, or its lines on standard error mix with the handler's. An optimiser may drop what
// it can prove undefined, so the pointer and the divisor come from volatile memory it cannot see
// through, and the quotient goes to memory it must write.
volatile int g_quotient = 0;

__attribute__((noinline, no_sanitize("undefined"))) void storeThroughNull(int value)
{
    // The pointer is itself volatile, so the compiler must load it at run time and cannot see that
    // the store goes to null.
    int *volatile nowhere = nullptr;
    *static_cast<volatile int *>(nowhere) = value;
}

__attribute__((noinline, no_sanitize("undefined"))) void divideByZero()
{
    volatile int zero = 0;
    volatile int dividend = 7;
    g_quotient = dividend / zero;
}

// Each frame holds a 4 KiB volatile pad, so only a few thousand calls are needed to exhaust a
// normal stack.
int overflowStack(volatile int depth)
{
    volatile char pad[4096];
    pad[0] = char(depth);
    if (depth == g_neverReached)
        return 0;
    // Adding pad[0] after the call keeps it from being a tail call, so every frame stays on the
    // stack until the overflow.
    return overflowStack(depth + 1) + pad[0];
}

// Runs in the child process: install the handler, then die the asked way.
[[noreturn]] void crashAs(const QByteArray &how)
{
    // The handler is installed before the fallback folder is set; both happen before any fault in
    // every mode.
    Platform::installCrashHandler();
    Platform::setCrashReportFallbackFolder(std::getenv(kFallbackVariable));
    if (how == "segv") {
        storeThroughNull(1);
    } else if (how == "abort") {
        std::abort();
    } else if (how == "fpe") {
        divideByZero();
    } else if (how == "ill") {
        // The test data expects this trap to arrive as SIGILL.
        __builtin_trap();
    } else if (how == "bus") {
        // Raised by the process itself rather than by a memory access, so the report's fault
        // address comes from the signal information alone.
        std::raise(SIGBUS);
    } else if (how == "thread") {
        std::thread worker([] {
            storeThroughNull(2);
        });
        // The fault kills the whole process inside the worker, so this join never returns.
        worker.join();
    } else if (how == "threads") {
        // Several threads fault at the same moment; the report must still be whole.
        static std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([] {
                // The workers spin until go is set, so all four reach the null store at nearly the
                // same moment.
                while (!go.load()) {
                }
                storeThroughNull(4);
            });
        }
        go.store(true);
        for (std::thread &worker : workers)
            worker.join();
    } else if (how == "thread overflow") {
        std::thread worker([] {
            // Called inside the worker before the recursion starts; the main-thread overflow mode
            // makes no such call.
            Platform::installCrashStackForThisThread();
            overflowStack(0);
        });
        worker.join();
    } else if (how == "traced") {
        attachTracer();
        storeThroughNull(3);
    } else if (how == "overflow") {
        overflowStack(0);
    } else if (how == "folder gone") {
        // The working directory vanishes: no file can be made in it.
        char folder[4096];
        // Removing the current directory succeeds only while it is empty. If it fails, no fault
        // happens and the child reaches _Exit(0), which the parent reports as a failure because it
        // expects a crash.
        if (::getcwd(folder, sizeof folder) && ::rmdir(folder) == 0) {
            storeThroughNull(5);
        }
    } else if (how == "wait") {
        ::write(STDOUT_FILENO, "ready\n", 6);
        for (;;)
            ::pause();
    }
    // Reached only when the chosen mode did not kill the process or was not recognised; the parent
    // then sees a normal exit.
    std::_Exit(0);
}

// Runs this test program again in folder; the environment tells it what to do.
void startChild(QProcess &child, const QString &folder, const QString &how)
{
    // Reports are written to the working directory, so each child is pointed at its own temporary
    // folder.
    child.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), how);
    child.setProcessEnvironment(environment);
    // No arguments are passed; the environment alone selects the child mode.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT
private slots:
    void faultLeavesOneReport_data();
    void faultLeavesOneReport();
    void nothingUnderDebugger();
    void reportGoesToFallbackFolder();
    void signalFromAnotherProcessSaysSo();
    void fileNameFormat_data();
    void fileNameFormat();
};

void TestCrashHandler::faultLeavesOneReport_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("signalName");
    QTest::newRow("null pointer") << QByteArray("segv") << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("abort") << QByteArray("abort") << int(SIGABRT) << "SIGABRT";
    QTest::newRow("division by zero") << QByteArray("fpe") << int(SIGFPE) << "SIGFPE";
    QTest::newRow("illegal instruction") << QByteArray("ill") << int(SIGILL) << "SIGILL";
    QTest::newRow("bus error") << QByteArray("bus") << int(SIGBUS) << "SIGBUS";
    QTest::newRow("fault in another thread") << QByteArray("thread") << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("stack overflow") << QByteArray("overflow") << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("several threads fault at once") << QByteArray("threads") << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("stack overflow in another thread") << QByteArray("thread overflow") << int(SIGSEGV) << "SIGSEGV";
}

void TestCrashHandler::faultLeavesOneReport()
{
    QFETCH(QByteArray, how);
    QFETCH(int, signal);
    QFETCH(QString, signalName);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    // The window runs from one second before start to one second after the end, so the stamp check
    // allows a second of slack at each side.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    startChild(child, folder.path(), QString::fromLatin1(how));
    // Waits up to 30 s; a crash mode that hangs fails here rather than blocking the run.
    QVERIFY(child.waitForFinished(30000));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // With CrashExit, QProcess reports the terminating signal as the exit code. The handler
    // therefore has to let the process die from the original signal, for example 11 for SIGSEGV on
    // Linux.
    QCOMPARE(child.exitCode(), signal);

    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString name = files.first();
    // Matches a name such as 2024-03-07-14-05-09-042.dmp: date, time and milliseconds joined by
    // dashes.
    const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{3}\\.dmp$"));
    QVERIFY2(pattern.match(name).hasMatch(), qPrintable(name));

    // The name is the local time of the crash.
    const QDateTime stamp = QDateTime::fromString(name.left(23), QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz"));
    QVERIFY(stamp.isValid());
    QVERIFY2(stamp >= before && stamp <= after, qPrintable(stamp.toString(Qt::ISODateWithMs)));

    QFile report(folder.filePath(name));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(report.readAll());
    // For the null-pointer row on Linux this looks for "signal: 11 (SIGSEGV)".
    QVERIFY2(text.contains(QStringLiteral("signal: %1 (%2)").arg(signal).arg(signalName)), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("fault address: 0x")));
    QVERIFY(text.contains(QLatin1String("thread: ")));
    QVERIFY(text.contains(QLatin1String("backtrace:\n")));
    // At least one frame line follows the backtrace header.
    QVERIFY(text.section(QLatin1String("backtrace:\n"), 1).count(QLatin1Char('\n')) >= 1);
    QVERIFY2(text.endsWith(QLatin1String("end of report\n")), qPrintable(text));
}

void TestCrashHandler::reportGoesToFallbackFolder()
{
    QTemporaryDir parent;
    QTemporaryDir fallback;
    QVERIFY(parent.isValid() && fallback.isValid());
    // The working folder sits inside another temporary folder, so the child can remove it while
    // its parent folder still exists.
    const QString folder = parent.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkdir(folder));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFallbackVariable), fallback.path());
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder);
    // The mode is added after the first setProcessEnvironment, so the environment is set again
    // below with both variables present.
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("folder gone"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), int(SIGSEGV));

    const QStringList files = QDir(fallback.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString report = fallback.filePath(files.first());
    const QString standardError = QString::fromLocal8Bit(child.readAllStandardError());
    // Standard error must hold exactly one line, the one naming the report's full path.
    QCOMPARE(standardError.count(QLatin1Char('\n')), 1);
    QVERIFY2(standardError.contains(QStringLiteral("the crash report is ") + report), qPrintable(standardError));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    QVERIFY(text.endsWith(QLatin1String("end of report\n")));
    // Our own frames are named: the test program exports its symbols.
    QVERIFY2(text.contains(QLatin1String("(main+")), qPrintable(text));
}

void TestCrashHandler::signalFromAnotherProcessSaysSo()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    startChild(child, folder.path(), QStringLiteral("wait"));
    // The signal is sent only after the child prints "ready", so the handler is installed when it
    // arrives.
    QVERIFY(child.waitForReadyRead(30000));
    QVERIFY(child.readAllStandardOutput().contains("ready"));
    QCOMPARE(::kill(pid_t(child.processId()), SIGSEGV), 0);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(folder.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // A signal sent by another process is reported with the sender's process id, here this test's
    // own.
    QVERIFY2(text.contains(QStringLiteral("sent by process %1\n").arg(::getpid())), qPrintable(text));
    // A sent signal carries no fault address, and the report must leave that line out.
    QVERIFY(!text.contains(QLatin1String("fault address")));
    QVERIFY(QString::fromLocal8Bit(child.readAllStandardError()).contains(QLatin1String("in the working directory")));
}

void TestCrashHandler::nothingUnderDebugger()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    startChild(child, folder.path(), QStringLiteral("traced"));
    QVERIFY(child.waitForFinished(30000));
    // Exit code kNoPtrace with a normal exit means attachTracer could not attach, so the case
    // cannot be tested here.
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kNoPtrace)
        QSKIP("tracing is not allowed here");
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), int(SIGSEGV));
    // Under a tracer, no report file may appear, although the process still dies by SIGSEGV.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

void TestCrashHandler::fileNameFormat_data()
{
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("epoch") << qlonglong(0) << 0 << 0 << "1970-01-01-00-00-00-000.dmp";
    // 1709820309 s is 2024-03-07 00:00:00 UTC plus 50709 s, which is 14 h 5 min 9 s; the 42 ms is
    // padded to three digits.
    QTest::newRow("example") << qlonglong(1709820309) << 42 << 0 << "2024-03-07-14-05-09-042.dmp";
    QTest::newRow("leap day") << qlonglong(1709208000) << 999 << 0 << "2024-02-29-12-00-00-999.dmp";
    // 1704066600 is 2023-12-31 23:50 UTC; adding the offset of 3600 s gives 00:50 on 2024-01-01,
    // so the offset is in seconds and is added to UTC.
    QTest::newRow("offset crosses midnight") << qlonglong(1704066600) << 5 << 3600 << "2024-01-01-00-50-00-005.dmp";
    // 1704067200 is 2024-01-01 00:00 UTC; an offset of -3600 s moves the date back into the
    // previous year.
    QTest::newRow("negative offset crosses year") << qlonglong(1704067200) << 0 << -3600 << "2023-12-31-23-00-00-000.dmp";
}

void TestCrashHandler::fileNameFormat()
{
    QFETCH(qlonglong, seconds);
    QFETCH(int, milliseconds);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    // A name such as 2024-03-07-14-05-09-042.dmp has 27 characters plus the terminator, which fits
    // in 32.
    char name[32];
    Platform::formatCrashFileName(seconds, milliseconds, offset, name);
    QCOMPARE(QString::fromLatin1(name), expected);
}

int main(int argc, char **argv)
{
    // The child mode is checked before QCoreApplication exists, so a child never creates the test
    // object or reads test arguments.
    const QByteArray how = qgetenv(kChildVariable);
    if (!how.isEmpty())
        crashAs(how);
    QCoreApplication app(argc, argv);
    TestCrashHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashhandler.moc"
