/*
 * A collapsible form for one downlink command, built from the fields the configuration catalogue
 * lists under the command's name. initUi lays the fields out as label-then-editor pairs, with
 * editors and half tables two to a row and full tables one to a row. collectFieldValues and
 * setFieldValueInGlayout later find each field again by matching a label's text to a catalogue
 * title. The command button validates, collects and sends the values while holding the button
 * until answers come. An Update Connection Parameters request that leaves also puts the diagram in
 * state 1 and starts the timer, whose timeout moves the diagram on.
 */
#include "ccommanduiwidget.h"
#include "plaintext.h"
#include "ui_ccommanduiwidget.h"

#include "buttonhold.h"
#include "ccfgfileparse.h"
#include "ccommand.h"
#include "cflatmessage.h"
#include "cstyledcombobox.h"
#include "cutil.h"
#include "cvalidatelineedit.h"
#include "cvalidatetextedit.h"
#include "diagramwidget.h"
#include "heardtimer.h"
#include "inputrefusal.h"
#include "logger.h"
#include "logmanager.h"
#include "rangefields.h"
#include "tflatscrollarea.h"
#include "uplinkmsghalftablemodel.h"
#include "uplinkmsgtablemodel.h"
#include "widgetresources.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTableView>

namespace {
// Compared with the command name to pick out the one request whose values are checked against each
// other and which starts the renegotiation timer.
const char kUpdateConnParamsName[] = "Update Connection Parameters Request";
const char kLineEditType[] = "lineEdit";
const char kEnumType[] = "enum";
// Catalogue field types: "lineEdit", "enum" and "enum_mask" become editors with labels, and the
// two "read" types become mask tables filling a whole row or half a row.
const char kEnumMaskType[] = "enum_mask";
const char kFullTableType[] = "enum_mask_read";
const char kHalfTableType[] = "enum_mask_read_half";
const char kCollapseIcon[] = ":/icons/GapCollapse.png";
const char kExpandIcon[] = ":/icons/GapExpand.png";
// A lineEdit field whose maxLength is above this gets a multi-line byte editor instead of a line
// edit.
const int kLongFieldLimit = 50;
// How long the diagram stays in state 1 after a sent request before on_timeout may move it to
// state 2.
const int kRenegotiationTimeoutMs = 5000;

// Pairs each element's description with whether any of its value's bits are in mask, in element
// order: elements 1, 2 and 4 with mask 5 give true, false, true, and mask 0 gives all false.
QVector<QPair<QString, bool>> maskItems(const UiFieldInfo &field, quint64 mask)
{
    QVector<QPair<QString, bool>> items;
    for (const UiElemInfo &elem : field.elemList)
        items.append({elem.valueDesc, (mask & elem.value) != 0});
    return items;
}

}

CCommandUiWidget::CCommandUiWidget(CMsg *msg, LogManager *log, DiagramWidget *diagram, QString cmdName,
                                   HeardTimer *timer, bool editable, quint8 condix, bool expanded,
                                   QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CCommandUiWidget)
    , m_expanded(expanded)
    , m_editable(editable)
    , m_cmdName(std::move(cmdName))
    , m_condix(condix)
    , m_timer(timer)
    , m_diagram(diagram)
    , m_msg(msg)
    , m_log(log)
{
    initWidgetResources();
    ui->setupUi(this);
    PlainText::show(ui->commandLabel, m_cmdName);
    // A writable form sends what it shows; a read-only one sends only condix and shows the answer.
    ui->btn_command->setText(m_editable ? QStringLiteral("Update") : QStringLiteral("Get"));
    ui->toolButton->setText(QString());
    if (m_timer)
        connect(m_timer, &HeardTimer::timeout, this, &CCommandUiWidget::on_timeout);
    connect(ui->widgetSig, &SigWidget::SigWidgetPressed, this, &CCommandUiWidget::onWidgetPressed);

    // The frame's visibility and the expand button's icon and tip must agree;
    // on_toolButton_clicked keeps them together.
    ui->frame->setVisible(m_expanded);
    showExpandButton();
}

