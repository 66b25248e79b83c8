/*
 * Shows the GET_INFO group's forms in a dialog and fills them from the link's answers. The
 * constructor subscribes to the link's GAP frames at dialog rank and registers one result handler
 * per query opcode. initForms then builds one form widget per group description and keys it by
 * name. Each received frame goes to the handler set, and a matching result is written into the
 * form whose name the uplink carries.
 */
#include "getinfodlg.h"
#include "ui_getinfodlg.h"

#include "ccommand.h"
#include "ccommanduiwidget.h"
#include "cmsg.h"
#include "cutil.h"
#include "logger.h"
#include "logmanager.h"

namespace {
const char kFather[] = "GET_INFO";
// Query opcodes of layer 01; each answers with a status (BB, the form's own) and a result (DD, opcode + 1).
const int kQueries[] = {0x6F, 0x47, 0x73, 0x75, 0x77, 0x79, 0x7B, 0x7D};
} // namespace

GetInfoDlg::GetInfoDlg(CMsg *link, LogManager *logger, QWidget *parent)
    : CFlatDialog(QStringLiteral("Get Info"), parent, 0, 0, false)
    , m_handlers(this, m_wire)
    , ui(new Ui::GetInfoDlg)
    , m_formTimer(link)
    , m_link(link)
    , m_logger(logger)
    , m_wire(link, logger, staticMetaObject.className())
{
    ui->setupUi(m_content);
    m_diagram.hide();
    if (m_link)
        m_link->router().subscribe(UplinkRouter::Rank::Dialog, &CMsg::sig_rcvGapMsg, this,
                                   &GetInfoDlg::onRcvMsg);
    // The answers carry no status of their own: parsed and logged is all.
    for (const int opcode : kQueries) {
        // The result key is opcode + 1 in two lowercase hex digits: 0x6F gives "DD@01@70" and 0x47
        // gives "DD@01@48".
        m_handlers.add(QStringLiteral("DD@01@%1").arg(opcode + 1, 2, 16, QLatin1Char('0')),
                       UPLINK_HANDLER(GetInfoDlg::getLocalDeviceInformationProc),
                       PageWire::Form().noStatus().line(165));
    }
}

GetInfoDlg::~GetInfoDlg()
{
    delete ui;
}

void GetInfoDlg::initForms()
{
    bool first = true;
    for (const CCommandUiWidget::GroupForm &description :
         CCommandUiWidget::groupForms(QLatin1String(kFather), m_logger)) {
        auto *form = new CCommandUiWidget(m_link, m_logger, &m_diagram, description.name, &m_formTimer, false, 0,
                                          first, this);
        if (form->layout())
            form->layout()->setContentsMargins(0, first ? 15 : 0, 0, 15);
        form->initUi(description.fields);
        form->setSender([this](const QString &name, const PageWire::Values &values,
                               const PageWire::Values &overrides) { return m_wire.send(name, values, overrides); });
        ui->vBoxLayout_content->addWidget(form);
        // A later description with the same name replaces the earlier entry here, though both
        // widgets stay in the layout.
        m_forms.insert(description.name, form);
        first = false;
    }
}

void GetInfoDlg::onRcvMsg(QByteArray frame)
{
    m_handlers.dispatch(frame);
}

void GetInfoDlg::getLocalDeviceInformationProc(const PageWire::Uplink &uplink)
{
    // A result whose name matches no form is reported as an internal error instead of being
    // dropped.
    CCommandUiWidget *form = m_forms.value(uplink.name());
    if (!form) {
        m_wire.internalError(165, __func__);
        return;
    }
    form->setFieldValueInGlayout(uplink.fields());
}
