#include "pageinterfaces.h"

#include "commandnames.h"
#include "logger.h"

DynamicPage::DynamicPage(QWidget *parent)
    : QWidget(parent)
{
}

DynamicPage::~DynamicPage() = default;

void DynamicPage::closeDialogs()
{
    // Dialogs a page runs are its children (or grandchildren); reject every
    // visible one so that its exec() returns and the caller re-checks its page.
    const QList<QDialog *> dialogs = findChildren<QDialog *>();
    for (QDialog *dialog : dialogs) {
        if (dialog->isVisible())
            dialog->reject();
    }
}

ConnectionPage::ConnectionPage(QWidget *parent)
    : DynamicPage(parent)
{
}

ConnectionPage::~ConnectionPage() = default;

void ConnectionPage::sendDisconnect(PageWire &wire)
{
    const uint8_t index = condix();
    wire.send(QString::fromLatin1(CMD_DISCONNECT), {{QStringLiteral("condix"), QByteArray(1, char(index))}}, {},
              PageWire::Answer(this, [this, &wire, index](const PageWire::Acknowledgement &acknowledgement) {
                  // A page that hears of its refusal tells it; in the line the wire would write.
                  if (acknowledgement.outcome() == PageWire::Acknowledgement::Refused)
                      wire.log(QStringLiteral("Connection %1: the dongle refused %2 (%3).")
                                   .arg(index)
                                   .arg(acknowledgement.name(), acknowledgement.statusText()),
                               LogLevel::Error);
                  emit disconnectAnswered(index, acknowledgement);
              }));
}

AdvertisingPage::AdvertisingPage(QWidget *parent)
    : QWidget(parent)
{
}

AdvertisingPage::~AdvertisingPage() = default;
