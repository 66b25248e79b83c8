#include "placeholderconnectionpage.h"
#include "plaintext.h"

#include "commandnames.h"
#include "logger.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderConnectionPage::PlaceholderConnectionPage(const PageContext &context, const ConnectionPageArgs &args)
    : ConnectionPage(context.parent)
    , m_wire(context.link, context.logger, staticMetaObject.className(), args.condix)
    , m_peerAddress(args.peerAddress)
    , m_role(args.role)
    , m_condix(args.condix)
{
    setObjectName(QStringLiteral("LayerWidget"));
    auto *layout = new QVBoxLayout(this);
    auto *label = PlainText::label(tr("Connected to %1 (%2)").arg(args.peerName, args.peerAddress), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

PlaceholderConnectionPage::~PlaceholderConnectionPage() = default;

void PlaceholderConnectionPage::disconnect()
{
    m_wire.send(QString::fromLatin1(CMD_DISCONNECT), {{QStringLiteral("condix"), QByteArray(1, char(m_condix))}}, {},
                PageWire::Answer(this, [this](const PageWire::Acknowledgement &acknowledgement) {
                    // A page that hears of its refusal tells it; in the line the wire would write.
                    if (acknowledgement.outcome() == PageWire::Acknowledgement::Refused)
                        m_wire.log(QStringLiteral("Connection %1: the dongle refused %2 (%3).")
                                       .arg(m_condix)
                                       .arg(acknowledgement.name(), acknowledgement.statusText()),
                                   LogLevel::Error);
                    emit disconnectAnswered(m_condix, acknowledgement);
                }));
}
