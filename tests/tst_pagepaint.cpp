#include "advrig.h"
#include "cadvbasewidget.h"
#include "cconnectionwidget.h"
#include "cgattwidget.h"
#include "clayerwidget.h"
#include "pageregistry.h"
#include "programscene.h"
#include "programstartup.h"
#include "workingfolder.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QtTest>

#include <functional>
#include <optional>

// A page's own repaints, with the program's style sheet: the page's pane is
// the ground they are painted on, so the pane, the tab and the window beneath
// it are not painted again for them.
namespace {

// Paint events by widget while it lives, and where they painted.
class PaintSpy : public QObject
{
public:
    PaintSpy() { qApp->installEventFilter(this); }
    ~PaintSpy() override { qApp->removeEventFilter(this); }

    QHash<const QObject *, int> painted;
    QHash<const QObject *, QRegion> where;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++painted[watched];
            where[watched] += static_cast<QPaintEvent *>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
};

// Counts what a window still has to lay out, move or paint.
class WorkSpy : public QObject
{
public:
    WorkSpy() { qApp->installEventFilter(this); }
    ~WorkSpy() override { qApp->removeEventFilter(this); }

    int work = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::UpdateRequest:
        case QEvent::Paint:
        case QEvent::Resize:
        case QEvent::Move:
            ++work;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// True when one more pass of the event loop finds nothing left of the
// opening to lay out or paint. A busy machine may end a pass before
// what was posted during it is delivered.
bool settled()
{
    WorkSpy spy;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return spy.work == 0;
}

// Opens a place and gives a widget of its page that repaints.
using Opener = std::function<QWidget *(ProgramScene &)>;

QWidget *shown(ProgramScene &scene, QWidget *scope, const char *name)
{
    for (QWidget *each : scope ? scope->findChildren<QWidget *>(QLatin1String(name)) : QList<QWidget *>()) {
        if (each->isVisible())
            return each;
    }
    scene.failures << QStringLiteral("no %1 in sight").arg(QLatin1String(name));
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Opener)

class TestPagePaint : public QObject
{
    Q_OBJECT

private:
    std::optional<WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        ProgramStartup::prepare(*qApp);
        QVERIFY(!qApp->styleSheet().isEmpty());
        QVERIFY(m_folder.emplace().entered());
    }

    void cleanupTestCase()
    {
        m_folder.reset();
        PageRegistry::unregisterAll();
    }

    void nothingBeneathAPageRepaints_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("scanning page, its scan button") << Opener([](ProgramScene &scene) {
            scene.tab->pageTabWidget()->setCurrentIndex(0);
            return shown(scene, scene.tab->connectionWidget(), "buttonScan");
        });
        QTest::newRow("scanning page, its device table") << Opener([](ProgramScene &scene) {
            scene.tab->pageTabWidget()->setCurrentIndex(0);
            auto *table = qobject_cast<QAbstractScrollArea *>(
                shown(scene, scene.tab->connectionWidget(), "tableView_deviceList"));
            return table ? table->viewport() : nullptr;
        });
        QTest::newRow("Slave page, a set's form") << Opener([](ProgramScene &scene) -> QWidget * {
            scene.openAdvertisingSet(QStringLiteral("Legacy Advertising"));
            auto *page = static_cast<QWidget *>(scene.tab->advertisingPage());
            AdvPageDriver::press(page, 0);
            return AdvPageDriver::shownForm(page);
        });
        QTest::newRow("connection page, its GATT tree") << Opener([](ProgramScene &scene) -> QWidget * {
            auto *layers = qobject_cast<CLayerWidget *>(scene.openConnection());
            auto *tree = layers ? qobject_cast<QAbstractScrollArea *>(shown(scene, layers->gattWidget(), "treeView"))
                                : nullptr;
            return tree ? tree->viewport() : nullptr;
        });
    }

    void nothingBeneathAPageRepaints()
    {
        QFETCH(Opener, open);
        ProgramScene scene;
        QVERIFY(scene.exposed);
        QVERIFY(scene.started);
        QPointer<QWidget> part = open(scene);
        QVERIFY2(scene.failures.isEmpty(), qPrintable(scene.failures.join(QLatin1Char('\n'))));
        QVERIFY(part);
        auto *pane = scene.tab->findChild<QAbstractScrollArea *>(QStringLiteral("pagePane"));
        QVERIFY(pane);
        QVERIFY(pane->viewport()->isAncestorOf(part));
        // Whatever the opening still lays out and paints is done first.
        QVERIFY(QTest::qWaitFor(settled, 30000));

        PaintSpy spy;
        part->update();
        QTRY_VERIFY(spy.painted.value(part) > 0);
        // Only under the part: the dongle's answers still come in and what
        // they change elsewhere (the tool log) is painted on its own ground.
        QStringList beneath;
        for (QWidget *down = pane; down; down = down->parentWidget()) {
            const QRegion under = spy.where.value(down) & QRect(part->mapTo(down, QPoint()), part->size());
            if (!under.isEmpty())
                beneath << QStringLiteral("%1 %2 (%3 times)")
                               .arg(QLatin1String(down->metaObject()->className()), down->objectName())
                               .arg(spy.painted.value(down));
        }
        QVERIFY2(beneath.isEmpty(), qPrintable(QStringLiteral("repainted beneath the page: ") + beneath.join(", ")));
    }
};

QTEST_MAIN(TestPagePaint)
#include "tst_pagepaint.moc"
