/*
 * Holds the ISO data panel's logic that works without widgets. It can draw random SDU bytes, build
 * the field map for one outgoing frame, and format a received SDU as a text record. That record is
 * laid out by the catalogue's field lengths. IsoRepeatPacer counts the frames of a repeated send
 * and holds back while the link's queue is full.
 */
#include "isodatacodec.h"

#include "cutil.h"

#include <QRandomGenerator>

QByteArray IsoDataCodec::randomSdu(int count)
{
    // A negative count gives an empty SDU rather than a failed allocation.
    QByteArray sdu(qMax(0, count), Qt::Uninitialized);
    for (char &byte : sdu)
        byte = char(QRandomGenerator::system()->bounded(256));
    return sdu;
}

QMap<QString, QVariant> IsoDataCodec::sendFields(quint16 handle, const QByteArray &sdu)
{
    // The length is cut to 16 bits, so a 70000-byte SDU would be reported as 4464.
    return {{QStringLiteral("connection_handle"), uint(handle)},
            {QStringLiteral("data_length"), uint(quint16(sdu.size()))},
            {QStringLiteral("value"), sdu}};
}

QByteArray IsoDataCodec::receiveRecord(const QMap<QString, QByteArray> &fields, const QVector<CmdFieldInfo> &layout)
{
    static const char *const payloadKeys[] = {"connection_handle", "time_stamp", "packet_sn",
                                              "packet_status", "data_length", "data"};
    QByteArray raw;
    // The six fields are joined in this fixed order; a key the frame lacks adds nothing.
    for (const char *key : payloadKeys)
        raw += fields.value(QLatin1String(key));

    // Built in place: one record is written per received SDU.
    QString text = QStringLiteral("Raw Data: ");
    CUtil::appendHex(text, raw);
    text += QStringLiteral("\r\nField Data: ");
    int offset = 0;
    for (const CmdFieldInfo &field : layout) {
        const int length = int(field.length);
        text += field.key + QStringLiteral("->");
        // The raw bytes are sliced in layout order. When the layout asks for more bytes than raw
        // holds, the later slices come out short or empty.
        CUtil::appendHex(text, raw.mid(offset, length), ':');
        offset += length;
        text += QStringLiteral("  ");
    }
    CUtil::appendHex(text, fields.value(QStringLiteral("data")), ':');
    text += QStringLiteral("\r\n");
    return text.toLatin1();
}

IsoRepeatPacer::Step IsoRepeatPacer::tick(int times, int queuedFrames)
{
    // Once `times` frames have been sent, the next tick reports Finished and resets the count.
    // With times=3 and a free queue, the ticks give Send, Send, Send, Finished.
    if (m_sent >= times) {
        m_sent = 0;
        return Step::Finished;
    }
    // A queue depth of 2 or more holds the frame back without counting it, so a waiting tick never
    // uses up one of the `times` sends.
    if (queuedFrames >= MaxQueuedFrames)
        return Step::Wait;
    ++m_sent;
    return Step::Send;
}