void CCommandUiWidget::showExpandButton()
{
    ui->toolButton->setIcon(sharedIcon(QLatin1String(m_expanded ? kCollapseIcon : kExpandIcon)));
    // The icon alone does not say what it does.
    ui->toolButton->setToolTip(m_expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
}

CCommandUiWidget::~CCommandUiWidget()
{
    delete ui;
}

QString CCommandUiWidget::getCmdName() const
{
    return m_cmdName;
}

// Sorts fields by type into the three groups initUi lays out in turn; a field of any other type is
// dropped and gets no widget.
void CCommandUiWidget::splitFields(const QVector<UiFieldInfo> &fields, QVector<UiFieldInfo> *editors,
                                   QVector<UiFieldInfo> *halfTables, QVector<UiFieldInfo> *fullTables) const
{
    for (const UiFieldInfo &field : fields) {
        if (field.type == QLatin1String(kLineEditType) || field.type == QLatin1String(kEnumType)
            || field.type == QLatin1String(kEnumMaskType))
            editors->append(field);
        else if (field.type == QLatin1String(kHalfTableType))
            halfTables->append(field);
        else if (field.type == QLatin1String(kFullTableType))
            fullTables->append(field);
    }
}

void CCommandUiWidget::initUi(QVector<UiFieldInfo> fields)
{
    QVector<UiFieldInfo> editors;
    QVector<UiFieldInfo> halfTables;
    QVector<UiFieldInfo> fullTables;
    splitFields(fields, &editors, &halfTables, &fullTables);

    // Editors go two to a row: five editors give rows of two, two and one, and the last row gets
    // the two filler widgets.
    for (int i = 0; i < editors.size(); i += 2) {
        auto *row = new QHBoxLayout;
        createFieldWidget(editors.at(i), row);
        if (i + 1 < editors.size()) {
            createFieldWidget(editors.at(i + 1), row);
        } else {
            // Two empty halves keep a lone field at the width of half a row.
            row->addWidget(new QWidget(this), 1);
            row->addWidget(new QWidget(this), 1);
        }
        ui->VLayout->addLayout(row);
    }

    // A half table adds only itself, not a label, so one empty widget at stretch 1 gives a lone
    // table half the row.
    for (int i = 0; i < halfTables.size(); i += 2) {
        auto *row = new QHBoxLayout;
        createFieldWidget(halfTables.at(i), row);
        if (i + 1 < halfTables.size())
            createFieldWidget(halfTables.at(i + 1), row);
        else
            row->addWidget(new QWidget(this), 1);
        ui->VLayout->addLayout(row);
    }

    // Full tables come last in the layout, each in a row of its own.
    for (const UiFieldInfo &field : qAsConst(fullTables)) {
        auto *row = new QHBoxLayout;
        createFieldWidget(field, row);
        ui->VLayout->addLayout(row);
    }
}

// Adds a label and then an editor for each editor type, or a table view alone for a mask table.
// collectFieldValues, acceptTypedValues and setFieldValueInGlayout rely on this label-then-editor
// order. A field of any other type adds nothing.
void CCommandUiWidget::createFieldWidget(const UiFieldInfo &field, QBoxLayout *row)
{
    if (field.type == QLatin1String(kLineEditType)) {
        row->addWidget(PlainText::label(field.title, this), 1);
        // toInt gives 0 for a maxLength that is not a number, so such a field gets a line edit.
        if (field.maxLength.toInt() > kLongFieldLimit) {
            auto *text = new CValidateTextEdit(this);
            // A long field's maxLength counts its bytes.
            text->setMaxBytes(field.maxLength.toInt());
            text->setFieldTitle(field.title);
            text->setEnabled(m_editable);
            text->setContentsMargins(0, 0, 60, 0);
            row->addWidget(text, 1);
            return;
        }
        auto *edit = new CValidateLineEdit(this);
        edit->setFieldTitle(field.title);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        edit->setEnabled(m_editable);
        edit->setStyleSheet(QStringLiteral("CValidateLineEdit{border: 1px solid #e4e4e4;background-color: #fff;"
                                           "min-height: 20px;}CValidateLineEdit:hover{border-color: #189ede;}"));
        edit->setContentsMargins(0, 0, 30, 0);
        const QString &subType = field.subType;
        // The subtype decides which validation the line edit gets; an unknown subtype leaves it
        // with none of these set.
        if (subType == QLatin1String("int"))
            edit->setIntType(field.min, field.max, field.length, field.defaultValue);
        else if (subType == QLatin1String("int8"))
            edit->setInt8Type(field.min, field.max, field.length, field.defaultValue);
        else if (subType == QLatin1String("hex"))
            edit->setHexType(field.maxLength, field.min, field.max, field.defaultValue,
                             QStringLiteral("0x[0-9a-fA-F]*"));
        else if (subType == QLatin1String("addr"))
            edit->setAddrType(field.maxLength, field.defaultValue, QStringLiteral("[0-9a-fA-F:]*"));
        else if (subType == QLatin1String("double"))
            edit->setDoubleType(field.min, field.max, field.singleStep, field.precision, field.maxLength,
                                field.defaultValue);
        else if (subType == QLatin1String("int16double"))
            edit->setInt16DoubleType(field.min, field.max, field.singleStep, field.precision, field.length,
                                     field.defaultValue);
        row->addWidget(edit, 1);
    } else if (field.type == QLatin1String(kEnumType)) {
        row->addWidget(PlainText::label(field.title, this), 1);
        auto *combo = new CStyledComboBox(this);
        combo->setEnabled(m_editable);
        if (!m_editable)
            combo->setStyleSheet(QStringLiteral(
                "CStyledComboBox{background-color:white;border: 1px solid #e4e4e4;min-height: 20px;}"));
        for (const UiElemInfo &elem : field.elemList)
            combo->addItem(elem.valueDesc);
        // The default of an editable form is a position; a read-only box shows nothing until answered.
        combo->setCurrentIndex(m_editable ? field.defaultValue.toInt() : 255);
        row->addWidget(combo, 1);
    } else if (field.type == QLatin1String(kEnumMaskType)) {
        row->addWidget(PlainText::label(field.title, this), 1);
        auto *boxes = new QHBoxLayout;
        // The default is a bit mask: a box starts checked when any of its element's bits are in
        // it.
        const quint64 defaults = field.defaultValue.toULongLong();
        for (const UiElemInfo &elem : field.elemList) {
            auto *box = new QCheckBox(elem.valueDesc, this);
            // Made checkable first because setChecked does nothing on a button that cannot be
            // checked.
            box->setCheckable(true);
            box->setChecked((defaults & elem.value) != 0);
            box->setCheckable(m_editable);
            boxes->addWidget(box);
        }
        // The boxes sit in a nested layout rather than a widget, which collectFieldValues
        // recognises through editorItem->layout().
        row->addLayout(boxes, 1);
    } else if (field.type == QLatin1String(kFullTableType) || field.type == QLatin1String(kHalfTableType)) {
        const bool full = field.type == QLatin1String(kFullTableType);
        auto *view = new TFlatScrollArea<QTableView>(this);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Every entry starts unset; setFieldValueInGlayout fills in the answered mask.
        const QVector<QPair<QString, bool>> items = maskItems(field, 0);
        if (full) {
            auto *model = new uplinkMsgTableModel(field.title, this);
            model->setItems(items);
            view->setModel(model);
            // In the four-column full table, even columns get 250 px and odd ones 150 px.
            for (int c = 0; c < 4; ++c)
                view->setColumnWidth(c, (c % 2 == 0) ? 250 : 150);
        } else {
            auto *model = new uplinkMsgHalfTableModel(field.title, this);
            model->setItems(items);
            view->setModel(model);
            view->setColumnWidth(0, 250);
            view->setColumnWidth(1, 150);
        }
        view->setFixedHeight(150);
        view->horizontalHeader()->setStretchLastSection(true);
        view->setShowGrid(false);
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        view->setStyleSheet(QStringLiteral("QTableView{border: 0px solid white}"));
        if (full) {
            // Heights are set for rows 0 to items.size()/2: seven items set rows 0 to 3.
            for (int r = 0; r <= items.size() / 2; ++r)
                view->setRowHeight(r, 25);
        } else {
            for (int r = 0; r < items.size(); ++r)
                view->setRowHeight(r, 30);
        }
        row->addWidget(view, 1);
    }
}

// findNameToUiElement returns nonzero on failure; that failure is logged, and callers then leave
// the form unchanged.
bool CCommandUiWidget::findComponent(UiComponentFields *component) const
{
    if (CUtil::findNameToUiElement(CCfgFileParse::instance()->m_downlinkNameToUiVec, m_cmdName, component) != 0) {
        if (m_log)
            m_log->log(QStringLiteral("find element from m_downlinkNameToUiVec failed."), LogLevel::Debug);
        return false;
    }
    return true;
}

// Walks each layout row in label-editor pairs, skipping rows that start with a table, and takes
// each label's value from the catalogue field whose title matches. The result is keyed by field
// key, and it is empty when the command is not in the catalogue.
QMap<QString, QVariant> CCommandUiWidget::collectFieldValues()
{
    QMap<QString, QVariant> values;
    UiComponentFields component;
    if (!findComponent(&component))
        return values;

    for (int r = 0; r < ui->VLayout->count(); ++r) {
        QLayout *row = ui->VLayout->itemAt(r)->layout();
        if (!row || row->count() == 0)
            continue;
        if (qobject_cast<QTableView *>(row->itemAt(0)->widget()))
            continue;
        // Pairs start at even positions; in a row whose second half holds filler widgets, the pair
        // fails the label test and adds nothing.
        for (int i = 0; i + 1 < row->count(); i += 2) {
            auto *label = qobject_cast<QLabel *>(row->itemAt(i)->widget());
            if (!label)
                continue;
            QLayoutItem *editorItem = row->itemAt(i + 1);
            QWidget *editor = editorItem->widget();
            for (const UiFieldInfo &field : qAsConst(component.fields)) {
                if (field.title != label->text())
                    continue;
                if (QLayout *boxes = editorItem->layout()) {
                    uint mask = 0;
                    // Bits come from box positions in the row: ticking the first and third boxes
                    // gives mask 5.
                    for (int n = 0; n < boxes->count(); ++n) {
                        auto *box = qobject_cast<QCheckBox *>(boxes->itemAt(n)->widget());
                        if (box && box->isChecked())
                            mask |= 1u << n;
                    }
                    values.insert(field.key, mask);
                } else if (auto *line = qobject_cast<CValidateLineEdit *>(editor)) {
                    // getValue decides the form of a line field's value; checkConnectionParameters
                    // reads its entries as hexadecimal text.
                    values.insert(field.key, line->getValue());
                } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
                    // valueDescMap is ordered by value, so the last match is the highest value.
                    bool found = false;
                    quint64 value = 0;
                    for (auto it = field.valueDescMap.cbegin(); it != field.valueDescMap.cend(); ++it) {
                        if (it.value() == combo->currentText()) {
                            value = it.key();
                            found = true;
                        }
                    }
                    // The command sender reads text as hexadecimal.
                    if (found)
                        values.insert(field.key, QString::number(value, 16));
                } else if (auto *text = qobject_cast<CValidateTextEdit *>(editor)) {
                    // A long text field is sent as its bytes.
                    values.insert(field.key, text->getByteArray());
                }
            }
        }
    }
    return values;
}

