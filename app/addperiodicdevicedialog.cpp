/*
 * Asks for a device address, address type and advertising SID, and stores them in m_device. OK
 * refuses badly typed input, then the all-zero address, before accepting. The address uses
 * AddDeviceDialog's conversion, so both dialogs store addresses the same way.
 */
#include "addperiodicdevicedialog.h"
#include "ui_addperiodicdevicedialog.h"

#include "adddevicedialog.h"
#include "logger.h"
#include "inputrefusal.h"
#include "logmanager.h"

namespace {
// Upper bound given to the SID edit's validator.
const uint MaxAdvSid = 15;
}

AddPeriodicDeviceDialog::AddPeriodicDeviceDialog(LogManager *logger, QWidget *parent)
    : CFlatDialog(QStringLiteral("Add Device"), parent, 0, 0, false)
    , ui(new Ui::AddPeriodicDeviceDialog)
    , m_logger(logger)
{
    ui->setupUi(m_content);
    ui->lineEdit_addr->setFieldTitle(ui->label->text());
    ui->lineEdit_addr->setAddrType(QStringLiteral("17"), QStringLiteral("00:00:00:00:00:00"),
                                   QStringLiteral("[0-9a-fA-F:]*"));
    // The SID edit only takes values from 0 to MaxAdvSid.
    ui->lineEdit_advSid->setIntType(QStringLiteral("0"), QString::number(MaxAdvSid), QStringLiteral("1"),
                                    QStringLiteral("0"));
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &AddPeriodicDeviceDialog::on_pushButton_ok_clicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The address is what the dialog asks for: typed at once, it replaces the zeros.
    ui->lineEdit_addr->setFocus(Qt::OtherFocusReason);
    ui->lineEdit_addr->selectAll();
}

AddPeriodicDeviceDialog::~AddPeriodicDeviceDialog()
{
    delete ui;
}

void AddPeriodicDeviceDialog::on_pushButton_ok_clicked()
{
    // The address is checked before the SID, so its refusal is the one shown first.
    if (!ui->lineEdit_addr->acceptTyped(ui->label->text()) || !ui->lineEdit_advSid->acceptTyped(ui->label_3->text()))
        return;
    const QByteArray addr =
        AddDeviceDialog::addressFromText(ui->lineEdit_addr->getValue().remove(QLatin1Char(':')));
    // Compares against as many zero bytes as the converted address holds.
    if (addr == QByteArray(addr.size(), '\0')) {
        if (m_logger)
            m_logger->log(QStringLiteral("Add Periodic Adv List Error, The address 00:00:00:00:00:00 is invalid."),
                          LogLevel::Error);
        InputRefusal::tell(ui->lineEdit_addr, ui->label->text(), ui->lineEdit_addr->text(),
                           QStringLiteral("the address of a device, not 00:00:00:00:00:00"));
        return;
    }
    // The SID text is read as base 16, and a text that does not parse gives 0.
    const uint sid = ui->lineEdit_advSid->getValue().toUInt(nullptr, 16);
    m_device.addr = addr;
    m_device.addrType = QByteArray(1, char(ui->comboBox_addrType->currentIndex()));
    // The SID is stored as a single byte.
    m_device.advSid = QByteArray(1, char(sid));
    accept();
}
