/*
 * Shared base for the legacy and extended advertising parameter forms. It sets up their line
 * edits, checks the typed fields, packs collected values into m_paramMap as fixed-width byte
 * arrays and sends them through m_wire. A derived form checks its rules first, then fills
 * m_paramMap through collectHex and collectNumber, then calls sendParameters. Advertising data
 * goes separately through sendDataFrame, which length-prefixes each block read from a
 * CAdvDataWidget. m_invalidData holds that widget's marker, so a block the widget could not encode
 * is refused before anything is sent.
 */
#include "cadvbasewidget.h"

#include "advformtexts.h"
#include "cadvdatawidget.h"
#include "cflatmessage.h"
#include "cutil.h"
#include "cvalidatelineedit.h"
#include "logger.h"
#include "logmanager.h"
#include "uplinkheader.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <functional>

CAdvBaseWidget::CAdvBaseWidget(CMsg *msg, LogManager *logger, QMap<QString, QVariant> *settings, QWidget *parent)
    : QWidget(parent)
    , m_msg(msg)
    , m_logger(logger)
    , m_settings(settings)
    , m_invalidData(CAdvDataWidget::invalidDataMarker())
    , m_wire(msg, logger, staticMetaObject.className())
{
}

CAdvBaseWidget::~CAdvBaseWidget() = default;

void CAdvBaseWidget::arrangePanes(QSplitter *splitter, QScrollArea *scrollArea)
{
    // Pane 0 gets 4 parts and pane 1 gets 6, a 40/60 split as the splitter grows.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 6);
    scrollArea->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar{width:10px}"));
}

void CAdvBaseWidget::setDuration(CValidateLineEdit *edit, int minMs, int maxMs, const QString &tip)
{
    const QString max = QString::number(maxMs);
    // The last argument is "0" when minMs is 0 and the maximum otherwise. For example, a range of
    // 10 to 1280 passes "1280".
    edit->setDoubleType(QString::number(minMs), max, QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("2"),
                        minMs == 0 ? QStringLiteral("0") : max);
    edit->setToolTip(tip);
}

void CAdvBaseWidget::setDurationForMode(CValidateLineEdit *edit, const QString &mode, const QString &generalTip)
{
    // Limited-discoverable mode narrows the range to 10 to 180000 and uses its own tip. Every
    // other mode gets 0 to 655350 and the caller's tip.
    if (mode == AdvFormTexts::limitedDiscoverable())
        setDuration(edit, 10, 180000, AdvFormTexts::limitedDurationTip());
    else
        setDuration(edit, 0, 655350, generalTip);
}

void CAdvBaseWidget::initExtendedEdits(const ExtendedEdits &edits, const QString &primDefault,
                                       const QString &maxAdvEvtTip, const QString &secSidTip)
{
    // Both primary interval edits share one range, the 0.625 step and the caller's default.
    for (CValidateLineEdit *edit : {edits.primMax, edits.primMin}) {
        edit->setDoubleType(QStringLiteral("20"), QStringLiteral("10485759.375"), QStringLiteral("0.625"),
                            QStringLiteral("3"), QStringLiteral("4"), primDefault);
        edit->setToolTip(QStringLiteral("unit: 625us, range: 20ms to 10,485.759375 s"));
    }
    // The peer address gets the shared zero text and pattern, so later compares against the zero
    // address value line up with the reset text.
    edits.peerAddr->setAddrType(QStringLiteral("17"), AdvFormTexts::zeroAddress(), AdvFormTexts::addressPattern());
    setDuration(edits.duration, 0, 655350, QStringLiteral("unit: 10ms, range: 0ms to 655350ms"));
    // Tx power is the only signed field: a one-byte value from -127 to 127.
    edits.maxTxPower->setInt8Type(QStringLiteral("-127"), QStringLiteral("127"), QStringLiteral("1"),
                                  QStringLiteral("0"));
    edits.maxTxPower->setToolTip(AdvFormTexts::txPowerTip());
    edits.maxAdvEvt->setIntType(QStringLiteral("0"), QStringLiteral("255"), QStringLiteral("1"), QStringLiteral("0"));
    edits.maxAdvEvt->setToolTip(maxAdvEvtTip);
    edits.secMaxSkip->setIntType(QStringLiteral("0"), QStringLiteral("255"), QStringLiteral("1"), QStringLiteral("0"));
    edits.secMaxSkip->setToolTip(QStringLiteral("range: 0 to 255"));
    // The secondary SID allows only 0 to 15, a narrower range than the other one-byte fields.
    edits.secSid->setIntType(QStringLiteral("0"), QStringLiteral("15"), QStringLiteral("1"), QStringLiteral("0"));
    edits.secSid->setToolTip(secSidTip);
}

void CAdvBaseWidget::refuse(const QString &title, const QString &text)
{
    // The title is logged as an error before the box shows, so the log records each refusal.
    m_wire.log(title, LogLevel::Error);
    CFlatMessage::information(this, title, text);
}

