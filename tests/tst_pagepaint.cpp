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
#include <QPointer>
#include <QtTest>

#include <functional>
#include <optional>

// A page's own repaints, with the program's style sheet: the page's pane is
// the ground they are painted on, so the pane, the tab and the window beneath
// it are not painted again for them.
namespace {

// Paint events by widget while it lives.
class PaintSpy : public QObject
{
public:
    PaintSpy() { qApp->installEventFilter(this); }
    ~PaintSpy() override { qApp->removeEventFilter(this); }

    QHash<const QObject *, int> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted[watched];
        return QObject::eventFilter(watched, event);
    }
};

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
        // Whatever the opening still paints is painted first.
        QTest::qWait(200);

        PaintSpy spy;
        part->update();
        QTRY_VERIFY(spy.painted.value(part) > 0);
        QStringList beneath;
        for (QWidget *down = pane; down; down = down->parentWidget()) {
            if (spy.painted.value(down) > 0)
                beneath << QStringLiteral("%1 %2 (%3 times)")
                               .arg(QLatin1String(down->metaObject()->className()), down->objectName())
                               .arg(spy.painted.value(down));
        }
        QVERIFY2(beneath.isEmpty(), qPrintable(QStringLiteral("repainted beneath the page: ") + beneath.join(", ")));
    }
};

QTEST_MAIN(TestPagePaint)
#include "tst_pagepaint.moc"
