/*
 * Keeps a list of the dongle's registered PSMs, and only accepted answers change it. Register
 * sends the form's values and, once the acknowledgement is accepted, adds "psm: N" with N in
 * decimal. Unregister sends the number read back from the selected entry and removes that row when
 * its answer is accepted. Until the form is built on first show, confirmed entries collect in
 * m_entries, and buildForm moves them into the list widget. m_listSerial lets clearPsmList void
 * the rows that unanswered unregistrations still point at.
 */
#include "cregisterpsmdialog.h"
#include "ui_cregisterpsmdialog.h"

#include "buttonhold.h"
#include "ccommand.h"
#include "cmsg.h"
#include "cmsgfield.h"
#include "commandnames.h"
#include "focusrules.h"

namespace {
const QString EntryPrefix = QStringLiteral("psm: ");
}

// The form is not built here: ui stays null until the first setVisible(true).
CRegisterPSMDialog::CRegisterPSMDialog(CMsg *link, LogManager *log, QWidget *parent)
    : PsmDialog(QStringLiteral("Register PSM"), parent, 0, 0, false)
    , m_link(link)
    , m_logger(log)
    , m_wire(link, log, staticMetaObject.className())
{
}

CRegisterPSMDialog::~CRegisterPSMDialog()
{
    delete ui;
}

void CRegisterPSMDialog::setVisible(bool visible)
{
    // Built before showing, so the form's widgets are shown with the dialog.
    if (visible)
        buildForm();
    PsmDialog::setVisible(visible);
}

void CRegisterPSMDialog::buildForm()
{
    // Built only once; later shows keep the form and the list as they are.
    if (ui)
        return;
    ui = new Ui::CRegisterPSMDialog;
    ui->setupUi(m_content);
    m_msgField = new CmsgField(m_logger, QString::fromLatin1(CMD_REGISTER_PSM), ui->gridLayout, this);
    m_msgField->buildForm(false);
    connect(ui->pushButtonRegister, &QPushButton::clicked, this,
            &CRegisterPSMDialog::on_pushButtonRegister_clicked);
    connect(ui->pushButtonUnRegister, &QPushButton::clicked, this,
            &CRegisterPSMDialog::on_pushButtonUnRegister_clicked);
    // Removing a registration takes a click or Space of its own.
    FocusRules::keepEnterOff(ui->pushButtonUnRegister);
    // Entries confirmed while the form did not exist move into the widget. m_entries is then
    // emptied, so from here psmEntries and registerPSMProc work on the widget alone.
    ui->listWidgetPsm->addItems(m_entries);
    m_entries.clear();
}

void CRegisterPSMDialog::clearPsmList()
{
    if (ui)
        ui->listWidgetPsm->clear();
    m_entries.clear();
    // A late unregister answer must not take a later entry.
    ++m_listSerial;
}

QStringList CRegisterPSMDialog::psmEntries() const
{
    if (!ui)
        return m_entries;
    QStringList entries;
    for (int i = 0; i < ui->listWidgetPsm->count(); ++i)
        entries.append(ui->listWidgetPsm->item(i)->text());
    return entries;
}

void CRegisterPSMDialog::on_pushButtonRegister_clicked()
{
    const ButtonHold::Click click(ui->pushButtonRegister);
    if (click.held())
        return;
    if (!m_msgField->acceptTypedValues())
        return;
    const QMap<QString, QVariant> values = m_msgField->getFieldValues(false);
    // The field holds hex text, but the entry shows decimal: "25" becomes 37, so the list gets
    // "psm: 37".
    const QString psm = QString::number(values.value(QStringLiteral("ls_psm")).toString().toUInt(nullptr, 16));
    m_wire.send(QLatin1String(CMD_REGISTER_PSM), values, {},
                answer([this, psm](const PageWire::Acknowledgement &acknowledgement) {
                    registerPSMProc(psm, acknowledgement);
                }));
}

void CRegisterPSMDialog::on_pushButtonUnRegister_clicked()
{
    const ButtonHold::Click click(ui->pushButtonUnRegister);
    if (click.held())
        return;
    QListWidgetItem *item = ui->listWidgetPsm->currentItem();
    if (!item)
        return;
    // The answer takes the row clicked, even when the selection moved since.
    const int row = ui->listWidgetPsm->row(item);
    const quint64 serial = m_listSerial;
    // "psm: 37" split on the space gives "37", read in decimal, which undoes what registration
    // did.
    const quint8 psm = quint8(item->text().split(QLatin1Char(' ')).value(1).toUInt());
    QMap<QString, QVariant> fields;
    fields.insert(QStringLiteral("ls_psm"), int(psm));
    m_wire.send(QLatin1String(CMD_UNREGISTER_PSM), fields, {},
                answer([this, row, serial](const PageWire::Acknowledgement &acknowledgement) {
                    // A clearing since the click changes m_listSerial, so the answer gets row -1
                    // and removes nothing.
                    unregisterPSMProc(serial == m_listSerial ? row : -1, acknowledgement);
                }));
}

PageWire::Answer CRegisterPSMDialog::answer(PageWire::Answer::Handler handler)
{
    // The acknowledgement is the registration's result: logged whatever it says.
    return PageWire::Answer(this, std::move(handler)).withSuccess().completeResult();
}

void CRegisterPSMDialog::registerPSMProc(const QString &psm, const PageWire::Acknowledgement &acknowledgement)
{
    if (!acknowledgement.isAccepted())
        return;
    const QString entry = EntryPrefix + psm;
    if (!ui) {
        // Duplicates are skipped in both lists, so the same PSM registered twice leaves one entry.
        if (!m_entries.contains(entry))
            m_entries.append(entry);
        return;
    }
    if (ui->listWidgetPsm->findItems(entry, Qt::MatchExactly).isEmpty())
        ui->listWidgetPsm->addItem(entry);
}

void CRegisterPSMDialog::unregisterPSMProc(int row, const PageWire::Acknowledgement &acknowledgement)
{
    if (!acknowledgement.isAccepted() || !ui)
        return;
    // takeItem gives null for row -1 or a row past the end, so then nothing is deleted.
    if (QListWidgetItem *item = ui->listWidgetPsm->takeItem(row))
        delete item;
}
