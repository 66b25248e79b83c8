/*
 * Keeps each logged text with its level in arrival order; every query rebuilds its answer from
 * that list, so it covers all lines since the last clear().
 */
#include "recordinglogger.h"

RecordingLogger::RecordingLogger(const QString &name, int threshold)
    : Logger(name, threshold, TypeDummy)
{
}

void RecordingLogger::log(const QString &text, int level)
{
    m_lines.append(qMakePair(text, level));
}

QStringList RecordingLogger::texts() const
{
    QStringList texts;
    for (const auto &line : m_lines)
        texts.append(line.first);
    return texts;
}

QStringList RecordingLogger::textsAfter(const QString &marker) const
{
    const QStringList all = texts();
    // With no such marker every text comes back; with texts a, m, b, m, c and marker m, only c
    // does.
    const int at = all.lastIndexOf(marker);
    return at < 0 ? all : QStringList(all.mid(at + 1));
}

int RecordingLogger::count(const QString &text) const
{
    return texts().count(text);
}

int RecordingLogger::countStartingWith(const QString &head) const
{
    int n = 0;
    for (const auto &line : m_lines)
        n += line.first.startsWith(head) ? 1 : 0;
    return n;
}
