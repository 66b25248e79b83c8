/*
 * Dialog for a CIS request from a peer central. It lists the request's fields, and each button
 * answers with the request's connection handle, closing only if that answer could be made. With a
 * PendingResults set, an accept is sent through it, keyed by the handle, so the dongle tab can
 * match the later result to this request; a reject, or an accept without one, goes straight
 * through the wire.
 */
#include "receivecisslavepara.h"

#include "ui_receivecisslavepara.h"

#include "commandnames.h"
#include "cutil.h"
#include "isouplink.h"
#include "logger.h"
#include "logmanager.h"
#include "pendingresults.h"
#include "unaskedwindow.h"

ReceiveCISSlavePara::ReceiveCISSlavePara(CMsg *link, LogManager *logger, const QMap<QString, QByteArray> &fields,
                                         QWidget *parent)
    : CFlatDialog(QStringLiteral("CIS Connection Request"), parent, 0, 0, false), ui(new Ui::ReceiveCISSlavePara),
      m_fields(fields), m_wire(link, logger, staticMetaObject.className())
{
    ui->setupUi(m_content);
    // Qt deletes the dialog once it is closed, so nobody keeps a pointer to it after accept or
    // reject.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->pushButton_accept, &QPushButton::clicked, this, &ReceiveCISSlavePara::on_pushButton_accept_clicked);
    connect(ui->pushButton_reject, &QPushButton::clicked, this, &ReceiveCISSlavePara::on_pushButton_reject_clicked);
    IsoUplink::addFieldRows(logger, QStringLiteral("Get CIS Slave Parameter"), m_fields, false, ui->gridLayout,
                            this);
    // The peer asks while the user may be typing elsewhere.
    UnaskedWindow::guard(this);
}

ReceiveCISSlavePara::~ReceiveCISSlavePara()
{
    delete ui;
}

bool ReceiveCISSlavePara::answer(const QString &name)
{
    // Without the handle the dialog stays open and nothing is sent.
    if (!m_fields.contains(QStringLiteral("cis_connection_handle"))) {
        m_wire.log(QStringLiteral("The CIS Request data is wrong."), LogLevel::Error);
        return false;
    }
    const QByteArray handle = m_fields.value(QStringLiteral("cis_connection_handle"));
    // The handle bytes go out exactly as they came in the request.
    const PageWire::Values fields{{QStringLiteral("cis_connect_handle"), handle}};
    // An accepted stream's result opens its page.
    if (m_pending && name == QLatin1String(CMD_ACCEPT_CIS_ESTABLISHED))
        m_pending->send(m_wire, name, {CUtil::littleEndian(handle)}, fields);
    else
        m_wire.send(name, fields);
    return true;
}

void ReceiveCISSlavePara::on_pushButton_accept_clicked()
{
    if (answer(QString::fromLatin1(CMD_ACCEPT_CIS_ESTABLISHED)))
        accept();
}

void ReceiveCISSlavePara::on_pushButton_reject_clicked()
{
    if (answer(QStringLiteral("Reject CIS Established")))
        reject();
}