// Asks InputRefusal about every widget that follows a label, stepping by one position rather than
// by pairs, and stops at the first refusal before collecting anything. Only then are the ranges
// across line fields checked.
bool CCommandUiWidget::acceptTypedValues()
{
    for (int r = 0; r < ui->VLayout->count(); ++r) {
        QLayout *row = ui->VLayout->itemAt(r)->layout();
        for (int i = 0; row && i + 1 < row->count(); ++i) {
            auto *label = qobject_cast<QLabel *>(row->itemAt(i)->widget());
            if (label && !InputRefusal::acceptTyped(row->itemAt(i + 1)->widget(), label->text()))
                return false;
        }
    }
    return acceptRanges();
}

bool CCommandUiWidget::acceptRanges()
{
    // The lookup fails only with a broken description; collecting says so.
    UiComponentFields component;
    if (CUtil::findNameToUiElement(CCfgFileParse::instance()->m_downlinkNameToUiVec, m_cmdName, &component) != 0)
        return true;
    // Only line edits take part, keyed by field key with the label text that names them.
    RangeFields::TypedFields typed;
    for (int r = 0; r < ui->VLayout->count(); ++r) {
        QLayout *row = ui->VLayout->itemAt(r)->layout();
        for (int i = 0; row && i + 1 < row->count(); ++i) {
            auto *label = qobject_cast<QLabel *>(row->itemAt(i)->widget());
            auto *line = qobject_cast<CValidateLineEdit *>(row->itemAt(i + 1)->widget());
            if (!label || !line)
                continue;
            for (const UiFieldInfo &field : qAsConst(component.fields)) {
                if (field.title == label->text())
                    typed.insert(field.key, {label->text(), line});
            }
        }
    }
    return RangeFields::acceptTyped(typed);
}

