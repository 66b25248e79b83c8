#pragma once

#include "ccommand.h"
#include "cmsg.h"
#include "logger.h"
#include "logmanager.h"
#include "pagewire.h"
#include "uplinkheader.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <type_traits>

// A row's handler of checked frames, with its name as the compiler spells it
// and the line of its row: the internal-error line of a frame its form finds
// malformed names them. Made by UPLINK_HANDLER.
template <typename Owner>
struct UplinkCheckedHandler
{
    void (Owner::*handler)(const PageWireUplink &uplink);
    const char *name;
    int line;
};

template <typename Owner>
UplinkCheckedHandler<Owner> uplinkCheckedHandler(void (Owner::*handler)(const PageWireUplink &uplink),
                                                 const char *name, int line)
{
    return {handler, name, line};
}

// UPLINK_HANDLER(CConnectionWidget::connectProc): the handler, named by the
// same token that gives its address, so its name cannot drift from it.
#define UPLINK_HANDLER(handler) uplinkCheckedHandler(&handler, #handler, __LINE__)

// Routes a received frame to the member of its owner registered for the
// frame's uplink ID ("BB@01@05"). Every page fills one table of these and its
// onRcvMsg is one call to dispatch(); IDs without a row are ignored, because
// every page sees the frames of its whole layer.
//
// A row's handler reads the frame as it came or, made with UPLINK_HANDLER and
// given a form, the fields of a frame its page's wire has checked by that
// form (PageWire::check): parsed, the page's own, logged and its status
// judged. A frame the check turns away never reaches the handler.
template <typename Owner>
class UplinkDispatcher
{
public:
    using Handler = void (Owner::*)(const QByteArray &frame);
    using CheckedHandler = UplinkCheckedHandler<Owner>;
    struct Route
    {
        Route(const char *id, Handler handler)
            : id(id)
            , handler(handler)
        {
        }
        // A handler of a base of the owner's class is the owner's too.
        template <typename Base>
        Route(const char *id, UplinkCheckedHandler<Base> handler, const PageWireForm &form = PageWireForm())
            : id(id)
            , checked{handler.handler, handler.name, handler.line}
            , form(form)
        {
            static_assert(std::is_base_of<Base, Owner>::value, "the handler is a member of the owner");
        }

        const char *id;
        Handler handler = nullptr;
        CheckedHandler checked{nullptr, nullptr, 0};
        PageWireForm form;
    };

    // Rows that read their frames as they came.
    UplinkDispatcher(Owner *owner, LogManager *logger)
        : m_owner(owner)
        , m_logger(logger)
    {
    }
    UplinkDispatcher(Owner *owner, LogManager *logger, std::initializer_list<Route> routes)
        : UplinkDispatcher(owner, logger)
    {
        add(routes);
    }
    // Rows checked by `wire`, the owner's, besides rows that read their
    // frames as they came. Only its address is kept: it may be built later.
    UplinkDispatcher(Owner *owner, const PageWire &wire, std::initializer_list<Route> routes = {})
        : m_owner(owner)
        , m_wire(&wire)
    {
        add(routes);
    }

    // A later row for the same ID replaces the earlier one. An ID that is not
    // three hexadecimal bytes joined by "@" can match no frame and is ignored.
    void add(const QString &id, Handler handler) { add(Route(nullptr, handler), id); }
    template <typename Base>
    void add(const QString &id, UplinkCheckedHandler<Base> handler, const PageWireForm &form = PageWireForm())
    {
        add(Route(nullptr, handler, form), id);
    }
    void add(std::initializer_list<Route> routes)
    {
        for (const Route &route : routes)
            add(route, QString::fromLatin1(route.id));
    }