bool CAdvBaseWidget::sendParameters(bool collected, const QString &command, const QString &emptyText,
                                    const PageWire::Answer &answer)
{
    // collected is the result of the form's collectParameters. False means some field was empty,
    // so the box shows emptyText and nothing is sent.
    if (!collected) {
        CFlatMessage::information(this, QStringLiteral("ERROR"), emptyText);
        return false;
    }
    QMap<QString, QVariant> fields;
    // QMap iterates in key order, so fields reach m_wire sorted by name, each raw byte array
    // wrapped in a QVariant.
    for (auto it = m_paramMap.cbegin(); it != m_paramMap.cend(); ++it)
        fields.insert(it.key(), QVariant(it.value()));
    // Without the command no acknowledgement comes: the start ends here.
    return m_wire.send(command, fields, {}, answer);
}

bool CAdvBaseWidget::sendDataFrame(const CAdvDataWidget *editor, bool withPeriodic, const QString &command,
                                   quint8 opcode, const QByteArray &advIndex, int lengthBytes,
                                   const PageWire::Answer &answer)
{
    // Each block pairs its reader with the box text and the log line used when it is refused.
    struct Block
    {
        std::function<QByteArray()> read;
        QString text;
        QString logLine;
    };
    QList<Block> kinds{
        {[editor] { return editor->getAdvData(); }, QStringLiteral("Advertising data is wrong."),
         QStringLiteral("Advertising data is wrong.")},
        {[editor] { return editor->getResData(); }, QStringLiteral("Advertising data response is wrong."),
         QStringLiteral("Advertising data response is wrong.")},
    };
    // Periodic data, when wanted, is appended last, so it follows the advertising and response
    // blocks in the frame.
    if (withPeriodic)
        kinds.append({[editor] { return editor->getPeriodicData(); }, QStringLiteral("Periodic data is wrong."),
                      QStringLiteral("Periodic data is wrong")});
    // A block longer than its length field can tell would go out with a wrapped length.
    const int longest = (1 << (8 * lengthBytes)) - 1;
    // The frame starts with the set index, then each block as its length in lengthBytes bytes
    // followed by its bytes. With lengthBytes 1 the cap is (1<<8)-1 = 255 bytes; with 2 it is
    // 65535.
    QByteArray payload = advIndex;
    for (const Block &kind : qAsConst(kinds)) {
        const QByteArray block = kind.read();
        // The first bad block stops the whole frame, whether it is the widget's invalid marker or
        // too long, so nothing is sent.
        if (block == m_invalidData || block.size() > longest) {
            m_wire.log(kind.logLine, LogLevel::Error);
            CFlatMessage::information(this, QStringLiteral("ERROR"), kind.text);
            return false;
        }
        payload += CUtil::valueToArray(0, quint64(block.size()), lengthBytes) + block;
    }
    // Without the frame no acknowledgement comes either.
    return m_wire.sendFrame(command, UplinkHeader::GapLayer, opcode, payload, answer);
}

bool CAdvBaseWidget::acceptTyped(std::initializer_list<std::pair<const QLabel *, CValidateLineEdit *>> fields)
{
    for (const auto &field : fields) {
        // The loop stops at the first field that refuses its text, so only one refusal is
        // reported. The label text names that field.
        if (!field.second->acceptTyped(field.first->text()))
            return false;
    }
    return true;
}

quint64 CAdvBaseWidget::hexValue(CValidateLineEdit *edit)
{
    // The value is parsed as hex with no success flag checked, so text that does not parse yields
    // 0.
    return edit->getValue().toULongLong(nullptr, 16);
}

bool CAdvBaseWidget::collectHex(CValidateLineEdit *edit, const QString &key, int length)
{
    const QString value = edit->getValue();
    // An empty field returns false without touching m_paramMap. Entries already collected for
    // other keys stay in place.
    if (value.isEmpty())
        return false;
    collectNumber(key, value.toULongLong(nullptr, 16), length);
    return true;
}

void CAdvBaseWidget::collectNumber(const QString &key, quint64 value, int length)
{
    // Inserting under an existing key replaces the previous bytes, so collecting again overwrites
    // rather than duplicates.
    m_paramMap.insert(key, CUtil::valueToArray(0, value, length));
}

quint64 CAdvBaseWidget::channelBits(const QCheckBox *ch37, const QCheckBox *ch38, const QCheckBox *ch39)
{
    // Channels 37, 38 and 39 map to bits 0, 1 and 2. For example, 37 and 39 checked gives 5, and
    // none checked gives 0.
    return checkedBits({{ch37, 1}, {ch38, 2}, {ch39, 4}});
}

quint64 CAdvBaseWidget::checkedBits(std::initializer_list<std::pair<const QCheckBox *, quint64>> boxes)
{
    quint64 bits = 0;
    // Unchecked boxes add nothing, so an empty list or no checked box yields 0.
    for (const auto &box : boxes)
        bits |= box.first->isChecked() ? box.second : 0;
    return bits;
}
