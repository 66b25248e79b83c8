/*
 * Legacy advertising parameter form built on CAdvBaseWidget, using the same check, collect and
 * send order as the extended form. Its rules tie discovery mode, advertising mode, filter policy,
 * peer address and data lengths together. Both mode combos feed setDurationRange, because the
 * duration range depends on both of them. setAdvData sends the advertising and response data as a
 * frame with opcode 0x25 and one-byte block lengths.
 */
#include "cadvlegacywidget.h"
#include "ui_cadvlegacywidget.h"

#include "advformtexts.h"
#include "widgetresources.h"

using namespace AdvFormTexts;

namespace {

const char TITLE[] = "Legacy Advertising Parameters Setting Error";
const char PARAM_COMMAND[] = "Legacy Advertising Parameter Set";
const char DATA_COMMAND[] = "Legacy Advertising Data Set";
const quint8 DATA_OPCODE = 0x25;
// These texts are compared with the advertising mode combo's current text, so they must match its
// items exactly.
const char NON_CONNECTABLE[] = "Non-connectable and non-scanable mode";
const char DIRECTED_HIGH[] = "Directed high duty mode";
const char DIRECTED_LOW[] = "Directed low duty mode";
// These byte caps apply only to undirected sets; directed sets must carry no data at all.
const int MaxAdvData = 28;
const int MaxResData = 31;

bool isDirected(const QString &advMode)
{
    // Directed is decided by mode text: either the high duty or the low duty mode.
    return advMode == QLatin1String(DIRECTED_HIGH) || advMode == QLatin1String(DIRECTED_LOW);
}

} // namespace

CAdvLegacyWidget::CAdvLegacyWidget(CMsg *msg, LogManager *logger, QMap<QString, QVariant> *settings,
                                   QWidget *parent)
    : CAdvBaseWidget(msg, logger, settings, parent)
    , ui(new Ui::CAdvLegacyWidget)
{
    ui->setupUi(this);
    setSharedIcons({{ui->btnResetAdvSettings, ":/icons/reset.png"}});
    arrangePanes(ui->m_Hsplitter, ui->scrollArea);
    ui->m_AdvDataWidget->setPeriodicDataVisible(false);
    // Both combos are connected because each one changes the duration range.
    connect(ui->cmb_discmode, &QComboBox::currentTextChanged, this, &CAdvLegacyWidget::on_discoverModeTextChanged);
    connect(ui->cmb_advmode, &QComboBox::currentTextChanged, this, &CAdvLegacyWidget::on_advModeTextChanged);
    initValidators();
}

CAdvLegacyWidget::~CAdvLegacyWidget()
{
    delete ui;
}

void CAdvLegacyWidget::initValidators()
{
    // Both intervals use 20 to 10240 ms with a 0.625 step and a default of 100.
    const QString intervalTip = QStringLiteral("unit: 625us, range: 20ms to 10.24s");
    for (CValidateLineEdit *edit : {ui->le_intvmax, ui->le_intvmin}) {
        edit->setDoubleType(QStringLiteral("20"), QStringLiteral("10240"), QStringLiteral("0.625"),
                            QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("100"));
        edit->setToolTip(intervalTip);
    }
    ui->le_peeraddr->setAddrType(QStringLiteral("17"), zeroAddress(), addressPattern());
    ui->le_peeraddr->setFieldTitle(ui->label_2_1->text());
    // The duration starts with the general range until a mode change narrows it.
    setDuration(ui->le_duration, 0, 655350, generalDurationTip());
    ui->le_maxtxpower->setInt8Type(QStringLiteral("-127"), QStringLiteral("127"), QStringLiteral("1"),
                                   QStringLiteral("0"));
    ui->le_maxtxpower->setToolTip(txPowerTip());
}

void CAdvLegacyWidget::setDurationRange(const QString &advMode, const QString &discoverMode)
{
    // Directed high duty mode wins over discovery mode and uses 10 to 1280 ms; otherwise the
    // discovery mode decides.
    if (advMode == QLatin1String(DIRECTED_HIGH))
        setDuration(ui->le_duration, 10, 1280, QStringLiteral("unit:10ms, range:10ms to 1280ms"));
    else
        setDurationForMode(ui->le_duration, discoverMode, generalDurationTip());
}