    bool handles(const QString &id) const { return m_routes.contains(keyOf(id)); }
    QStringList ids() const
    {
        QStringList ids;
        for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it) {
            const char head[] = {char(it.key() >> 16), char(it.key() >> 8), char(it.key())};
            ids << CCommand::getUpLinkId(QByteArray(head, 3));
        }
        return ids;
    }
    int size() const { return m_routes.size(); }

    // True when the frame was well formed and its ID has a row.
    bool dispatch(const QByteArray &frame) const
    {
        if (!isWellFormed(logger(), frame))
            return false;
        const auto route = m_routes.constFind(keyOf(frame));
        if (route == m_routes.cend())
            return false;
        call(m_owner, *route, frame, m_wire);
        return true;
    }

    // Frames in their order of arrival. A handler may run a modal dialog in
    // which its page is deleted; the rest of the batch is then dropped.
    template <typename Frames>
    void dispatchAll(const Frames &frames) const
    {
        static_assert(std::is_base_of<QObject, Owner>::value, "the owner's lifetime is followed through QPointer");
        const QPointer<Owner> alive(m_owner);
        // Copies: this dispatcher is a member of the owner and goes with it.
        const QHash<int, Route> routes = m_routes;
        LogManager *const logger = this->logger();
        const PageWire *const wire = m_wire;
        for (const QByteArray &frame : frames) {
            if (!alive)
                return;
            if (!isWellFormed(logger, frame))
                continue;
            const auto route = routes.constFind(keyOf(frame));
            if (route != routes.cend())
                call(alive.data(), *route, frame, wire);
        }
    }

    // The ID as a number: type, layer and opcode bytes; -1 when the text is no ID.
    static int keyOf(const QString &id)
    {
        if (id.size() != 8 || id.at(2) != QLatin1Char('@') || id.at(5) != QLatin1Char('@'))
            return -1;
        int key = 0;
        for (const int at : {0, 1, 3, 4, 6, 7}) {
            const char c = id.at(at).toLatin1();
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0)
                return -1;
            key = (key << 4) | digit;
        }
        return key;
    }
    // The frame's ID as a number; the caller has checked that the header is there.
    static int keyOf(const QByteArray &frame)
    {
        return int(UplinkHeader(frame).idKey());
    }

    // The link's own check, plus a line for a frame whose length field
    // disagrees with its size, which the check rejects without a word.
    static bool isWellFormed(LogManager *logger, const QByteArray &frame)
    {
        if (CCommand::isInvalidUpLinkMsg(logger, frame))
            return true;
        if (logger && UplinkHeader(frame).isComplete())
            logger->log(QStringLiteral("uplink-msg: 0x%1 dropped: its length field does not match its size")
                            .arg(QString::fromLatin1(frame.toHex())),
                        LogLevel::Debug);
        return false;
    }

private:
    void add(const Route &route, const QString &id)
    {
        const int key = keyOf(id);
        if (key >= 0)
            m_routes.insert(key, route);
    }

    LogManager *logger() const { return m_wire ? m_wire->m_logger : m_logger; }

    static void call(Owner *owner, const Route &route, const QByteArray &frame, const PageWire *wire)
    {
        if (route.handler) {
            (owner->*route.handler)(frame);
            return;
        }
        // A checked row needs the wire that checks it.
        if (!wire || !route.checked.handler)
            return;
        const PageWireForm &form = route.form;
        const int line = form.m_line >= 0 ? form.m_line : route.checked.line;
        PageWire::Fields fields;
        const PageWire::Result result =
            wire->check(frame, line, QString::fromLatin1(route.checked.name), &fields, form);
        if (result != PageWire::Succeeded && !(result == PageWire::Failed && form.m_withFailures))
            return;
        const PageWireUplink uplink(*wire, frame, fields, form, result == PageWire::Failed, line,
                                    route.checked.name);
        (owner->*route.checked.handler)(uplink);
    }

    Owner *m_owner;
    LogManager *m_logger = nullptr;
    const PageWire *m_wire = nullptr;
    // Keyed by number: every subscriber looks up every frame of its layer.
    QHash<int, Route> m_routes;
};
