/*
 * Edits the parameters and data of one periodic advertising set and sends them to the dongle.
 * checkParameters first lets each edit refuse its own input, then applies the cross-field rules
 * and shows the first broken one in a refusal titled TITLE. collectParameters turns the fields
 * into named values of fixed byte widths. setAdvParameter runs the check, then the collection,
 * then sendParameters. setAdvData sends the embedded data widget's frame without running the
 * check.
 */
#include "cadvperiodicwidget.h"
#include "ui_cadvperiodicwidget.h"

#include "advformtexts.h"
#include "widgetresources.h"

using namespace AdvFormTexts;

namespace {

const char TITLE[] = "Periodic Advertising Parameters Setting Error";
const char PARAM_COMMAND[] = "Periodic Advertising Parameter Set";
const char DATA_COMMAND[] = "Periodic Advertising Data Set";
// Given to sendDataFrame with DATA_COMMAND in setAdvData.
const quint8 DATA_OPCODE = 0x33;

// Event property bits.
constexpr quint64 Directed = 0x0004;
// Each constant is a distinct single bit, so any set of checked boxes gives a distinct value;
// Directed with TxPower gives 0x0044.
constexpr quint64 TxPower = 0x0040;
constexpr quint64 PeriodicTxPower = 0x0080;

} // namespace

CAdvPeriodicWidget::CAdvPeriodicWidget(CMsg *msg, LogManager *logger, QMap<QString, QVariant> *settings,
                                       QWidget *parent)
    : CAdvBaseWidget(msg, logger, settings, parent)
    , ui(new Ui::CAdvPeriodicWidget)
{
    // Must run first: every later line reaches widgets that setupUi creates.
    ui->setupUi(this);
    setSharedIcons({{ui->btnResetAdvSettings, ":/icons/reset.png"}});
    arrangePanes(ui->m_Hsplitter, ui->scrollArea);
    // Choosing a discovery mode changes the duration edit's limits and tooltip through
    // setDurationForMode.
    connect(ui->cmb_pdiscmode, &QComboBox::currentTextChanged, this,
            &CAdvPeriodicWidget::on_pdiscoverModeTextChanged);
    initValidators();
}

CAdvPeriodicWidget::~CAdvPeriodicWidget()
{
    delete ui;
}

void CAdvPeriodicWidget::initValidators()
{
    initExtendedEdits({ui->le_pprimmax, ui->le_pprimmin, ui->le_ppeeraddr, ui->le_pduration, ui->le_pmaxtxpower,
                       ui->le_pmaxadvevt, ui->le_psecmaxskip, ui->le_psecsid},
                      QStringLiteral("200"), QStringLiteral("range 0 to 255"), QStringLiteral("range 0 to 15"));
    ui->le_ppeeraddr->setFieldTitle(ui->label_3_1->text());
    // The two periodic intervals are typed in milliseconds in steps of 1.25; 81918.75 / 1.25 =
    // 65535 and 7.5 / 1.25 = 6, so the top value still fits the 2-byte width used in
    // collectParameters.
    for (CValidateLineEdit *edit : {ui->le_ppermax, ui->le_ppermin}) {
        edit->setDoubleType(QStringLiteral("7.5"), QStringLiteral("81918.75"), QStringLiteral("1.25"),
                            QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("200"));
        edit->setToolTip(QStringLiteral("unit: 1.25ms, range: 7.5ms to 81918.75ms"));
    }
}

void CAdvPeriodicWidget::on_pdiscoverModeTextChanged(QString pdiscoverMode)
{
    setDurationForMode(ui->le_pduration, pdiscoverMode, generalDurationTip());
}