// Reads the three values as hexadecimal text, where a missing or unparsable entry counts as 0, and
// scales them as timeout × 10 ms and interval × 1.25 ms. With timeout 0x64 (1000 ms), interval
// 0x28 (50 ms) and latency 0: 1 × 50 × 2 = 100 < 1000, so the check passes. Latency 9 gives 1000,
// which is not less, so the user is told and the send is stopped. A missing timeout always fails.
bool CCommandUiWidget::checkConnectionParameters(const QMap<QString, QVariant> &values)
{
    const quint64 supTimeout = values.value(QStringLiteral("sup_timeout")).toString().toULongLong(nullptr, 16);
    const quint64 latency = values.value(QStringLiteral("slave_latency")).toString().toULongLong(nullptr, 16);
    const quint64 intervalMax = values.value(QStringLiteral("interval_max")).toString().toULongLong(nullptr, 16);
    const double timeoutMs = double(supTimeout) * 10.0;
    const double intervalMaxMs = double(intervalMax) * 1.25;
    if ((1.0 + double(latency)) * intervalMaxMs * 2.0 < timeoutMs)
        return true;

    CFlatMessage::information(this, QStringLiteral("Update Connection Parameters Request Error"),
                              QStringLiteral("Supervision Timeout should greater than (1+Latency)*Interval Maximum*2."));
    if (m_log)
        m_log->log(QStringLiteral("Update Connection Parameters Request Error"), LogLevel::Error);
    return false;
}

