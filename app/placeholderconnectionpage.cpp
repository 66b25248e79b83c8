/*
 * A connection page with no controls of its own: it shows the peer's name and address in one
 * centred label, answers condix, role and peerAddress from the arguments it was built with, and
 * sends Disconnect through its own wire when asked.
 */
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
    // The dongle's answer comes back through disconnectAnswered, and a refusal is also logged.
    sendDisconnect(m_wire);
}