bool CAdvPeriodicWidget::checkParameters()
{
    // Each edit is checked against its label, and the first refusal ends the check. Because of the
    // short-circuit, the periodic data is only checked once every edit has passed.
    if (!acceptTyped({{ui->label_3_0, ui->le_pduration},
                      {ui->label_3_1, ui->le_ppeeraddr},
                      {ui->label_4_0, ui->le_psecmaxskip},
                      {ui->label_4_1, ui->le_psecsid},
                      {ui->label_5_0, ui->le_pprimmin},
                      {ui->label_5_1, ui->le_pprimmax},
                      {ui->label_6_0, ui->le_pmaxtxpower},
                      {ui->label_6_1, ui->le_pmaxadvevt},
                      {ui->label_7_0, ui->le_ppermin},
                      {ui->label_7_1, ui->le_ppermax}})
        || !ui->m_AdvDataWidget->acceptTypedPeriodicData())
        return false;
    const QString mode = ui->cmb_pdiscmode->currentText();
    const bool directed = ui->cb_pdriected->isChecked();
    const QString title = QString::fromLatin1(TITLE);
    // Shows the refusal and returns false, so each rule below is one return statement.
    auto fail = [&](const QString &text) {
        refuse(title, text);
        return false;
    };

    // Rules run in order and only the first broken one is shown. Directed in general or limited
    // mode is caught here with its own text, so the rule after it only fires for the remaining
    // modes other than non-discoverable.
    if (mode == generalDiscoverable() && directed)
        return fail(QStringLiteral("When Discovery Mode is General-discoverable mode, the Periodic Advertiding cannot "
                                   "be Directed."));
    if (mode == limitedDiscoverable() && directed)
        return fail(QStringLiteral("When Discovery Mode is Limited-discoverable mode, the Periodic Advertiding cannot "
                                   "be Directed."));
    // The duration is compared as a hex value in the edit's units, not in milliseconds.
    if (mode == limitedDiscoverable() && hexValue(ui->le_pduration) > LimitedDurationUnits)
        return fail(limitedDurationText());
    if (directed && mode != nonDiscoverable())
        return fail(QStringLiteral("When Periodic Advertising is Directed, the Discovery Mode should be "
                                   "Non-discoverable mode."));
    if (ui->m_AdvDataWidget->getAdvData().isEmpty())
        return fail(QStringLiteral("Periodic Advertising should set Advertising Data."));
    // Equal minimum and maximum pass; only a maximum below the minimum is refused.
    if (hexValue(ui->le_pprimmax) < hexValue(ui->le_pprimmin))
        return fail(QStringLiteral("Periodic Advertising's Max Adv Interval should greater than Min Adv Interval."));
    // channelBits is 0 only when no channel box is checked.
    if (channelBits(ui->cb_pchannal37, ui->cb_pchannal38, ui->cb_pchannal39) == 0)
        return fail(QStringLiteral("Periodic Advertising's should choose at least one Channel Map."));
    if (ui->m_AdvDataWidget->getPeriodicData().isEmpty())
        return fail(QStringLiteral("Periodic Advertising should set PAdv Data."));
    // A zero peer address is allowed while the set is not directed.
    if (directed && ui->le_ppeeraddr->getValue() == zeroAddressValue())
        return fail(QStringLiteral("Periodic Advertising's Peer Address can't be zero when it's a directed "
                                   "advertising."));
    return true;
}