// Uses the sender installed in m_sender when there is one, and otherwise sends through the message
// object and logs a failure. The result tells whether the request left.
bool CCommandUiWidget::send(const QMap<QString, QVariant> &values)
{
    if (m_sender)
        return m_sender(m_cmdName, values, {});
    const bool sent = CCommand::sendMsg(m_msg, m_log, m_cmdName, values, {});
    if (!sent)
        CCommand::logSendFailed(m_log, m_cmdName);
    return sent;
}

void CCommandUiWidget::on_btn_command_clicked()
{
    // The Click lives until the slot returns, so every send below belongs to this click and a held
    // button sends nothing.
    const ButtonHold::Click click(ui->btn_command);
    if (click.held())
        return;
    QMap<QString, QVariant> values;
    // A read-only form sends only its condix, with no validation.
    if (!m_editable) {
        values.insert(QStringLiteral("condix"), int(m_condix));
        send(values);
        return;
    }

    // Typed input and ranges are checked before collecting, and the connection rule after it, so
    // refused values never reach send.
    if (!acceptTypedValues())
        return;
    values = collectFieldValues();
    values.insert(QStringLiteral("condix"), int(m_condix));
    const bool isConnParamsRequest = m_cmdName == QLatin1String(kUpdateConnParamsName);
    if (isConnParamsRequest && !checkConnectionParameters(values))
        return;

    const bool sent = send(values);

    // Only a request that left for the dongle can be renegotiating the link.
    if (isConnParamsRequest && sent) {
        // on_timeout moves the diagram to 2 only if it is still at 1 when the timer fires, so a
        // state changed in the meantime is left alone.
        if (m_diagram)
            m_diagram->setState(1);
        if (m_timer)
            m_timer->start(kRenegotiationTimeoutMs);
    }
}

void CCommandUiWidget::on_timeout()
{
    if (m_diagram && m_diagram->getState() == 1)
        m_diagram->setState(2);
}

// Shared by the tool button and a press on the signal widget; each call flips the frame and
// updates the button to match.
void CCommandUiWidget::on_toolButton_clicked()
{
    m_expanded = !m_expanded;
    ui->frame->setVisible(m_expanded);
    showExpandButton();
}

void CCommandUiWidget::onWidgetPressed()
{
    on_toolButton_clicked();
}

