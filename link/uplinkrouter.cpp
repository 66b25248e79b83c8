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

void UplinkRouter::add(Rank rank, LayerSignal layer, int condix, QObject *page,
                       std::function<void(const QByteArray &)> deliver)
{
    int index = 0;
    while (index < m_layers.size() && m_layers.at(index).signal != layer)
        ++index;
    if (index == m_layers.size()) {
        m_layers.append(Layer{layer, {}});
        // A layer nobody takes costs nothing.
        connect(m_link, layer, this, [this, index](const QByteArray &frame) { route(index, frame); });
    }
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->page = page;
    subscriber->rank = rank;
    subscriber->condix = condix;
    subscriber->deliver = std::move(deliver);
    QVector<std::shared_ptr<Subscriber>> &subscribers = m_layers[index].subscribers;
    const auto after = std::upper_bound(subscribers.begin(), subscribers.end(), rank,
                                        [](Rank wanted, const std::shared_ptr<Subscriber> &each) {
                                            return wanted < each->rank;
                                        });
    subscribers.insert(after, subscriber);
    // Once per page, however many layers it takes.
    connect(page, &QObject::destroyed, this, &UplinkRouter::remove, Qt::UniqueConnection);
}

void UplinkRouter::remove(QObject *page)
{
    for (Layer &layer : m_layers) {
        layer.subscribers.erase(std::remove_if(layer.subscribers.begin(), layer.subscribers.end(),
                                               [page](const std::shared_ptr<Subscriber> &subscriber) {
                                                   return subscriber->page == page || !subscriber->page;
                                               }),
                                layer.subscribers.end());
    }
}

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
        layer.subscribers.erase(std::remove_if(layer.subscribers.begin(), layer.subscribers.end(),
                                               [&inside](const std::shared_ptr<Subscriber> &subscriber) {
                                                   if (subscriber->page && !inside(subscriber->page))
                                                       return false;
                                                   subscriber->unsubscribed = true;
                                                   return true;
                                               }),
                                layer.subscribers.end());
    }
}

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

void UplinkRouter::route(int layer, const QByteArray &frame)
{
    // The index is read only when a page of one connection listens.
    bool indexRead = false;
    std::optional<quint64> condix;
    // The chosen pages are held apart: a handler may run a modal dialog in
    // which pages come and go.
    QVarLengthArray<std::shared_ptr<const Subscriber>, 8> chosen;
    for (const auto &subscriber : qAsConst(m_layers.at(layer).subscribers)) {
        if (subscriber->condix != AnyConnection) {
            if (!indexRead) {
                indexRead = true;
                // A frame whose length field disagrees with its size is every
                // page's to reject, as it was before the index was read here.
                if (UplinkHeader(frame).isWellFormed())
                    condix = UplinkField::number(frame, QStringLiteral("condix"));
            }
            if (condix && quint64(subscriber->condix) != *condix)
                continue;
        }
        chosen.append(subscriber);
    }
    for (const auto &subscriber : chosen) {
        if (subscriber->page && !subscriber->unsubscribed)
            subscriber->deliver(frame);
    }
}
