/*
 * Asks for one device's address and address type, and keeps the result in m_device for the caller
 * once OK succeeds. OK refuses badly typed input and the all-zero address, and leaves the dialog
 * open when it refuses. addressFromText is shared with the periodic device dialog.
 */
#include "adddevicedialog.h"
#include "ui_adddevicedialog.h"

#include "cutil.h"
#include "logger.h"
#include "inputrefusal.h"
#include "logmanager.h"

namespace {
// The byte count every stored address is fitted to.
const int AddressLength = 6;
}

AddDeviceDialog::AddDeviceDialog(LogManager *logger, QWidget *parent)
    : CFlatDialog(QStringLiteral("Add Device"), parent, 0, 0, false)
    , ui(new Ui::AddDeviceDialog)
    , m_logger(logger)
{
    // The form fills m_content, the flat dialog's content area, not the whole dialog.
    ui->setupUi(m_content);
    ui->lineEdit_addr->setFieldTitle(ui->label->text());
    ui->lineEdit_addr->setAddrType(QStringLiteral("17"), QStringLiteral("00:00:00:00:00:00"),
                                   QStringLiteral("[0-9a-fA-F:]*"));
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &AddDeviceDialog::on_pushButton_ok_clicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The address is what the dialog asks for: typed at once, it replaces the zeros.
    ui->lineEdit_addr->setFocus(Qt::OtherFocusReason);
    ui->lineEdit_addr->selectAll();
}

AddDeviceDialog::~AddDeviceDialog()
{
    delete ui;
}

// Works on hex text with the colons already removed, and is reversed by CUtil::hexBytes before
// being fitted to AddressLength bytes.
QByteArray AddDeviceDialog::addressFromText(const QString &text)
{
    // An odd count reads like the command sender reads hex text: a leading zero.
    return CUtil::fitArray(CUtil::hexBytes(text, CUtil::Reversed), AddressLength);
}

void AddDeviceDialog::on_pushButton_ok_clicked()
{
    // A refusal returns here and leaves the dialog open for another try.
    if (!ui->lineEdit_addr->acceptTyped(ui->label->text()))
        return;
    const QByteArray addr = addressFromText(ui->lineEdit_addr->getValue().remove(QLatin1Char(':')));
    // The converted six bytes are compared, so zeros typed in any layout are refused.
    if (addr == QByteArray(AddressLength, '\0')) {
        // The logger is optional; without one only the refusal is shown.
        if (m_logger)
            m_logger->log(QStringLiteral("Add White List Error, The address 00:00:00:00:00:00 is invalid."),
                          LogLevel::Error);
        InputRefusal::tell(ui->lineEdit_addr, ui->label->text(), ui->lineEdit_addr->text(),
                           QStringLiteral("the address of a device, not 00:00:00:00:00:00"));
        return;
    }
    m_device.addr = addr;
    // The address type is the combo's index, stored as one byte.
    m_device.addrType = QByteArray(1, char(ui->comboBox_addrType->currentIndex()));
    // Devices added here carry no SID, unlike those from the periodic dialog.
    m_device.advSid.clear();
    accept();
}