// Shows one answered value in its editor, and returns false only when the value has the wrong size
// or cannot be read as a number; other subtypes and editors are left as they are and still count
// as shown. For addr, six bytes are shown reversed, so 01 … 06 appears from 06 back to 01. For
// int16double, the two bytes are swapped, so 34 12 is shown as the hex of 12 34.
bool CCommandUiWidget::showFieldValue(const UiFieldInfo &field, QWidget *editor, const QByteArray &value)
{
    quint64 number = 0;
    if (auto *line = qobject_cast<CValidateLineEdit *>(editor)) {
        const QString subType = line->getSubType();
        if (subType == QLatin1String("addr")) {
            if (value.size() != 6)
                return false;
            QByteArray reversed;
            for (int i = value.size() - 1; i >= 0; --i)
                reversed.append(value.at(i));
            line->setValue(CUtil::hexText(reversed));
        } else if (subType == QLatin1String("int")) {
            if (CUtil::arrayToValue(0, value, &number) != 0)
                return false;
            line->setText(QString::number(number));
        } else if (subType == QLatin1String("int8")) {
            if (value.size() != 1)
                return false;
            line->setValue(CUtil::hexText(value));
        } else if (subType == QLatin1String("int16double")) {
            if (value.size() != 2)
                return false;
            line->setValue(CUtil::hexText(QByteArray(1, value.at(1)) + value.at(0)));
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (CUtil::arrayToValue(0, value, &number) != 0)
            return false;
        // A number above the row count gives index -1, which clears the selection.
        combo->setCurrentIndex(number > quint64(combo->count()) ? -1 : int(number));
    } else if (auto *text = qobject_cast<CValidateTextEdit *>(editor)) {
        if (CUtil::arrayToValue(0, value, &number) != 0)
            return false;
        text->setText(QString::number(number));
    }
    Q_UNUSED(field)
    return true;
}

// Walks each row from the left. A label and the widget after it are handled as a pair and the walk
// moves two positions on; a table moves one position on. Any other widget, such as the filler
// widgets, ends that row. A field with no matching key in values is skipped.
void CCommandUiWidget::setFieldValueInGlayout(QMap<QString, QByteArray> values)
{
    UiComponentFields component;
    if (!findComponent(&component))
        return;

    for (int r = 0; r < ui->VLayout->count(); ++r) {
        QLayout *row = ui->VLayout->itemAt(r)->layout();
        if (!row)
            continue;
        int i = 0;
        while (i < row->count()) {
            QWidget *widget = row->itemAt(i)->widget();
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                // A check-box group is a layout, not a widget, so editor is null and enum_mask
                // fields are never filled here.
                QLayoutItem *editorItem = i + 1 < row->count() ? row->itemAt(i + 1) : nullptr;
                QWidget *editor = editorItem ? editorItem->widget() : nullptr;
                for (const UiFieldInfo &field : qAsConst(component.fields)) {
                    if (field.title != label->text() || !editor)
                        continue;
                    for (auto it = values.cbegin(); it != values.cend(); ++it) {
                        if (it.key() != field.key)
                            continue;
                        if (!showFieldValue(field, editor, it.value())) {
                            if (m_log)
                                m_log->log(QStringLiteral("FILE:%1 LINE:%2 FUNCTION:%3 Internal error.")
                                               .arg(QFileInfo(QStringLiteral(__FILE__)).fileName())
                                               .arg(__LINE__)
                                               .arg(QStringLiteral("CCommandUiWidget::setFieldValueInGlayout")),
                                           LogLevel::Debug);
                            // The first value that cannot be shown ends the whole update, so later
                            // rows keep what they showed.
                            return;
                        }
                    }
                }
                i += 2;
            } else if (auto *view = qobject_cast<QTableView *>(widget)) {
                for (const UiFieldInfo &field : qAsConst(component.fields)) {
                    if (!values.contains(field.key))
                        continue;
                    quint64 mask = 0;
                    // A value that cannot be read as a number leaves its table as it was.
                    if (CUtil::arrayToValue(0, values.value(field.key), &mask) != 0)
                        continue;
                    // The model was made as one of the two table models in createFieldWidget, and
                    // the table is matched to its field through the model's title.
                    if (auto *full = dynamic_cast<uplinkMsgTableModel *>(view->model())) {
                        if (full->title() == field.title) {
                            full->setItems(maskItems(field, mask));
                            full->refresh();
                        }
                    } else if (auto *half = dynamic_cast<uplinkMsgHalfTableModel *>(view->model())) {
                        if (half->title() == field.title) {
                            half->setItems(maskItems(field, mask));
                            half->refresh();
                        }
                    }
                }
                ++i;
            } else {
                break;
            }
        }
    }
}

// Lists, in catalogue order, every component whose father matches, with its name, whether its
// format is "write" and its fields. The first lookup failure stops the scan and returns only the
// forms found before it.
QVector<CCommandUiWidget::GroupForm> CCommandUiWidget::groupForms(const QString &father, LogManager *logger)
{
    const CCfgFileParse *catalogue = CCfgFileParse::instance();
    QVector<GroupForm> forms;
    for (const UiComponentInfo &component : catalogue->m_downlinkUiComponentVec) {
        if (component.father != father)
            continue;
        UiComponentFields fields;
        if (CUtil::findNameToUiElement(catalogue->m_downlinkNameToUiVec, component.name, &fields) != 0) {
            if (logger)
                logger->log(QStringLiteral("find element from m_downlinkNameToUiVec failed."), LogLevel::Debug);
            break;
        }
        forms.append({component.name, component.format == QLatin1String("write"), fields.fields});
    }
    return forms;
}
