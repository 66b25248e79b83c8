// The dongles as the program's side sees them: their ports, and what they
// said they sent.
#pragma once

#include "soakcommon.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace SoakBench {

class Dongles : public QObject
{
public:
    struct Stats
    {
        qint64 uplinkBytes = 0;
        qint64 downlinkBytes = 0;
        std::array<qint64, KindCount> frames{};
        std::array<qint64, KindCount> bytes{};
        std::array<qint64, 16> downlinkFrames{};
    };

    // What a dongle said of its connections: "connected" with the condix or
    // -1 for each connect asked, "ended" whenever one ends.
    std::function<void(int dongle, int condix)> connected;
    std::function<void(int dongle, int condix)> ended;

    bool start(int count);
    void stop();
    QStringList ports() const { return m_ports; }
    void tell(const QString &line) { m_process.write(line.toLatin1() + '\n'); }
    // Asks for the counts and waits for them.
    bool refresh();
    const Stats &stats(int dongle) const { return m_stats.at(size_t(dongle)); }
    // As of the last refresh().
    QList<int> openConnections(int dongle) const { return m_open.at(size_t(dongle)); }

private:
    void readLines();

    QProcess m_process;
    QStringList m_ports;
    std::vector<Stats> m_stats;
    std::vector<QList<int>> m_open;
    int m_generation = 0;
};

} // namespace SoakBench
