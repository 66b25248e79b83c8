/*
 * Keeps a rank-ordered subscriber list for each layer signal of the link, one for frames and one
 * for drops. The link's signal is connected once, when a layer first gets a subscriber. route and
 * routeDrop first choose their subscribers and only then call them, holding shared pointers. A
 * handler can therefore unsubscribe or destroy pages mid-delivery: a page whose pointer is null,
 * or that is flagged unsubscribed, is skipped. Destroyed pages are erased through remove, closed
 * ones through unsubscribe.
 */
#include "uplinkrouter.h"

#include "cmsg.h"
#include "uplinkfield.h"
#include "uplinkheader.h"

#include <QVarLengthArray>

#include <algorithm>
#include <optional>

UplinkRouter::UplinkRouter(CMsg *link)
    : m_link(link)
{
}

// Linear search by signal. The index captured in the lambda stays valid because layers are only
// ever appended, never erased.
int UplinkRouter::layerIndex(LayerSignal layer)
{
    int index = 0;
    while (index < m_layers.size() && m_layers.at(index).signal != layer)
        ++index;
    if (index == m_layers.size()) {
        // Appended before the connect, so the captured index already names the new entry.
        m_layers.append(Layer{layer, {}, {}});
        // A layer nobody takes costs nothing.
        connect(m_link, layer, this, [this, index](const QByteArray &frame) { route(index, frame); });
    }
    return index;
}

// upper_bound puts the newcomer after every subscriber of equal rank. With ranks [Heartbeat,
// DongleTab, DongleTab, Dialog], a new DongleTab goes to position 3. This keeps subscription order
// within a rank and needs the list sorted, which holds because every insert comes here.
void UplinkRouter::insertByRank(QVector<std::shared_ptr<Subscriber>> &subscribers,
                                const std::shared_ptr<Subscriber> &subscriber)
{
    const auto after = std::upper_bound(subscribers.begin(), subscribers.end(), subscriber->rank,
                                        [](Rank wanted, const std::shared_ptr<Subscriber> &each) {
                                            return wanted < each->rank;
                                        });
    subscribers.insert(after, subscriber);
}

void UplinkRouter::add(Rank rank, LayerSignal layer, int condix, QObject *page,
                       std::function<void(const QByteArray &)> deliver)
{
    // Taken before indexing m_layers, since layerIndex may append to it.
    const int index = layerIndex(layer);
    subscribe(m_layers[index].subscribers, rank, condix, page)->deliver = std::move(deliver);
}

void UplinkRouter::addDrops(Rank rank, LayerSignal layer, int condix, QObject *page,
                            std::function<void(const UplinkDrop &)> dropped)
{
    const int index = layerIndex(layer);
    subscribe(m_layers[index].dropSubscribers, rank, condix, page)->dropped = std::move(dropped);
}

std::shared_ptr<UplinkRouter::Subscriber> UplinkRouter::subscribe(QVector<std::shared_ptr<Subscriber>> &subscribers,
                                                                  Rank rank, int condix, QObject *page)
{
    // Shared so that a list of chosen subscribers built in route keeps an erased subscriber alive
    // until its delivery is skipped.
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->page = page;
    subscriber->rank = rank;
    subscriber->condix = condix;
    insertByRank(subscribers, subscriber);
    // Once per page, however many layers it takes.
    connect(page, &QObject::destroyed, this, &UplinkRouter::remove, Qt::UniqueConnection);
    return subscriber;
}

void UplinkRouter::routeDrop(LayerSignal layer, const UplinkDrop &drop)
{
    // Collected first, so handlers that add or remove subscribers cannot disturb the loop.
    QVarLengthArray<std::shared_ptr<const Subscriber>, 8> chosen;
    for (const Layer &each : qAsConst(m_layers)) {
        if (each.signal != layer)
            continue;
        for (const auto &subscriber : each.dropSubscribers) {
            // A drop that names no connection is every page's to hear.
            if (subscriber->condix == AnyConnection || drop.condix == UplinkDrop::NoConnection
                || subscriber->condix == drop.condix)
                chosen.append(subscriber);
        }
    }
    for (const auto &subscriber : chosen) {
        if (subscriber->page && !subscriber->unsubscribed)
            subscriber->dropped(drop);
    }
}

// Also erases every subscriber whose page pointer is already null, so one destroyed signal clears
// entries of any page that has gone.
void UplinkRouter::remove(QObject *page)
{
    for (Layer &layer : m_layers) {
        for (auto *subscribers : {&layer.subscribers, &layer.dropSubscribers}) {
            subscribers->erase(std::remove_if(subscribers->begin(), subscribers->end(),
                                              [page](const std::shared_ptr<Subscriber> &subscriber) {
                                                  return subscriber->page == page || !subscriber->page;
                                              }),
                               subscribers->end());
        }
    }
}

// Erases subscribers whose page is `page` or has it among its ancestors, plus those whose page is
// gone. The unsubscribed flag makes a delivery in progress skip them even though it still holds
// them.
void UplinkRouter::unsubscribe(QObject *page)
{
    // The parts of a connection page subscribe themselves, each for its layer.
    const auto inside = [page](const QObject *object) {
        for (; object; object = object->parent()) {
            if (object == page)
                return true;
        }
        return false;
    };
    for (Layer &layer : m_layers) {
        for (auto *subscribers : {&layer.subscribers, &layer.dropSubscribers}) {
            subscribers->erase(std::remove_if(subscribers->begin(), subscribers->end(),
                                              [&inside](const std::shared_ptr<Subscriber> &subscriber) {
                                                  // Subscribers of other, live pages stay.
                                                  if (subscriber->page && !inside(subscriber->page))
                                                      return false;
                                                  subscriber->unsubscribed = true;
                                                  return true;
                                              }),
                               subscribers->end());
        }
    }
}

// Stored order is by rank, then by subscription.
QVector<QObject *> UplinkRouter::subscribers(LayerSignal layer) const
{
    QVector<QObject *> pages;
    for (const Layer &each : m_layers) {
        if (each.signal != layer)
            continue;
        for (const auto &subscriber : each.subscribers) {
            if (subscriber->page)
                pages.append(subscriber->page);
        }
    }
    return pages;
}

// `layer` is the m_layers index captured when the signal was connected.
void UplinkRouter::route(int layer, const QByteArray &frame)
{
    // The index is read only when a page of one connection listens.
    bool indexRead = false;
    std::optional<quint64> condix;
    // The chosen pages are held apart: a handler may run a modal dialog in
    // which pages come and go.
    QVarLengthArray<std::shared_ptr<const Subscriber>, 8> chosen;
    for (const auto &subscriber : qAsConst(m_layers.at(layer).subscribers)) {
        // The index is read at the first subscriber that wants one connection. With subscribers
        // AnyConnection, 2 and 3, a frame with condix 2 reaches the first two.
        if (subscriber->condix != AnyConnection) {
            if (!indexRead) {
                indexRead = true;
                // A frame whose length field disagrees with its size is every
                // page's to reject, as it was before the index was read here.
                if (UplinkHeader(frame).isWellFormed())
                    condix = UplinkField::number(frame, QStringLiteral("condix"));
            }
            // When no index was read, the test is skipped and every subscriber of this layer is
            // chosen.
            if (condix && quint64(subscriber->condix) != *condix)
                continue;
        }
        chosen.append(subscriber);
    }
    // A handler earlier in this loop may have destroyed or unsubscribed a later page.
    for (const auto &subscriber : chosen) {
        if (subscriber->page && !subscriber->unsubscribed)
            subscriber->deliver(frame);
    }
}
