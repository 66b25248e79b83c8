#pragma once

#include "logger.h"

#include <functional>

// Hands every line a LogManager gives it to a function, from inside the call
// that logs it: a test acts the moment the program says something, before the
// program goes on (a port let go once a reconnection attempt failed).
class LineWatcher : public Logger
{
public:
    explicit LineWatcher(std::function<void(const QString &)> watch)
        : Logger(QStringLiteral("watcher %1").arg(quintptr(this), 0, 16), 0, TypeDummy)
        , m_watch(std::move(watch))
    {
    }
    void log(const QString &text, int) override { m_watch(text); }
    void clear() override {}

private:
    std::function<void(const QString &)> m_watch;
};
