/*
 * Builds the GATT command console: it reads an XML group description into groups of commands,
 * turns each command into a hidden parameter form under a tree of groups, and sends the chosen
 * command with its form's values and the connection index. The constructor parses the file first
 * and builds the tree only when parsing succeeds, so a broken file leaves an empty console and a
 * logged error. Clicking a command row, or reaching it with the arrow keys, shows its form and
 * sets m_currentName and m_currentField, which Send then reads. Send emits sig_sendDicoverCmd when
 * the sent command's type is "discover", and the sub-field buttons appear only after the current
 * form reports sub-fields.
 */
#include "cgattcmddlg.h"
#include "ui_cgattcmddlg.h"

#include "buttonhold.h"
#include "ccfgfileparse.h"
#include "cmsgfield.h"
#include "cstandardmsgdlg.h"
#include "logger.h"
#include "logmanager.h"
#include "widgetresources.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStandardItemModel>

// A Qt resource path; the constructor strips the leading colon only for its parse-failure log
// line.
const QString CGattCmdDlg::DefaultGroupFile = QStringLiteral(":/config/resources/conf/gatt_down_link_command_group.xml");

// m_wire starts as a wire of its own for this connection; setPageWire later replaces it with one
// that shares the GATT page's connection and end.
CGattCmdDlg::CGattCmdDlg(CMsg *link, LogManager *logger, uint8_t condix, QWidget *parent, const QString &groupFile)
    : QWidget(parent)
    , ui(new Ui_CGattCmdDlg)
    , m_condix(condix)
    , m_logger(logger)
    , m_wire(link, logger, staticMetaObject.className(), condix)
{
    ui->setupUi(this);
    setSharedIcons({{ui->toolButtonAddSubField, ":/icons/add.png"}, {ui->toolButtonRemoveSubField, ":/icons/remove.png"}});
    ui->treeViewMsg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->treeViewMsg->setUniformRowHeights(true);
    ui->treeViewMsg->setHeaderHidden(true);
    // The sub-field buttons, divider and parameter frame stay hidden until a command row is picked
    // and its form is shown.
    ui->toolButtonAddSubField->hide();
    ui->toolButtonRemoveSubField->hide();
    ui->cmdDivisionLine->hide();
    ui->frameField->hide();

    // The catalogue registers the resources the group file is one of.
    CCfgFileParse::instance();
    // Both failure paths return before any group is appended, so m_groups stays empty and the tree
    // view gets no model.
    if (!parseCommandGroupXml(groupFile)) {
        if (m_logger) {
            QString shown = groupFile;
            // For example ":/config/x.xml" is logged as "/config/x.xml".
            if (shown.startsWith(QLatin1Char(':')))
                shown.remove(0, 1);
            m_logger->log(QStringLiteral("parse xml fail: ") + shown, LogLevel::Error);
        }
        return;
    }
    buildCommandTree();
}

CGattCmdDlg::~CGattCmdDlg()
{
    delete ui;
}

bool CGattCmdDlg::parseCommandGroupXml(const QString &path)
{
    // Only the file name, not the whole path, goes into the log messages below.
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (m_logger)
            m_logger->log(QStringLiteral("Open file faied: ") + fileName, LogLevel::Error);
        return false;
    }
    QDomDocument document;
    // Parsed without namespace processing; a file that is not well-formed XML fails here.
    if (!document.setContent(&file, false)) {
        if (m_logger)
            m_logger->log(QStringLiteral("xml file is invalid: ") + fileName, LogLevel::Error);
        return false;
    }
    // Every child node is a group, whatever its element name; a comment
    // between groups makes a group without name and commands.
    const QDomNodeList groupNodes = document.documentElement().childNodes();
    for (int i = 0; i < groupNodes.count(); ++i) {
        // A non-element node converts to a null element whose attributes read as empty strings, so
        // a text or comment node inside a group likewise becomes a command with empty name, ID and
        // type.
        const QDomElement groupElement = groupNodes.at(i).toElement();
        GattCommandGroup group;
        group.name = groupElement.attribute(QStringLiteral("name"));
        const QDomNodeList commandNodes = groupNodes.at(i).childNodes();
        for (int j = 0; j < commandNodes.count(); ++j) {
            const QDomElement commandElement = commandNodes.at(j).toElement();
            group.commands.append(GattCommandInfo{commandElement.attribute(QStringLiteral("name")),
                                                  commandElement.attribute(QStringLiteral("ID")),
                                                  commandElement.attribute(QStringLiteral("type"))});
        }
        m_groups.append(group);
    }
    return true;
}

