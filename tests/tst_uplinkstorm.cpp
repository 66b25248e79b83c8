#include "allpages.h"
#include "ccfgfileparse.h"
#include "crfcalibrationdialog.h"
#include "ctestmodepage.h"
#include "cheartbeat.h"
#include "cmsg.h"
#include "cconnectionwidget.h"
#include "logmanager.h"
#include "maindonglewidget.h"
#include "masterbigwidget.h"
#include "pageinterfaces.h"
#include "pageregistry.h"
#include "recordinglogger.h"
#include "slavebigwidget.h"
#include "tabpages.h"
#include "uplinkframer.h"
#include "workingfolder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Throws frames for every uplink ID of the catalogue at a dongle tab holding
// every page there is: empty, one byte short of each field, full, one byte
// long and of random length, with random contents. Nothing may crash, hang or
// write outside the data folder, and a frame a page rejects must leave a line.

namespace {

// The pages a dongle tab opens at run time, each opened the way its layer
// opens it; the tab's fixed pages come from initWidgets. A layer adds its
// pages to this list. A page closed by the storm (a reset event, a
// disconnection) is opened again before the next ID.
struct StormPage
{
    const char *name;
    std::function<QWidget *(MainDongleWidget &tab, const PageContext &context)> open;
};

QWidget *openConnection(MainDongleWidget &tab, const PageContext &context, uint8_t role, uint8_t condix)
{
    ConnectionPageArgs args;
    args.role = role;
    args.condix = condix;
    args.peerName = QStringLiteral("Storm Peer");
    args.peerAddress = QStringLiteral("c6:c5:c4:c3:c2:%1").arg(condix, 2, 16, QLatin1Char('0'));
    ConnectionPage *page = PageRegistry::create<PageKind::Connection>(context, args);
    tab.on_connectSuccess(role, args.peerAddress, page);
    return page;
}

QWidget *openCentralCis(MainDongleWidget &tab)
{
    tab.connectionWidget()->on_buttonCIGCIS_clicked();
    return TabPages::first<CigCisPage>(tab.pageTabWidget());
}

QWidget *openPeripheralCis(MainDongleWidget &tab)
{
    // The fields of a successful "Accept CIS Established" for handle 0x20.
    QMap<QString, QByteArray> fields;
    fields.insert(QStringLiteral("status"), QByteArray(1, '\0'));
    fields.insert(QStringLiteral("cis_connection_handle"), QByteArray::fromHex("2000"));
    fields.insert(QStringLiteral("phy_m2s"), QByteArray(1, '\2'));
    return tab.openSlaveCisPage(fields);
}

// The BIG pages, each holding one BIG with BISes on display, so that results
// for it and for other groups find something to change.
QWidget *openBigReceiver(MainDongleWidget &tab)
{
    tab.on_masterBIGSucceed(3);
    auto *page = TabPages::first<MasterBIGWidget>(tab.pageTabWidget());
    if (page && page->bigModel()->rowCount() == 0) {
        bigParameter big;
        big.bigId = QStringLiteral("0");
        page->on_rcvBIGPara(big);
        page->findChild<QTableView *>(QStringLiteral("tableView_BIG"))->setCurrentIndex(page->bigModel()->index(0, 0));
        page->on_BIGTableView_changed(page->bigModel()->index(0, 0));
        bisParameter bis;
        bis.bisId = QStringLiteral("1");
        page->on_rcvBISPara(bis);
        page->on_rcvBISPara(bis);
    }
    return page;
}

QWidget *openBigBroadcaster(MainDongleWidget &tab)
{
    tab.on_slaveBIGSucceed(1);
    auto *page = TabPages::first<SlaveBIGWidget>(tab.pageTabWidget());
    if (page && page->bigModel()->rowCount() == 0) {
        slaveBigPara big;
        big.bigId = QStringLiteral("0");
        big.numBis = QStringLiteral("2");
        page->on_rcvBIGPara(big);
        page->findChild<QTableView *>(QStringLiteral("tableView_BIG"))->setCurrentIndex(page->bigModel()->index(0, 0));
        page->on_BIGTableView_changed(page->bigModel()->index(0, 0));
    }
    return page;
}

// A radio test page with its mode and reception on, so that every packet reaches its table.
QWidget *openTestPage(MainDongleWidget &tab, bool lcp)
{
    if (lcp)
        tab.on_toolButton_lcp_clicked();
    else
        tab.on_toolButton_idt_clicked();
    auto *page = qobject_cast<CTestModePage *>(tab.pageTabWidget()->currentWidget());
    if (!page)
        return nullptr;
    page->findChild<QPushButton *>(QLatin1String(lcp ? "btn_startlcp" : "btn_startidt"))->click();
    page->findChild<QPushButton *>(QStringLiteral("btn_startrx"))->click();
    return page;
}

const QVector<StormPage> &stormPages()
{
    static const QVector<StormPage> pages{
        {"connection page, central",
         [](MainDongleWidget &tab, const PageContext &context) { return openConnection(tab, context, 0, 0); }},
        {"connection page, peripheral",
         [](MainDongleWidget &tab, const PageContext &context) { return openConnection(tab, context, 1, 1); }},
        // Built when its tab is first shown; asked for here so the storm meets it.
        {"advertising page", [](MainDongleWidget &tab, const PageContext &) -> QWidget * { return tab.advertisingPage(); }},
        {"central CIS page", [](MainDongleWidget &tab, const PageContext &) { return openCentralCis(tab); }},
        {"peripheral CIS page", [](MainDongleWidget &tab, const PageContext &) { return openPeripheralCis(tab); }},
        {"BIG receiver page", [](MainDongleWidget &tab, const PageContext &) { return openBigReceiver(tab); }},
        {"BIG broadcaster page", [](MainDongleWidget &tab, const PageContext &) { return openBigBroadcaster(tab); }},
        {"LCP test page, receiving",
         [](MainDongleWidget &tab, const PageContext &) { return openTestPage(tab, true); }},
        {"IDT test page, receiving",
         [](MainDongleWidget &tab, const PageContext &) { return openTestPage(tab, false); }},
        {"calibration dialog, closed", [](MainDongleWidget &tab, const PageContext &) -> QWidget * {
             tab.on_toolButton_RfCalibraion_clicked();
             return tab.findChild<CRfCalibrationDialog *>();
         }},
    };
    return pages;
}

enum class Shape { Empty, Short, Full, Long, Random };

struct StormFrame
{
    QByteArray bytes;
    Shape shape;
};

QByteArray frameOf(const QString &id, const QByteArray &payload)
{
    const QStringList parts = id.split(QLatin1Char('@'));
    QByteArray frame;
    for (const QString &part : parts)
        frame.append(char(part.toUInt(nullptr, 16)));
    frame.append(char(payload.size() & 0xFF));
    frame.append(char((payload.size() >> 8) & 0xFF));
    return frame + payload;
}

QByteArray randomBytes(QRandomGenerator &random, int count)
{
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// The frames of one ID, the full one first.
QVector<StormFrame> framesFor(const QString &id, const QVector<CmdFieldInfo> &layout, QRandomGenerator &random)
{
    int fullPayload = 0;
    for (const CmdFieldInfo &field : layout)
        fullPayload = qMax(fullPayload, int(field.index + field.length) - (CMsg::HEADER_LENTH - 1));
    QVector<StormFrame> frames;
    frames.append({frameOf(id, randomBytes(random, fullPayload)), Shape::Full});
    frames.append({frameOf(id, QByteArray()), Shape::Empty});
    for (const CmdFieldInfo &field : layout) {
        const int end = int(field.index + field.length) - (CMsg::HEADER_LENTH - 1);
        if (field.length > 0 && end >= 1)
            frames.append({frameOf(id, randomBytes(random, end - 1)), Shape::Short});
    }
    frames.append({frameOf(id, randomBytes(random, fullPayload + 1)), Shape::Long});
    for (int i = 0; i < 3; ++i)
        frames.append({frameOf(id, randomBytes(random, random.bounded(80))), Shape::Random});
    return frames;
}

// Where the link's reader would hand the frame on.
void deliver(CMsg *link, const QByteArray &frame)
{
    switch (UplinkFramer::routeOf(frame)) {
#define STORM_DELIVER(route, layer, signal, spare)                                                                    \
    case UplinkFramer::route:                                                                                         \
        emit link->signal(frame);                                                                                     \
        if (spare)                                                                                                    \
            emit link->sig_rcvRfuMsg(frame);                                                                          \
        break;
        VANTORA_UPLINK_ROUTES(STORM_DELIVER)
#undef STORM_DELIVER
    }
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestUplinkStorm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerAllPages(); }
    void cleanupTestCase() { PageRegistry::unregisterAll(); }

    void everyIdAtEveryPage()
    {
        // Anything written relative to the working folder would land here.
        WorkingFolder workingFolder;
        QVERIFY(workingFolder.entered());

        // Pages that ask the user get no answer but a rejection.
        QTimer modalCloser;
        int modalsClosed = 0;
        connect(&modalCloser, &QTimer::timeout, this, [&modalsClosed] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ++modalsClosed;
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        modalCloser.start(10);

        auto tab = std::make_unique<MainDongleWidget>(QStringLiteral("StormDongle"));
        QVERIFY(tab->isOperational());
        auto *recorder = new RecordingLogger(QStringLiteral("storm"), 0);
        tab->logManager()->addLogger(recorder);
        tab->initWidgets();
        tab->heartBeat()->setInterval(3600 * 1000);
        tab->heartBeat()->setDeadThreshold(24 * 3600 * 1000);

        PageContext context;
        context.link = tab->link();
        context.logger = tab->logManager();
        context.settings = tab->settingsMap();
        const QString name = tab->dongleName();
        context.dongleName = &name;
        context.parent = tab.get();
        QVector<QPointer<QWidget>> open(stormPages().size());

        // STORM_SEED replays the seed a failure printed.
        const quint32 seed = qEnvironmentVariableIsSet("STORM_SEED") ? quint32(qgetenv("STORM_SEED").toULongLong())
                                                                     : QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const CCfgFileParse *catalogue = CCfgFileParse::instance();
        QStringList ids = catalogue->m_uplinkIdToNameMap.keys();
        // The dongle's own log text takes a route of its own.
        ids << QStringLiteral("FF@01@00");
        QVERIFY(ids.size() > 100);

        QStringList silentRejections;
        QSet<QString> handledIds;
        int delivered = 0;
        // Three rounds, so that the frames of one ID also meet the state the others left.
        const QStringList sweep = ids + ids + ids;
        for (const QString &id : sweep) {
            for (int i = 0; i < open.size(); ++i) {
                if (!open.at(i))
                    open[i] = stormPages().at(i).open(*tab, context);
                QVERIFY2(open.at(i), stormPages().at(i).name);
            }
            bool handled = false;
            const QVector<StormFrame> frames = framesFor(id, catalogue->m_uplinkIdToFieldsMap.value(id), random);
            for (const StormFrame &frame : frames) {
                const int before = recorder->lines().size();
                deliver(tab->link(), frame.bytes);
                ++delivered;
                const bool logged = recorder->lines().size() > before;
                // A full frame that leaves a line shows that a page takes this
                // ID; then an empty or short one must not vanish without a word.
                if (frame.shape == Shape::Full) {
                    handled = logged;
                    if (handled)
                        handledIds.insert(id);
                }
                else if (handled && !logged && (frame.shape == Shape::Empty || frame.shape == Shape::Short))
                    silentRejections << QStringLiteral("%1 %2").arg(id, QString::fromLatin1(frame.bytes.toHex(' ')));
            }
            // Let deleteLater and queued work run between IDs, as the event loop
            // would; processEvents alone leaves deferred deletions for later.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            recorder->clear();
        }
        QVERIFY2(silentRejections.isEmpty(),
                 qPrintable(QStringLiteral("seed %1, rejected without a line:\n").arg(seed)
                            + silentRejections.join(QLatin1Char('\n'))));
        // The dongle tab and the scanning page alone take some forty-five IDs
        // (acknowledgements go to the requests that sent their commands, not to the layer).
        QVERIFY2(handledIds.size() >= 40, qPrintable(QString::number(handledIds.size())));

        tab.reset();
        QCoreApplication::processEvents();
        QVERIFY(workingFolder.leave());
        QCOMPARE(filesUnder(workingFolder.path()), QStringList());
        qInfo("%d frames, %d IDs taken by a page, seed %u, %d modal dialogs closed", delivered, int(handledIds.size()),
              seed, modalsClosed);
    }
};

QTEST_MAIN(TestUplinkStorm)
#include "tst_uplinkstorm.moc"
