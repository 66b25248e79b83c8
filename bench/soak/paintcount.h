// What the window paints during a run: paint events and the pixels they
// cover, by the class of the widget painted, and the CPU the program took.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace SoakBench {

class PaintCount : public QObject
{
public:
    // Counting starts anew.
    void start();
    void stop();
    // Per second of the run, and per connection page opened and closed.
    void report(int pagesOpenedAndClosed) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Painted
    {
        qint64 events = 0;
        qint64 pixels = 0;
    };
    QHash<QString, Painted> m_byKind;
    Painted m_all;
    // Paint events that covered a whole window.
    qint64 m_wholeWindows = 0;
    double m_cpuAtStart = 0;
    double m_cpuSeconds = 0;
    qint64 m_startMs = 0;
    double m_seconds = 0;
    bool m_counting = false;
};

} // namespace SoakBench