void CGattCmdDlg::buildCommandTree()
{
    // The model is parented to the tree view and dies with it.
    auto *model = new QStandardItemModel(ui->treeViewMsg);
    ui->treeViewMsg->setModel(model);
    // A command reached with the arrow keys shows its form as a clicked one does.
    connect(ui->treeViewMsg->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // The current index turns invalid when the selection is cleared; nothing is shown
                // then.
                if (current.isValid())
                    on_treeViewMsg_clicked(current);
            });
    for (const GattCommandGroup &group : qAsConst(m_groups)) {
        auto *groupItem = new QStandardItem(group.name);
        model->appendRow(groupItem);
        for (const GattCommandInfo &command : group.commands) {
            groupItem->appendRow(new QStandardItem(command.name));
            auto *form = new CmsgField(m_logger, command.name, nullptr, this);
            // Set before buildForm so that a sub-field report raised while the form is built makes
            // on_containsSubFields connect the add signal to this form.
            m_currentField = form;
            connect(form, &CmsgField::sig_containsSubField, this, &CGattCmdDlg::on_containsSubFields);
            form->buildForm(false);
            form->hide();
            // A later command of the same name replaces the entry; the
            // earlier form stays a hidden child.
            m_fieldMap.insert(command.name, form);
        }
    }
    // The frame stays hidden until a command row is picked.
    ui->frameField->hide();
}

void CGattCmdDlg::on_treeViewMsg_clicked(const QModelIndex &index)
{
    ui->toolButtonAddSubField->hide();
    ui->toolButtonRemoveSubField->hide();
    // The row's text, a group name or a command name alike.
    m_currentName = index.data().toString();
    for (CmsgField *form : qAsConst(m_fieldMap))
        form->hide();

    // Only commands have forms; anything without one (also a group that
    // holds no command) is a group, so "Send" never runs without a form.
    CmsgField *form = index.parent().isValid() ? m_fieldMap.value(m_currentName) : nullptr;
    if (form) {
        m_currentField = form;
        // Re-checking the sub-fields may report them again, which brings back the add and remove
        // buttons hidden above.
        form->checkSubField(m_currentName);
        // Joining the layout re-parents the form, which hides it: show it after.
        if (ui->gLayoutField->indexOf(form) < 0)
            ui->gLayoutField->addWidget(form);
        form->show();
        ui->cmdDivisionLine->show();
        ui->labelFieldTitle->setText(m_currentName + QStringLiteral(" Parameters"));
        ui->frameField->show();
        ui->btnSend->show();
    } else {
        ui->cmdDivisionLine->hide();
        ui->frameField->hide();
    }
}

void CGattCmdDlg::onRcvMsg(const QByteArray &frame)
{
    // Not connected: the GATT page logs the answers, and a copy on the
    // process output would only repeat them.
    Q_UNUSED(frame)
}

void CGattCmdDlg::on_btnSend_clicked()
{
    // A held click sends nothing.
    const ButtonHold::Click click(ui->btnSend);
    if (click.held())
        return;
    // Three guards: a form was picked, the frame is shown (a group row hides it), and the form
    // accepts what was typed in it.
    if (!m_currentField || !ui->frameField->isVisibleTo(this) || !m_currentField->acceptTypedValues())
        return;
    QMap<QString, QVariant> fields = m_currentField->getFieldValues(false);
    // QMap::insert replaces any "condix" value the form itself gave.
    fields.insert(QStringLiteral("condix"), int(m_condix));
    m_wire.send(m_currentName, fields);

    // The first command with the sent name decides whether discovery is signalled; the search
    // stops there either way.
    for (const GattCommandGroup &group : qAsConst(m_groups)) {
        for (const GattCommandInfo &command : group.commands) {
            if (command.name != m_currentName)
                continue;
            if (command.type == QLatin1String("discover"))
                emit sig_sendDicoverCmd();
            return;
        }
    }
}

void CGattCmdDlg::on_toolButtonAddSubField_clicked()
{
    if (!m_currentField)
        return;
    auto *dialog = new CStandardMsgDlg(m_logger, QStringLiteral("Add Attribute"), m_currentName, this);
    dialog->buildSubFieldForm();
    // Pressing OK in the dialog adds the element to the table of the form current when the dialog
    // opened.
    connect(dialog, &CStandardMsgDlg::sig_standardOKClicked, m_currentField, &CmsgField::on_addElemToTableWidget);
    // Emitted before the modal exec, so forms connected in on_containsSubFields react before the
    // dialog runs.
    emit sig_btnAddSubFieldClicked();
    dialog->exec();
}

void CGattCmdDlg::on_toolButtonRemoveSubField_clicked()
{
    if (m_currentField)
        m_currentField->removeCurrentSubFieldRow();
}

void CGattCmdDlg::on_containsSubFields()
{
    ui->toolButtonAddSubField->show();
    ui->toolButtonRemoveSubField->show();
    // UniqueConnection keeps repeated reports from the same form from running its slot twice per
    // click; forms connected earlier stay connected.
    if (m_currentField)
        connect(this, &CGattCmdDlg::sig_btnAddSubFieldClicked, m_currentField, &CmsgField::on_btnAddSubFieldClicked,
                Qt::UniqueConnection);
}
