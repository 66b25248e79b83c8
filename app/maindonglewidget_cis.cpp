// The dongle tab's part in a peer's CIS requests: each request asked in
// turn, the accepted stream's page opened from its result, and the requests
// of a connection that ended dropped.

#include "maindonglewidget.h"
#include "ui_maindonglewidget.h"

#include "cconnectionwidget.h"
#include "commandnames.h"
#include "cutil.h"
#include "logger.h"
#include "pageinterfaces.h"
#include "pageregistry.h"

#include <QDialog>
#include <QPointer>

void MainDongleWidget::onConnectionEnded(uint8_t condix)
{
    m_endedConnections.insert(condix);
    // Its CIS requests can no longer be answered.
    const int dropped = m_cisRequests.drop([condix](const QMap<QString, QByteArray> &fields) {
        return CUtil::littleEndian(fields.value(QStringLiteral("acl_connection_index"))) == condix;
    });
    if (dropped > 0)
        logLine(QStringLiteral("Connection %1 has ended: %2 CIS request(s) dropped without an answer.")
                    .arg(condix)
                    .arg(dropped),
                LogLevel::Info);
}

void MainDongleWidget::cisRequestProc(const PageWire::Uplink &uplink)
{
    QMap<QString, QByteArray> fields = uplink.fields();
    const QByteArray handle = fields.value(QStringLiteral("cis_connection_handle"));
    const QString key = QString::number(CUtil::littleEndian(handle));
    const quint8 acl = quint8(CUtil::littleEndian(fields.value(QStringLiteral("acl_connection_index"))));
    // Read behind the end of its connection: nobody is left to answer.
    if (m_endedConnections.contains(acl)
        && !(m_connectionWidget && m_connectionWidget->openCondixSet().contains(acl))) {
        logLine(QStringLiteral("CIS request for CIS handle %1 dropped: connection %2 has ended.").arg(key).arg(acl),
                LogLevel::Info);
        return;
    }
    // Each stream is asked in turn; a central may set up several of one CIG at once.
    if (!m_cisRequests.admit(key, fields, link(), logManager(), [&] {
            m_wire.send(QString::fromLatin1(CMD_REJECT_CIS_ESTABLISHED),
                        {{QStringLiteral("cis_connect_handle"), handle}});
        }))
        return;
    // Frames keep coming while the user decides; this tab may go meanwhile.
    const QPointer<MainDongleWidget> alive(this);
    QString asked;
    while (m_cisRequests.next(&asked, &fields)) {
        askCisRequest(fields);
        if (!alive)
            return;
    }
}

void MainDongleWidget::askCisRequest(const QMap<QString, QByteArray> &fields)
{
    CisPageArgs args;
    args.fields = fields;
    args.results = &m_pending;
    QDialog *dialog = PageRegistry::create<PageKind::CisRequestDialog>(pageContext(), args);
    if (!dialog)
        return;
    m_cisRequests.asking(dialog);
    m_cisRequestDialogs.removeAll(QPointer<QDialog>());
    m_cisRequestDialogs.append(dialog);
    // The peer asks this dongle: its tab comes forward with the question.
    emit showThisDongleTab(m_name);
    dialog->exec();
}

bool MainDongleWidget::awaitsCis(const PageWire::Fields &fields) const
{
    return m_pending.expects(QString::fromLatin1(CMD_ACCEPT_CIS_ESTABLISHED),
                             CUtil::littleEndian(fields.value(QStringLiteral("cis_connection_handle"))));
}

void MainDongleWidget::acceptCisProc(const PageWire::Uplink &uplink)
{
    m_pending.take(QString::fromLatin1(CMD_ACCEPT_CIS_ESTABLISHED),
                   CUtil::littleEndian(uplink.value(QStringLiteral("cis_connection_handle"))));
    if (uplink.succeeded())
        openSlaveCisPage(uplink.fields());
}

CisPeripheralPage *MainDongleWidget::openSlaveCisPage(const QMap<QString, QByteArray> &fields)
{
    CisPageArgs args;
    args.fields = fields;
    CisPeripheralPage *page = PageRegistry::create<PageKind::CisPeripheral>(pageContext(), args);
    if (!page)
        return nullptr;
    connect(page, &CisPeripheralPage::disConnectSlaveCIS, this, &MainDongleWidget::on_slaveCISDisconnect);
    openPage(PageKind::CisPeripheral, page);
    return page;
}

void MainDongleWidget::on_slaveCISDisconnect(uint64_t handle)
{
    for (DynamicPage *each : m_tabs.pages()) {
        auto *page = qobject_cast<CisPeripheralPage *>(each);
        if (!page || page->cisHandle() != handle)
            continue;
        disconnect(page, &CisPeripheralPage::disConnectSlaveCIS, this, &MainDongleWidget::on_slaveCISDisconnect);
        // Called from the page's own handler: the page is deleted later.
        closePage(page);
        const int slave = m_tabs.slaveIndex();
        if (slave >= 0)
            ui->tabWidget->setCurrentIndex(slave);
        return;
    }
}
