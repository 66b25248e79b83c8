// Holds a serial device the way another program would, until its standard
// input closes (then it lets go politely) or it is killed (then it leaves
// whatever it held behind):
//   portholder pty               a new pseudo-terminal whose both ends it keeps, as a
//                                program standing for a device does; prints its port
//   portholder exclusive <path>  open and TIOCEXCL, as most terminal programs
//   portholder plain <path>      open and nothing else, the line set to a board's
//                                console (115200 baud, 7E1, lines, echo), as a
//                                terminal program that claims nothing
//   portholder flock <path>      open and an exclusive flock, nothing else
//   portholder qt <path>         a QSerialPort: lock file and TIOCEXCL
//   portholder lockfile <path>   a QSerialPort that then drops TIOCEXCL: the lock file alone
// Prints "held" once it holds the device ("held <port>" for a pty).
#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

void waitForEndOfInput()
{
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

void announce()
{
    std::puts("held");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "pty") {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        const char *port = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
        if (!port || ::open(port, O_RDWR | O_NOCTTY) < 0) {
            std::perror("portholder: pty");
            return 1;
        }
        std::printf("held %s\n", port);
        std::fflush(stdout);
        waitForEndOfInput();
        return 0;
    }
    if (argc != 3) {
        std::fputs("usage: portholder plain|exclusive|flock|qt|lockfile <device>, or portholder pty\n", stderr);
        return 2;
    }
    const QByteArray mode = argv[1];
    const char *path = argv[2];

    if (mode == "plain") {
        const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios line {};
        if (fd < 0 || ::tcgetattr(fd, &line) != 0) {
            std::perror("portholder: open");
            return 1;
        }
        line.c_cflag = (line.c_cflag & ~tcflag_t(CSIZE | CSTOPB | PARODD)) | CS7 | PARENB | CREAD;
        line.c_iflag |= ICRNL;
        line.c_lflag |= ICANON | ECHO;
        if (::cfsetspeed(&line, B115200) != 0 || ::tcsetattr(fd, TCSANOW, &line) != 0) {
            std::perror("portholder: line");
            return 1;
        }
        announce();
        waitForEndOfInput();
        ::close(fd);
        return 0;
    }

    if (mode == "exclusive" || mode == "flock") {
        const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            std::perror("portholder: open");
            return 1;
        }
        const bool held = mode == "exclusive" ? ::ioctl(fd, TIOCEXCL) == 0 : ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!held) {
            std::perror("portholder: hold");
            return 1;
        }
        announce();
        waitForEndOfInput();
        if (mode == "exclusive")
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return 0;
    }

    if (mode == "qt" || mode == "lockfile") {
        QSerialPort port(QString::fromLocal8Bit(path));
        if (!port.open(QIODevice::ReadWrite)) {
            std::fprintf(stderr, "portholder: %s\n", qPrintable(port.errorString()));
            return 1;
        }
        if (mode == "lockfile")
            ::ioctl(int(port.handle()), TIOCNXCL);
        announce();
        waitForEndOfInput();
        port.close();
        return 0;
    }

    std::fputs("portholder: unknown mode\n", stderr);
    return 2;
}