bool CAdvPeriodicWidget::collectParameters(QByteArray advIndex)
{
    // Each value is named and given a byte width. The chain stops at the first edit collectHex
    // refuses, and setAdvParameter turns that false into its empty-input message.
    if (!collectHex(ui->le_pprimmax, QStringLiteral("pprimIntvMax"), 4)
        || !collectHex(ui->le_pprimmin, QStringLiteral("pprimIntvMin"), 4)
        || !collectHex(ui->le_ppeeraddr, QStringLiteral("ppeerAddr"), 6)
        || !collectHex(ui->le_pduration, QStringLiteral("pduration"), 2)
        || !collectHex(ui->le_pmaxtxpower, QStringLiteral("pmaxTxPower"), 1)
        || !collectHex(ui->le_pmaxadvevt, QStringLiteral("pmaxAdvEvt"), 1)
        || !collectHex(ui->le_psecmaxskip, QStringLiteral("psecMaxSkip"), 1)
        || !collectHex(ui->le_psecsid, QStringLiteral("psecSid"), 1))
        return false;
    m_paramMap.insert(QStringLiteral("padvIndex"), advIndex);
    if (!collectHex(ui->le_ppermax, QStringLiteral("pperIntvMax"), 2)
        || !collectHex(ui->le_ppermin, QStringLiteral("pperIntvMin"), 2))
        return false;
    // Combo indices map to wire values: the secondary PHY is index + 1 (0, 1, 2 give 1, 2, 3), and
    // the primary PHY is index * 2 + 1 (0 gives 1, 1 gives 3).
    collectNumber(QStringLiteral("psecPhy"), quint64(ui->cmb_psecphy->currentIndex() + 1), 1);
    collectNumber(QStringLiteral("paddrType"), quint64(ui->cmb_paddrtype->currentIndex()), 1);
    collectNumber(QStringLiteral("pprimPhy"), quint64(ui->cmb_pprimphy->currentIndex() * 2 + 1), 1);
    collectNumber(QStringLiteral("pdiscMode"), quint64(ui->cmb_pdiscmode->currentIndex()), 1);
    collectNumber(QStringLiteral("pownType"), quint64(ui->cmb_powntype->currentIndex()), 1);
    collectNumber(QStringLiteral("pchanMap"), channelBits(ui->cb_pchannal37, ui->cb_pchannal38, ui->cb_pchannal39), 1);
    // The policy is always sent as 0; no widget sets it.
    collectNumber(QStringLiteral("ppolicy"), 0, 1);
    // Only the three checked flags can appear, so the value never exceeds 0x0084 and fits the 2
    // bytes.
    collectNumber(QStringLiteral("pproperties"),
                  checkedBits({{ui->cb_pdriected, Directed}, {ui->cb_ptxpower, TxPower}, {ui->cb_ppertxpwr, PeriodicTxPower}}),
                  2);
    return true;
}

bool CAdvPeriodicWidget::setAdvParameter(QByteArray advIndex, const PageWire::Answer &answer)
{
    // Checking before collecting means nothing is sent while any rule is broken.
    if (!checkParameters())
        return false;
    return sendParameters(collectParameters(advIndex), QString::fromLatin1(PARAM_COMMAND),
                          QStringLiteral("There is empty input in periodic advertising parameter."), answer);
}

bool CAdvPeriodicWidget::setAdvData(QByteArray advIndex, const PageWire::Answer &answer)
{
    return sendDataFrame(ui->m_AdvDataWidget, true, QString::fromLatin1(DATA_COMMAND), DATA_OPCODE, advIndex, 2,
                         answer);
}

void CAdvPeriodicWidget::on_btnResetAdvSettings_clicked()
{
    ui->cmb_paddrtype->setCurrentIndex(0);
    // If index 1 is a new choice, this fires currentTextChanged and setDurationForMode first. The
    // explicit setDuration below runs after it and sets the final limits: 655350 ms in 10 ms units
    // is 65535.
    ui->cmb_pdiscmode->setCurrentIndex(1);
    ui->cmb_powntype->setCurrentIndex(0);
    ui->cmb_pprimphy->setCurrentIndex(0);
    ui->cmb_psecphy->setCurrentIndex(0);
    ui->le_pduration->setText(QStringLiteral("0"));
    setDuration(ui->le_pduration, 0, 655350, QStringLiteral("unit: 10ms, range: 0ms to 655350ms"));
    ui->le_pmaxadvevt->setText(QStringLiteral("0"));
    ui->le_pmaxtxpower->setText(QStringLiteral("0"));
    // The zero peer address passes checkParameters because Directed is unchecked below.
    ui->le_ppeeraddr->setText(zeroAddress());
    for (CValidateLineEdit *edit : {ui->le_ppermax, ui->le_ppermin, ui->le_pprimmax, ui->le_pprimmin})
        edit->setText(QStringLiteral("200"));
    ui->le_psecmaxskip->setText(QStringLiteral("0"));
    ui->le_psecsid->setText(QStringLiteral("0"));
    // All three channels are checked, so the channel-map rule passes after a reset.
    for (QCheckBox *box : {ui->cb_pchannal37, ui->cb_pchannal38, ui->cb_pchannal39})
        box->setChecked(true);
    for (QCheckBox *box : {ui->cb_pdriected, ui->cb_ppertxpwr, ui->cb_ptxpower})
        box->setChecked(false);
}