void CAdvLegacyWidget::on_advModeTextChanged(QString advMode)
{
    // Each slot pairs its new text with the other combo's current text, so the range always
    // reflects both.
    setDurationRange(advMode, ui->cmb_discmode->currentText());
}

void CAdvLegacyWidget::on_discoverModeTextChanged(QString discoverMode)
{
    setDurationRange(ui->cmb_advmode->currentText(), discoverMode);
}

bool CAdvLegacyWidget::isDirectedAdv()
{
    // This goes by combo position (3 or 4) rather than by the mode text that isDirected compares.
    return ui->cmb_advmode->currentIndex() == 3 || ui->cmb_advmode->currentIndex() == 4;
}

bool CAdvLegacyWidget::checkParameters()
{
    // Every edit must accept its text before any rule runs; the first refusal stops the check.
    if (!acceptTyped({{ui->label_2_0, ui->le_duration},
                      {ui->label_2_1, ui->le_peeraddr},
                      {ui->label_3_0, ui->le_intvmin},
                      {ui->label_3_1, ui->le_intvmax},
                      {ui->label_4_1, ui->le_maxtxpower}}))
        return false;
    const QString disc = ui->cmb_discmode->currentText();
    const QString adv = ui->cmb_advmode->currentText();
    const bool directed = isDirected(adv);
    const bool policy = ui->cb_lscan->isChecked() || ui->cb_lconn->isChecked();
    const QString title = QString::fromLatin1(TITLE);
    // fail takes Latin-1 text, logs it with the title, shows the box and returns false.
    auto fail = [&](const char *text) {
        refuse(title, QString::fromLatin1(text));
        return false;
    };

    // Broadcaster mode allows only the non-connectable, non-scannable advertising mode.
    if (disc == broadcaster() && adv != QLatin1String(NON_CONNECTABLE))
        return fail("When Discovery Mode is Broadcaster mode, the Adv Mode should be Non-connectable and "
                    "non-scanable mode.");
    if (disc == generalDiscoverable()) {
        if (directed)
            return fail("When Discovery Mode is General-discoverable mode, the Adv Mode cannot be Directed mode.");
        if (policy)
            return fail("When Discovery Mode is General-discoverable mode, the cannot use Filter Policy.");
    }
    if (disc == limitedDiscoverable()) {
        if (directed)
            return fail("When Discovery Mode is Limited-discoverable mode, the Adv Mode cannot be Directed mode.");
        if (policy)
            return fail("When Discovery Mode is Limited-discoverable mode, the cannot use Filter Policy.");
        // The duration is read as hex and capped by LimitedDurationUnits only in
        // limited-discoverable mode.
        if (hexValue(ui->le_duration) > LimitedDurationUnits) {
            refuse(title, limitedDurationText());
            return false;
        }
    }
    // A filter policy is allowed only in non-discoverable mode.
    if (policy && disc != nonDiscoverable()) {
        refuse(title, filterPolicyText());
        return false;
    }
    const QByteArray advData = ui->m_AdvDataWidget->getAdvData();
    const QByteArray resData = ui->m_AdvDataWidget->getResData();
    // A directed set must be non-discoverable, have a peer address other than zero, and carry no
    // data of either kind.
    if (directed) {
        if (disc != nonDiscoverable())
            return fail("When Adv Mode is Directed mode, the Discovery Mode should be Non-discoverable mode.");
        if (ui->le_peeraddr->getValue() == zeroAddressValue())
            return fail("Legacy Advertising's Peer Address can't be zero when it's a directed advertising.");
        if (!advData.isEmpty())
            return fail("Directed Legacy Advertising cannot set Advertising Data.");
        if (!resData.isEmpty())
            return fail("Directed Legacy Advertising cannot set Scan Response Data.");
    } else {
        // An undirected set needs advertising data. For example, 28 bytes pass and 29 are refused;
        // response data may be empty but not over 31 bytes.
        if (advData.isEmpty())
            return fail("Legacy Advertising should set Advertising Data.");
        if (advData.size() > MaxAdvData)
            return fail("Legacy Advertising Advertising Data length should less than 28 bytes.");
        if (resData.size() > MaxResData)
            return fail("Legacy Advertising Response Data length should less than 31 bytes.");
    }
    // The hex values are compared; equal intervals pass.
    if (hexValue(ui->le_intvmax) < hexValue(ui->le_intvmin))
        return fail("Legacy Advertising's Max Adv Interval should greater than Min Adv Interval.");
    if (!ui->cb_lchannal37->isChecked() && !ui->cb_lchannal38->isChecked() && !ui->cb_lchannal39->isChecked())
        return fail("Legacy Advertising's should choose at least one Channel Map.");
    return true;
}

