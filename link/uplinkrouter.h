#pragma once

#include "uplinkdrop.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>

class CMsg;

// The one way a frame of the link reaches a page: every page, dialog and
// watcher subscribes itself, from its own constructor, to the signal of a
// layer, for one connection or for any. Who sees a frame first is its rank,
// the order the dongle tab makes its parts in:
//
//   Heartbeat        the link's liveness watch, made with the link
//   DongleTab        the dongle tab's own handler: the reset event, the
//                    device queries, the CIS requests
//   ScanningPage     made when the tab is first shown
//   AdvertisingPage  made when its tab is first shown
//   ConnectionPage   a connection's page parts, made as connections open
//   LeAudioPage      the CIG/CIS and BIG pages, made as groups are set up
//   TestMode         the LCP and IDT pages and the firmware loader
//   Dialog           the dialogs run from the tool bar
//
// Subscribers of one rank see a frame in the order they subscribed. A frame
// of the isochronous layer leaves the link by its own signal and then by the
// spare one (VANTORA_UPLINK_ROUTES), so the LE Audio pages see it before the
// dongle tab, which takes it with the layers no page is for.
//
// A page of one connection gets only that connection's frames: the index is
// read once here, by the catalogue's offset of "condix", instead of every open
// page parsing every frame of its layer; so the cost of a frame does not grow
// with the pages open. Frames without an index (acknowledgements of commands
// no page claimed, security requests) and frames the catalogue would reject
// reach every page; a claimed acknowledgement never gets here.
//
// What a window that fell behind dropped reaches the same way, by layer and
// connection, in the place of the dropped frames among the others, the pages
// that subscribed to drops: those that own the data say what they lack.
class UplinkRouter : public QObject
{
    Q_OBJECT

public:
    enum class Rank {
        Heartbeat,
        DongleTab,
        ScanningPage,
        AdvertisingPage,
        ConnectionPage,
        LeAudioPage,
        TestMode,
        Dialog
    };
    using LayerSignal = void (CMsg::*)(QByteArray);
    static constexpr int AnyConnection = -1;

    explicit UplinkRouter(CMsg *link);

    // The page's slot gets the frames of `layer` that carry `condix` or no
    // index at all (every frame for AnyConnection), until the page is
    // unsubscribed or destroyed.
    template <typename Page, typename Slot>
    void subscribe(Rank rank, LayerSignal layer, Page *page, Slot slot, int condix = AnyConnection)
    {
        add(rank, layer, condix, page, [page, slot](const QByteArray &frame) { (page->*slot)(frame); });
    }

    // The page's slot is told what a window that fell behind dropped of the
    // frames of `layer` for `condix` (every drop for AnyConnection), in the
    // place of the frames among the others; it keeps what they carried that
    // is state (credits) and says what is missing.
    template <typename Page, typename Slot>
    void subscribeDrops(Rank rank, LayerSignal layer, Page *page, Slot slot, int condix = AnyConnection)
    {
        addDrops(rank, layer, condix, page, [page, slot](const UplinkDrop &drop) { (page->*slot)(drop); });
    }

    // Tells the subscribers of `layer` what was dropped; the link calls it.
    void routeDrop(LayerSignal layer, const UplinkDrop &drop);

    // The page and every part inside it get no more frames from now on, not
    // even the rest of the frame being delivered: a page that is closed
    // waits for its deletion, and frames that come meanwhile are for the
    // pages that follow it.
    void unsubscribe(QObject *page);

    // The subscribers a frame of `layer` without an index reaches, in the
    // order they see it.
    QVector<QObject *> subscribers(LayerSignal layer) const;

private:
    struct Subscriber
    {
        QPointer<QObject> page;
        Rank rank = Rank::Dialog;
        int condix = AnyConnection;
        std::function<void(const QByteArray &)> deliver;
        std::function<void(const UplinkDrop &)> dropped;
        // Unsubscribed while a frame chosen for it was being delivered.
        bool unsubscribed = false;
    };
    struct Layer
    {
        LayerSignal signal = nullptr;
        QVector<std::shared_ptr<Subscriber>> subscribers;
        QVector<std::shared_ptr<Subscriber>> dropSubscribers;
    };

    void add(Rank rank, LayerSignal layer, int condix, QObject *page, std::function<void(const QByteArray &)> deliver);
    void addDrops(Rank rank, LayerSignal layer, int condix, QObject *page,
                  std::function<void(const UplinkDrop &)> dropped);
    // The index of the layer, added when new.
    int layerIndex(LayerSignal layer);
    // A new subscriber of the page, in its place among `subscribers`.
    std::shared_ptr<Subscriber> subscribe(QVector<std::shared_ptr<Subscriber>> &subscribers, Rank rank, int condix,
                                          QObject *page);
    static void insertByRank(QVector<std::shared_ptr<Subscriber>> &subscribers,
                             const std::shared_ptr<Subscriber> &subscriber);
    void remove(QObject *page);
    void route(int layer, const QByteArray &frame);

    CMsg *m_link;
    // Few layers: a list is quicker than a map.
    QVector<Layer> m_layers;
};
