/*
 * Asks for a dongle name and accepts it only if it is non-empty, short enough, fit to be a folder
 * and group name, and not already used by another tab. A refused name is explained in the inline
 * tooltip label, and the dialog stays open. setName preloads a proposal and getName reads the
 * result. whyUnusable gives the reason for a refusal, or an empty string when the name is usable.
 */
#include "cconfigdonglenamedialog.h"
#include "ui_cconfigdonglenamedialog.h"

CConfigDongleNameDialog::CConfigDongleNameDialog(TabList *tabs, QWidget *parent)
    : CFlatDialog(tr("Config Dongle Name"), parent, 0, 0, false)
    , ui(new Ui::ConfigDongleName)
    , m_tabs(tabs)
{
    ui->setupUi(m_content);
    // The label stays hidden until a name is refused.
    ui->tooltip->hide();
    connect(ui->PB_Config, &QPushButton::clicked, this, &CConfigDongleNameDialog::on_PB_Config_clicked);
    connect(ui->PB_Cancle, &QPushButton::clicked, this, &CConfigDongleNameDialog::on_PB_Cancle_clicked);
    // Every rejection, including Escape, also hides the dialog.
    connect(this, &QDialog::rejected, this, &CConfigDongleNameDialog::on_close);
}

CConfigDongleNameDialog::~CConfigDongleNameDialog()
{
    delete ui;
}

void CConfigDongleNameDialog::setName(const QString &name)
{
    ui->LE_dongleName->setText(name);
    // A proposal: the first key typed replaces it.
    ui->LE_dongleName->selectAll();
    ui->LE_dongleName->setFocus(Qt::OtherFocusReason);
}

QString CConfigDongleNameDialog::getName() const
{
    return ui->LE_dongleName->text();
}

bool CConfigDongleNameDialog::isUsableName(const QString &name)
{
    return whyUnusable(name).isEmpty();
}

// Returns the first failing check's reason, so a name with several faults reports only one.
QString CConfigDongleNameDialog::whyUnusable(const QString &name)
{
    if (name.isEmpty())
        return tr("it is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return tr("it is \".\" or \"..\"");
    // Length is counted in UTF-8 bytes, so a name of non-ASCII characters reaches MaxNameBytes
    // with fewer characters.
    if (name.toUtf8().size() > MaxNameBytes)
        return tr("it is longer than %1 bytes").arg(MaxNameBytes);
    for (const QChar c : name) {
        // A name becomes a folder name.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return tr("it holds \"/\" or \"\\\"");
        if (c.category() == QChar::Other_Control)
            return tr("it holds a control character");
        // Names are shown in titles and panes, where markup has no place.
        if (c == QLatin1Char('<') || c == QLatin1Char('>'))
            return tr("it holds \"<\" or \">\"");
        // In config.ini a name is a group's header, which brackets delimit.
        if (c == QLatin1Char('[') || c == QLatin1Char(']'))
            return tr("it holds \"[\" or \"]\"");
    }
    return QString();
}

void CConfigDongleNameDialog::on_PB_Config_clicked()
{
    // Emitted before any check, so even an empty or refused name brings the tab forward.
    emit showDongleTab(this);
    const QString name = ui->LE_dongleName->text();
    // An empty name is ignored without a message.
    if (name.isEmpty())
        return;
    // Checked before isUsableName, which also refuses long names, so that length gets its own
    // message.
    if (name.toUtf8().size() > MaxNameBytes) {
        ui->tooltip->setText(tr("a dongle name cannot be longer than %1 bytes").arg(MaxNameBytes));
        ui->tooltip->show();
        return;
    }
    if (!isUsableName(name)) {
        ui->tooltip->setText(
            tr("a dongle name cannot be \".\", \"..\" or hold \"/\", \"\\\", \"<\", \">\", \"[\", \"]\" or "
               "control characters"));
        ui->tooltip->show();
        return;
    }
    // Without a tab list, duplicate names are not checked.
    if (m_tabs) {
        for (const auto &tab : *m_tabs) {
            // A name equal to any tab's name is refused, even the name that was proposed for this
            // dongle.
            if (tab.second == name) {
                ui->tooltip->setText(tr("already exist this dongle name"));
                ui->tooltip->show();
                return;
            }
        }
    }
    ui->tooltip->hide();
    accept();
    hide();
}

void CConfigDongleNameDialog::on_PB_Cancle_clicked()
{
    reject();
    hide();
}

void CConfigDongleNameDialog::on_close()
{
    hide();
}