bool CAdvLegacyWidget::collectParameters(QByteArray advIndex)
{
    // Legacy intervals take 2 bytes, where the extended ones take 4. The peer address takes 6 and
    // the duration 2.
    if (!collectHex(ui->le_intvmax, QStringLiteral("intvMax"), 2) || !collectHex(ui->le_intvmin, QStringLiteral("intvMin"), 2)
        || !collectHex(ui->le_peeraddr, QStringLiteral("peerAddr"), 6)
        || !collectHex(ui->le_duration, QStringLiteral("duration"), 2))
        return false;
    // Combo positions are sent as the values, so their item order is part of the message.
    collectNumber(QStringLiteral("advMode"), quint64(ui->cmb_advmode->currentIndex()), 1);
    collectNumber(QStringLiteral("discMode"), quint64(ui->cmb_discmode->currentIndex()), 1);
    collectNumber(QStringLiteral("addrType"), quint64(ui->cmb_addrtype->currentIndex()), 1);
    collectNumber(QStringLiteral("ownType"), quint64(ui->cmb_owntype->currentIndex()), 1);
    collectNumber(QStringLiteral("scanReqInd"), quint64(ui->cmb_sacanreq->currentIndex()), 1);
    // Tx power is collected after the combos. If it is empty, the entries already inserted stay in
    // m_paramMap.
    if (!collectHex(ui->le_maxtxpower, QStringLiteral("maxTxPower"), 1))
        return false;
    m_paramMap.insert(QStringLiteral("advIndex"), advIndex);
    collectNumber(QStringLiteral("chanMap"),
                  channelBits(ui->cb_lchannal37, ui->cb_lchannal38, ui->cb_lchannal39), 1);
    // Scan filtering is bit 0 and connection filtering is bit 1.
    collectNumber(QStringLiteral("filterPolicy"), checkedBits({{ui->cb_lscan, 1}, {ui->cb_lconn, 2}}), 1);
    return true;
}

bool CAdvLegacyWidget::setAdvParameter(QByteArray advIndex, const PageWire::Answer &answer)
{
    // Nothing is collected or sent unless every rule passes.
    if (!checkParameters())
        return false;
    return sendParameters(collectParameters(advIndex), QString::fromLatin1(PARAM_COMMAND),
                          QStringLiteral("There is empty input in legacy advertising parameter."), answer);
}

bool CAdvLegacyWidget::setAdvData(QByteArray advIndex, const PageWire::Answer &answer)
{
    // One-byte lengths cap each block at 255 bytes in sendDataFrame, on top of the 28 and 31
    // limits in checkParameters.
    return sendDataFrame(ui->m_AdvDataWidget, false, QString::fromLatin1(DATA_COMMAND), DATA_OPCODE, advIndex, 1,
                         answer);
}

void CAdvLegacyWidget::on_btnResetAdvSettings_clicked()
{
    ui->cmb_advmode->setCurrentIndex(0);
    ui->cmb_addrtype->setCurrentIndex(0);
    // Advertising mode goes to position 0 and discovery mode to position 1, which triggers
    // setDurationRange if the text changes.
    ui->cmb_discmode->setCurrentIndex(1);
    ui->cmb_owntype->setCurrentIndex(0);
    ui->cmb_sacanreq->setCurrentIndex(0);
    ui->le_duration->setText(QStringLiteral("0"));
    // This forces the general duration range no matter what the mode changes above applied.
    setDuration(ui->le_duration, 0, 655350, generalDurationTip());
    ui->le_peeraddr->setText(zeroAddress());
    ui->le_intvmax->setText(QStringLiteral("100"));
    ui->le_intvmin->setText(QStringLiteral("100"));
    // All three channels end up checked and both filter boxes cleared, which satisfies the channel
    // and policy rules.
    for (QCheckBox *box : {ui->cb_lchannal37, ui->cb_lchannal38, ui->cb_lchannal39})
        box->setChecked(true);
    ui->cb_lconn->setChecked(false);
    ui->cb_lscan->setChecked(false);
    ui->le_maxtxpower->setText(QStringLiteral("0"));
}
