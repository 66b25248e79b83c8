// One dongle tab of the soak run and what the run does with it.
#pragma once

#include "clayerwidget.h"
#include "clogwidget.h"
#include "csduwidget.h"
#include "logger.h"
#include "maindonglewidget.h"
#include "soakcommon.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <array>

namespace SoakBench {

// Counts what the link says it dropped when it fell behind: the lines that
// tell of it, and the first number in each.
class DropLines : public Logger
{
public:
    DropLines() : Logger(QStringLiteral("soak drops"), LogLevel::Warn, TypeDummy) {}
    void log(const QString &text, int) override
    {
        if (!text.contains(QLatin1String("fell behind")))
            return;
        ++lines;
        last = text;
    }
    void clear() override {}
    qint64 lines = 0;
    QString last;
};

template <typename Page>
QList<Page *> pagesOf(MainDongleWidget *widget)
{
    QList<Page *> pages;
    QTabWidget *tabs = widget->pageTabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        if (auto *page = qobject_cast<Page *>(tabs->widget(i)))
            pages << page;
    }
    return pages;
}

// One dongle tab and what the run does with it.
struct Tab
{
    int index = 0;
    MainDongleWidget *widget = nullptr;
    QPointer<CLayerWidget> steady;
    QPointer<QPushButton> write;
    QPointer<CSduWidget> sdu;
    QPointer<QPushButton> sendSdu;
    QPointer<QWidget> cis;
    QPointer<QToolButton> advertise;
    QPointer<CLogWidget> toolLog;
    QPointer<CLogWidget> dongleLog;
    DropLines *drops = nullptr;

    // The connection made and ended over and over.
    enum class Cycle { Idle, Waiting, Asked, Open, Ending };
    Cycle cycle = Cycle::Idle;
    QPointer<CLayerWidget> cycling;
    quint8 cyclingCondix = 0;
    qint64 askedMs = 0;
    qint64 sinceMs = 0;
    int peerNumber = 0;
    int connectionsEnded = 0;
    int connectionsFailed = 0;

    QString advertiseText;
    qint64 advertisePressedMs = -100000;
    int advertisingCycles = 0;
    int advertisingStuck = 0;
    qint64 writes = 0;
    qint64 sdus = 0;
    std::array<qint64, KindCount> delivered{};
};

// Lines and text formats a pane holds.
QString paneFigures(const CLogWidget *pane);

} // namespace SoakBench
