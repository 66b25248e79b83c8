/*
 * A settings dialog built from a SettingsDescription file: loadSettingFile makes the group,
 * category and editor nodes and the catalog tree, and only one leaf group's page is shown at a
 * time. Every registered setting's shown value is compared against m_setValues, a snapshot taken
 * by initSettingsMap or loadSettingsMap, to mark edited rows, pages and a count. Apply and Set All
 * run the checks, write every value into the shared settings map, emit the update signals and
 * accept. Cancel, Escape and a window-manager close with edits ask first whether to set, drop or
 * keep the edits.
 */
#include "csettingdialog.h"

#include "plaintext.h"

#include "ccheckboxsetting.h"
#include "ccomboboxsetting.h"
#include "ccomboboxwithcheckboxsetting.h"
#include "cflatmessage.h"
#include "clineeditsetting.h"
#include "cprofiletablesetting.h"
#include "csettingcategory.h"
#include "csettinggroup.h"
#include "cvalidatelineedit.h"
#include "devicesettingscodec.h"
#include "windowopener.h"
#include "inputrefusal.h"
#include "logger.h"
#include "logmanager.h"
#include "rangefields.h"
#include "settingchecks.h"
#include "settingsdescription.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPair>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The two top-level group titles that choose the Apply button's text, and the two texts that
// on_btn_apply_clicked compares against to decide which signals to send.
const char STATIC_CONFIGURATION[] = "Static Configuration";
const char DYNAMIC_CONFIGURATION[] = "Dynamic Configuration";
const char SET_ALL_STATIC[] = "Set All Static";
const char APPLY_ALL_DYNAMIC[] = "Apply All Dynamic";
// The list of pages marks a page with edits in a column of its own, so the
// page keeps its name.
const char EDITED_PAGE[] = "edited";
// The catalog tree's second column; column 0 holds the group titles.
constexpr int MarkColumn = 1;
// Edited settings the question on closing names; the others are counted.
constexpr int NamedEdits = 10;

// Parses the value's text as hex, so "1F" gives 31; text that does not parse gives 0.
quint64 hexValue(const QVariant &value)
{
    return value.toString().toULongLong(nullptr, 16);
}

// Walks up parentSetting() from the setting itself to the nearest group, and returns null when
// there is none.
CSettingGroup *groupOf(CSetting *setting)
{
    CSetting *node = setting;
    while (node && !qobject_cast<CSettingGroup *>(node))
        node = node->parentSetting();
    return qobject_cast<CSettingGroup *>(node);
}

} // namespace

CSettingDialog::CSettingDialog(LogManager *log, QMap<QString, QVariant> *settingsMap,
                               QWidget *dongleWidget, QWidget *parent)
    : CFlatDialog(QStringLiteral("Settings"), parent, 0, 0, false)
    , m_log(log)
    , m_settingsMap(settingsMap)
    , m_dongleWidget(dongleWidget)
{
    // The generated form fills the content widget that CFlatDialog provides.
    m_ui.setupUi(m_content);
    // Another tab may come in front while it is open: its title says whose it is.
    if (dongleWidget)
        WindowOpener::mark(this, dongleWidget);

    connect(m_ui.pb_restoreAll, &QPushButton::clicked, this, &CSettingDialog::on_pb_restoreAll_clicked);
    connect(m_ui.pb_restoreCurrentPage, &QPushButton::clicked, this,
            &CSettingDialog::on_pb_restoreCurrentPage_clicked);
    connect(m_ui.btn_apply, &QPushButton::clicked, this, &CSettingDialog::on_btn_apply_clicked);
    connect(m_ui.btn_cancel, &QPushButton::clicked, this, &CSettingDialog::on_btn_cancel_clicked);
    connect(m_ui.pb_setAll, &QPushButton::clicked, this, &CSettingDialog::on_pb_setAll_clicked);
    // The count of unset edits stays hidden until showEdits finds at least one.
    m_ui.label_edited->setContentsMargins(0, 0, 12, 0);
    m_ui.label_edited->hide();
}

CSettingDialog::~CSettingDialog() = default;

// When set, this query replaces the isBusy() call made on the dongle widget in dongleIsBusy.
void CSettingDialog::setBusyQuery(BusyQuery query)
{
    m_busyQuery = std::move(query);
}

void CSettingDialog::debugLog(const QString &text) const
{
    if (m_log)
        m_log->log(text, LogLevel::Debug);
}

// Returns false with nothing built when the description fails to load. Only groups without a
// parent (parent < 0) are roots; parseGroup reaches the rest by recursion. UniqueConnection keeps
// a second load from connecting the tree's signals twice.
bool CSettingDialog::loadSettingFile(const QString &path)
{
    if (!m_description.load(path, m_log))
        return false;
    const QVector<SettingsDescription::Group> &groups = m_description.groups();
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i).parent < 0)
            parseGroup(groups, i, nullptr);
    }

    buildCatalogTree();
    showFirstSettingGroup();
    connect(m_ui.catalogTreeWidget, &QTreeWidget::itemClicked, this,
            &CSettingDialog::onCatalogItemClicked, Qt::UniqueConnection);
    // A group reached with the arrow keys is shown as a clicked one is.
    connect(m_ui.catalogTreeWidget, &QTreeWidget::currentItemChanged, this,
            &CSettingDialog::onCatalogCurrentChanged, Qt::UniqueConnection);
    return true;
}

void CSettingDialog::parseGroup(const QVector<SettingsDescription::Group> &groups, int index,
                                CSettingGroup *parent)
{
    const SettingsDescription::Group &source = groups.at(index);
    // Root groups take the dialog as a plain widget parent (the protected constructor); the others
    // are nodes under their parent group.
    auto *group = parent ? new CSettingGroup(source.title, parent) : new CSettingGroup(source.title, this);
    // Groups are appended depth first, each before its subgroups, so m_groups lists parents ahead
    // of children and showFirstSettingGroup finds the first leaf in that order.
    m_groups.append(group);
    for (const SettingsDescription::GroupChild &child : source.children) {
        // A non-negative subgroup is an index into groups; otherwise the child is a category and
        // its entries become settings.
        if (child.subgroup >= 0) {
            parseGroup(groups, child.subgroup, group);
            continue;
        }
        auto *category = new CSettingCategory(child.category.title, group);
        for (const SettingsDescription::Entry &entry : child.category.entries)
            parseSetting(entry, category);
    }
}

// Makes the editor node that fits the entry's kind under the category. Only registered entries
// enter m_settings and report edits; others stay in the tree but are never read, written or
// checked. A repeated key replaces the earlier node in m_settings, which is why other methods test
// m_settings.value(key) == item.
void CSettingDialog::parseSetting(const SettingsDescription::Entry &entry, CSettingCategory *category)
{
    using Kind = SettingsDescription::Kind;
    CSetting *item = nullptr;
    switch (entry.kind) {
    case Kind::LineEdit: {
        // Takes its default from the texts, by the rule the description used.
        const SettingsDescription::LineEditTexts &texts = entry.lineEdit;
        item = new CLineEditSetting(entry.key, entry.title, texts.type, texts.minValue, texts.maxValue,
                                    texts.defaultValue, texts.length, texts.singleStep, texts.precision,
                                    texts.description, category);
        break;
    }
    case Kind::Choice: {
        auto *choice = new CComboBoxSetting(entry.key, entry.title, category);
        connect(choice, &CComboBoxSetting::connectTypeChanged, this, &CSettingDialog::on_connectTypeChanged);
        choice->setUserTextsAndValues(entry.choiceTexts, entry.choiceValues);
        item = choice;
        break;
    }
    case Kind::BitMask: {
        auto *mask = new CComboBoxWithCheckBoxSetting(entry.bits, entry.key, entry.title, category);
        connect(mask, &CComboBoxWithCheckBoxSetting::connectPropertiesChanged, this,
                &CSettingDialog::on_connectPropertiesChanged);
        connect(mask, &CComboBoxWithCheckBoxSetting::scanPropertiesChanged, this,
                &CSettingDialog::on_scanPropertiesChanged);
        item = mask;
        break;
    }
    case Kind::CheckBox:
        item = new CCheckBoxSetting(entry.key, entry.title, category);
        break;
    case Kind::ProfileTable:
        item = new CProfileTableSetting(entry.key, entry.title, category);
        break;
    }
    // A line edit already took its default from its texts in its constructor.
    if (entry.kind != Kind::LineEdit)
        item->setDefaultValue(entry.defaultValue);
    if (entry.registered) {
        m_settings.insert(entry.key, item);
        connect(item, &CSetting::sig_edited, this, &CSettingDialog::showEdits);
    }
}

// Makes a tree item for each group, then widens the tree to fit its longest title plus the edited
// mark. For example, an item two levels deep with indentation 20 and a 100-pixel title needs 2*20
// + 100 + 8 = 148 pixels (depth counts one more when the root is decorated).
void CSettingDialog::buildCatalogTree()
{
    for (CSettingGroup *group : qAsConst(m_groups))
        group->createTreeItem(m_ui.catalogTreeWidget);
    // As wide as its longest title, those of folded subgroups included; the
    // style sheet's font first, since it decides what the titles need.
    QTreeWidget *tree = m_ui.catalogTreeWidget;
    // Polishing first makes fontMetrics() use the style sheet's font.
    tree->ensurePolished();
    int need = 0;
    for (QTreeWidgetItemIterator item(tree); *item; ++item) {
        int depth = tree->rootIsDecorated() ? 1 : 0;
        for (QTreeWidgetItem *up = (*item)->parent(); up; up = up->parent())
            ++depth;
        // The item view keeps a few pixels beside each text.
        need = qMax(need, depth * tree->indentation() + tree->fontMetrics().horizontalAdvance((*item)->text(0)) + 8);
    }
    // The mark of a page with edits not set, beside the longest title.
    const int mark = tree->fontMetrics().horizontalAdvance(QLatin1String(EDITED_PAGE)) + 12;
    // The title column stretches and the mark column keeps a fixed width, so the mark never pushes
    // a title out of view.
    tree->setColumnCount(2);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(MarkColumn, QHeaderView::Fixed);
    tree->header()->resizeSection(MarkColumn, mark);
    tree->setMinimumWidth(qMax(tree->minimumWidth(), need + mark + 2 * tree->frameWidth()));
}

// Shows the first group without subgroups; only leaves have pages. When every group has subgroups,
// nothing is shown and a debug line is logged.
void CSettingDialog::showFirstSettingGroup()
{
    for (CSettingGroup *group : qAsConst(m_groups)) {
        if (group->subGroupCount() != 0)
            continue;
        m_currentSettingGroup = group;
        m_ui.catalogTreeWidget->setCurrentItem(group->treeItem());
        PlainText::show(m_ui.groupLabel, group->title());
        buildPage(group);
        group->showWidget();
        return;
    }
    debugLog(QStringLiteral(
        "CSettingDialog::showFirstSettingGroup: can't find the first leaf setting group."));
}

void CSettingDialog::onCatalogItemClicked(QTreeWidgetItem *item, int /*column*/)
{
    // Finds the group by its tree item with a linear search over m_groups.
    CSettingGroup *group = nullptr;
    for (CSettingGroup *candidate : qAsConst(m_groups)) {
        if (candidate->treeItem() == item) {
            group = candidate;
            break;
        }
    }
    // Until a first page is shown, m_currentSettingGroup is null and clicks are ignored.
    if (!group || !m_currentSettingGroup) {
        debugLog(QStringLiteral("CSettingDialog::onCatalogItemClicked:SettingGroup is null."));
        return;
    }

    // Walks up to the top-level group, whose title picks the Apply button's text; any other title
    // leaves the text as it was.
    CSettingGroup *top = group;
    while (auto *up = qobject_cast<CSettingGroup *>(top->parentSetting()))
        top = up;
    if (top->title() == QLatin1String(STATIC_CONFIGURATION))
        m_ui.btn_apply->setText(QString::fromLatin1(SET_ALL_STATIC));
    else if (top->title() == QLatin1String(DYNAMIC_CONFIGURATION))
        m_ui.btn_apply->setText(QString::fromLatin1(APPLY_ALL_DYNAMIC));

    showSettingGroup(group);
    // The connection and scan masks are applied again so the new page's fields have the right
    // editable state.
    updateDynamicFieldStates();
}

void CSettingDialog::onCatalogCurrentChanged(QTreeWidgetItem *current)
{
    // currentItemChanged can pass null, for instance when the tree is cleared; there is no group
    // to show then.
    if (current)
        onCatalogItemClicked(current, 0);
}

void CSettingDialog::showSettingGroup(CSettingGroup *group)
{
    // Groups with subgroups have no page, so clicking one changes nothing.
    if (!group || group->subGroupCount() != 0)
        return;
    m_ui.groupLabel->clear();
    if (m_currentSettingGroup)
        m_currentSettingGroup->hideWidget();
    PlainText::show(m_ui.groupLabel, group->title());
    buildPage(group);
    group->showWidget();
    m_currentSettingGroup = group;
    // The tree follows the page, so a check that jumps to another page also selects it in the
    // tree.
    m_ui.catalogTreeWidget->setCurrentItem(group->treeItem());
}

void CSettingDialog::updateDynamicFieldStates()
{
    // A missing setting reads as a null QVariant, so its mask is 0 and every field it governs
    // becomes read-only.
    updateConnectFields(settingValue(QStringLiteral("5_0_conn_properties")).toInt());
    updateScanFields(settingValue(QStringLiteral("5_0_scan_properties")).toInt());
}

void CSettingDialog::setFieldsEditable(const QStringList &keys, bool editable)
{
    for (const QString &key : keys) {
        if (auto *field = qobject_cast<CLineEditSetting *>(m_settings.value(key)))
            field->setEditable(editable);
    }
}

void CSettingDialog::updateConnectFields(int mask)
{
    // A PHY's fields are editable when any of its bits is set in the mask.
    for (const SettingChecks::PhyFields &phy : SettingChecks::connectPhyFields())
        setFieldsEditable(phy.keys, (uint(mask) & phy.bits) != 0);
}

void CSettingDialog::updateScanFields(int mask)
{
    auto *item = qobject_cast<CComboBoxWithCheckBoxSetting *>(
        m_settings.value(QStringLiteral("5_0_scan_properties")));
    // adjustScanProperties compares the mask with the last one it saw and may change it; an
    // adjusted mask is written back into the editor through the callback.
    if (item)
        mask = SettingsDescription::adjustScanProperties(
            mask, &m_lastScanPropertiesMask, [item](int adjusted) { item->setValue(QVariant(uint(adjusted))); });
    // Remembered so the next change is compared against the mask now in effect.
    m_lastScanPropertiesMask = mask;
    for (const SettingChecks::PhyFields &phy : SettingChecks::scanPhyFields())
        setFieldsEditable(phy.keys, (uint(mask) & phy.bits) != 0);
}

void CSettingDialog::on_connectPropertiesChanged(int mask)
{
    updateConnectFields(mask);
}

void CSettingDialog::on_scanPropertiesChanged(int mask)
{
    updateScanFields(mask);
}

void CSettingDialog::on_connectTypeChanged(bool /*isAuto*/)
{
    // The timeout is made editable whatever isAuto says.
    if (auto *timeout = qobject_cast<CLineEditSetting *>(m_settings.value(QStringLiteral("5_0_conn_timeout"))))
        timeout->setEditable(true);
}

void CSettingDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter in a field ends the edit, as in every box of the program: what
    // was typed goes to the dongle, over its configuration, only by a press
    // of a set button itself (a click, or Enter or Space on it). The field
    // shows it is edited and not set. Escape closes as Cancel does.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        closeAsking();
        return;
    }
    // Ignored keys, Enter among them, pass on to the parent as usual.
    event->ignore();
}

void CSettingDialog::on_closeClicked()
{
    closeAsking();
}

void CSettingDialog::closeEvent(QCloseEvent *event)
{
    // The window manager's close asks as the title bar's does.
    if (event->spontaneous() && !editedSettings().isEmpty()) {
        event->ignore();
        // Queued, so the question box opens after the close event has been handled, not inside it.
        QMetaObject::invokeMethod(this, &CSettingDialog::closeAsking, Qt::QueuedConnection);
        return;
    }
    CFlatDialog::closeEvent(event);
}

void CSettingDialog::closeAsking()
{
    // A second request, by Escape or another close while the box is open, is dropped.
    if (m_asking)
        return;
    const QStringList edited = editedSettings();
    if (edited.isEmpty()) {
        reject();
        return;
    }
    const int count = edited.size();
    QString text = count == 1 ? QStringLiteral("1 edited value is not set on the dongle:")
                              : QStringLiteral("%1 edited values are not set on the dongle:").arg(count);
    // With 13 edits, for example, the first 10 names are listed, followed by "and 3 more".
    for (int i = 0; i < qMin(count, NamedEdits); ++i)
        text += QLatin1Char('\n') + edited.at(i);
    if (count > NamedEdits)
        text += QStringLiteral("\nand %1 more").arg(count - NamedEdits);
    text += count == 1 ? QStringLiteral("\n\nSet it, drop it, or go back to it?")
                       : QStringLiteral("\n\nSet them, drop them, or go back to them?");
    enum Answer { SetAll, Drop, GoBack };
    // The box runs its own event loop, in which the dialog may be deleted; the guard tells whether
    // members may still be touched.
    const QPointer<CSettingDialog> self(this);
    m_asking = true;
    // Going back is the answer that changes nothing; dropping takes a click or Space.
    const int answer = CFlatMessage::choose(this, QStringLiteral("Edited Settings"), text,
                                            {QStringLiteral("Set All"), QStringLiteral("Drop Edits"),
                                             QStringLiteral("Go Back")},
                                            GoBack, {Drop});
    if (!self)
        return;
    m_asking = false;
    // Closed meanwhile, by a cut of the dongle.
    if (!isVisible())
        return;
    if (answer == SetAll)
        on_pb_setAll_clicked();
    else if (answer == Drop)
        reject();
}

// Lists edited settings as "Title (Group)" in page order: leaf groups, then their categories, then
// items. Unregistered nodes and nodes shadowed by a later one with the same key are skipped.
QStringList CSettingDialog::editedSettings() const
{
    QStringList edited;
    for (CSettingGroup *group : m_groups) {
        if (group->subGroupCount() != 0)
            continue;
        for (CSetting *child : group->children()) {
            auto *category = qobject_cast<CSettingCategory *>(child);
            if (!category)
                continue;
            for (CSetting *item : category->children()) {
                if (m_settings.value(item->key()) == item && isEdited(item))
                    edited << QStringLiteral("%1 (%2)").arg(item->title(), group->title());
            }
        }
    }
    return edited;
}

// A setting is edited only when a set value was recorded for its key and its shown value differs
// from it, so before takeSetValues nothing counts as edited.
bool CSettingDialog::isEdited(CSetting *item) const
{
    const auto set = m_setValues.constFind(item->key());
    return set != m_setValues.cend() && item->shownValue() != *set;
}

// The baseline against which edits are measured: each registered setting's shown value, taken
// right after the values were loaded or restored.
void CSettingDialog::takeSetValues()
{
    m_setValues.clear();
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        m_setValues.insert(it.key(), it.value()->shownValue());
    showEdits();
}

void CSettingDialog::buildPage(CSettingGroup *group)
{
    // A page already built is only placed in the layout again; its values need no baseline
    // adjustment.
    if (group->pageFrame()) {
        group->createWidget(m_ui.settingContentLayout);
        return;
    }
    // Shown values before the first build are kept, to compare them with what the new editors
    // show.
    QList<QPair<CSetting *, QVariant>> before;
    for (CSetting *item : qAsConst(m_settings)) {
        if (groupOf(item) == group)
            before.append({item, item->shownValue()});
    }
    group->createWidget(m_ui.settingContentLayout);
    // A value as its editor gives it may be written otherwise than stored.
    for (const auto &held : qAsConst(before)) {
        const QString key = held.first->key();
        // Only settings still equal to their baseline get a new baseline, so building a page never
        // marks an edit, while a real edit made before the build keeps its old baseline.
        if (m_setValues.contains(key) && m_setValues.value(key) == held.second)
            m_setValues.insert(key, held.first->shownValue());
    }
    showEdits();
}

void CSettingDialog::showEdits()
{
    // Before the first baseline exists, nothing is marked.
    if (m_setValues.isEmpty())
        return;
    int edited = 0;
    QSet<CSettingGroup *> editedGroups;
    for (CSetting *item : qAsConst(m_settings)) {
        const bool changed = isEdited(item);
        item->showEdited(changed);
        if (!changed)
            continue;
        ++edited;
        // An edit marks its own group and every group above it, so folded parents in the tree show
        // it too.
        for (CSettingGroup *group = groupOf(item); group; group = qobject_cast<CSettingGroup *>(group->parentSetting()))
            editedGroups.insert(group);
    }
    for (CSettingGroup *group : qAsConst(m_groups)) {
        QTreeWidgetItem *item = group->treeItem();
        if (!item)
            continue;
        const QString shown = editedGroups.contains(group) ? QString::fromLatin1(EDITED_PAGE) : QString();
        if (item->text(MarkColumn) != shown)
            item->setText(MarkColumn, shown);
    }
    m_ui.label_edited->setText(edited == 1 ? QStringLiteral("1 edited value not set")
                                           : QStringLiteral("%1 edited values not set").arg(edited));
    // The label shows the count of edits that differ from the baseline and hides when there are
    // none.
    m_ui.label_edited->setVisible(edited != 0);
}

void CSettingDialog::on_pb_restoreAll_clicked()
{
    // The restored defaults count as edits until they are set, since the baseline is left as it
    // was.
    for (CSetting *item : qAsConst(m_settings))
        item->setValue(item->defaultValue());
    showEdits();
}

void CSettingDialog::on_pb_restoreCurrentPage_clicked()
{
    if (!m_currentSettingGroup) {
        debugLog(QStringLiteral("CSettingDialog::on_btn_default_pressed:m_currentSettingGroup is null."));
        return;
    }
    // Every child of a leaf group is expected to be a category; the first child that is not one
    // stops the restore, after a debug log.
    const QList<CSetting *> children = m_currentSettingGroup->children();
    for (CSetting *child : children) {
        auto *category = dynamic_cast<CSettingCategory *>(child);
        if (!category) {
            debugLog(QStringLiteral(
                "CSettingDialog::on_btn_default_pressed: dynamic_cast to psettingCategory failed."));
            return;
        }
        const QList<CSetting *> settings = category->children();
        for (CSetting *item : settings)
            item->setValue(item->defaultValue());
    }
    showEdits();
}

void CSettingDialog::writeSettingsMap()
{
    // Without a map there is nowhere to write. Each registered value overwrites its key; keys of
    // other settings in the map are left as they are.
    if (!m_settingsMap)
        return;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        m_settingsMap->insert(it.key(), it.value()->value());
}

bool CSettingDialog::dongleIsBusy() const
{
    // Without a dongle widget, or when it declares no isBusy(), the dongle counts as idle.
    if (m_busyQuery)
        return m_busyQuery();
    bool busy = false;
    if (m_dongleWidget && m_dongleWidget->metaObject()->indexOfMethod("isBusy()") >= 0)
        QMetaObject::invokeMethod(m_dongleWidget, "isBusy", Qt::DirectConnection, Q_RETURN_ARG(bool, busy));
    return busy;
}

void CSettingDialog::on_btn_apply_clicked()
{
    if (!checkSettings())
        return;
    // The map already holds the new values when the busy refusal below is shown.
    writeSettingsMap();
    const QString button = m_ui.btn_apply->text();
    // The button's text, set when a page was chosen, decides which update signal is sent; any
    // other text only writes the map and accepts.
    if (button == QLatin1String(SET_ALL_STATIC)) {
        if (dongleIsBusy()) {
            CFlatMessage::information(this, QStringLiteral("error"),
                                      QStringLiteral("cannot set params when air action is on"));
            return;
        }
        emit staticSettingsUpdated();
        emit sig_isPairEnable(settingValue(QStringLiteral("pair_enable_flag")).toUInt() != 0);
    } else if (button == QLatin1String(APPLY_ALL_DYNAMIC)) {
        emit dynamicSettingsUpdated();
        emit sig_openAutomaticConnect(settingValue(QStringLiteral("5_0_conn_type")).toUInt() != 0);
    }
    accept();
}

// Sends both updates and both flags together, with the same checks and busy test as Apply.
void CSettingDialog::on_pb_setAll_clicked()
{
    if (!checkSettings())
        return;
    writeSettingsMap();
    if (dongleIsBusy()) {
        CFlatMessage::information(this, QStringLiteral("error"),
                                  QStringLiteral("cannot set params when air action is on"));
        return;
    }
    emit staticSettingsUpdated();
    emit dynamicSettingsUpdated();
    emit sig_openAutomaticConnect(settingValue(QStringLiteral("5_0_conn_type")).toUInt() != 0);
    emit sig_isPairEnable(settingValue(QStringLiteral("pair_enable_flag")).toUInt() != 0);
    accept();
}

void CSettingDialog::on_btn_cancel_clicked()
{
    closeAsking();
}

// Defaults, then the map, then the baseline, so a fresh map starts with no edits shown.
void CSettingDialog::initSettingsMap()
{
    on_pb_restoreAll_clicked();
    writeSettingsMap();
    takeSetValues();
}

bool CSettingDialog::loadSettingsMap()
{
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        // A key missing from the map, or no map at all, gives a null value, and the default is
        // used instead.
        const QVariant stored = m_settingsMap ? m_settingsMap->value(it.key()) : QVariant();
        it.value()->setValue(stored.isNull() ? it.value()->defaultValue() : stored);
    }
    takeSetValues();
    return true;
}

QVariant CSettingDialog::settingValue(const QString &key) const
{
    // An unknown key gives a null QVariant, which later reads as 0 or as empty text.
    CSetting *item = m_settings.value(key);
    return item ? item->value() : QVariant();
}

// Returns false so that a check can end with return refuse(...).
bool CSettingDialog::refuse(const QString &title, const QString &text, const QString &logText)
{
    CFlatMessage::information(this, title, text);
    if (m_log)
        m_log->log(logText, LogLevel::Error);
    return false;
}

bool CSettingDialog::checkTypedValues()
{
    // Page by page, so the field told is the first a user would meet. Only
    // edits of pages shown so far hold anything typed; the others, and the
    // edits not typed in, hold what the settings map gave them.
    for (CSettingGroup *group : qAsConst(m_groups)) {
        if (group->subGroupCount() != 0)
            continue;
        for (CSetting *child : group->children()) {
            auto *category = qobject_cast<CSettingCategory *>(child);
            if (!category)
                continue;
            for (CSetting *item : category->children()) {
                // The first failing check wins: its page is shown and the outcome of acceptTyped
                // or the refusal decides the result.
                if (!checkStoredValue(group, item))
                    return false;
                auto *field = qobject_cast<CLineEditSetting *>(item);
                CValidateLineEdit *edit = field ? field->lineEdit() : nullptr;
                if (edit && !edit->isAcceptable()) {
                    showSettingGroup(group);
                    return edit->acceptTyped(field->title());
                }
            }
        }
    }
    return checkDeviceName();
}

// Checks a setting whose value would be sent as stored: a line edit, or a choice whose page is not
// built yet. A key without a description entry, or a shadowed node, passes.
bool CSettingDialog::checkStoredValue(CSettingGroup *group, CSetting *item)
{
    auto *choice = qobject_cast<CComboBoxSetting *>(item);
    auto *field = qobject_cast<CLineEditSetting *>(item);
    // A mask's check boxes and a shown choice hold only what they can show.
    if (!field && !(choice && !choice->comboBox()))
        return true;
    const SettingsDescription::Entry *entry = m_description.entry(item->key());
    if (!entry || m_settings.value(item->key()) != item)
        return true;
    std::optional<SettingChecks::ValueRefusal> refusal;
    if (field && field->lineEdit()) {
        // Written back as its editor shows it; typed values are checked as typed.
        if (field->showsGivenValue())
            refusal = SettingChecks::shownRefusal(*entry, field->givenValue());
    } else {
        // Written back and sent as it was stored.
        refusal = SettingChecks::valueRefusal(*entry, item->value(), fieldInUse(item->key()));
    }
    if (!refusal)
        return true;
    showSettingGroup(group);
    QWidget *editor = field ? static_cast<QWidget *>(field->lineEdit()) : choice->comboBox();
    return InputRefusal::tell(editor, refusal->title, refusal->shown, refusal->expected);
}

bool CSettingDialog::checkDeviceName()
{
    auto *name = qobject_cast<CLineEditSetting *>(m_settings.value(QStringLiteral("device_name")));
    if (!name)
        return true;
    // Two hex digits a byte; "Device Name Set" carries the length in one byte.
    const int bytes = name->value().toString().size() / 2;
    if (bytes <= DeviceSettingsCodec::MaxDeviceNameBytes)
        return true;
    showSettingGroup(groupOf(name));
    return InputRefusal::tell(name->lineEdit(), name->title(),
                              QStringLiteral("the name takes %1 bytes in UTF-8; enter at most %2 bytes.")
                                  .arg(bytes)
                                  .arg(DeviceSettingsCodec::MaxDeviceNameBytes));
}

bool CSettingDialog::fieldInUse(const QString &key) const
{
    // As the properties make the fields editable: per PHY of the connection, per PHY of the scan.
    return SettingChecks::inUse(key, [this](const QString &setting) { return settingValue(setting); });
}

// For each registered line edit that has an upper partner (RangeFields::upperOf) which is also a
// line edit, with both in use, the lower value must not exceed the upper as hex numbers. For
// example, lower "0050" (80) against upper "0040" (64) is refused.
bool CSettingDialog::checkRanges()
{
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        auto *lower = qobject_cast<CLineEditSetting *>(it.value());
        const QString upperKey = RangeFields::upperOf(it.key());
        auto *upper = qobject_cast<CLineEditSetting *>(m_settings.value(upperKey));
        if (!lower || !upper || !fieldInUse(it.key()) || !fieldInUse(upperKey))
            continue;
        // As typed: reading a value shows it in the field's own format.
        const QString lowerText = lower->lineEdit() ? lower->lineEdit()->text() : QString();
        const QString upperText = upper->lineEdit() ? upper->lineEdit()->text() : QString();
        if (hexValue(lower->value()) <= hexValue(upper->value()))
            continue;
        showSettingGroup(groupOf(lower));
        // A page shown only now shows the values as the fields format them.
        const auto shown = [](CLineEditSetting *field, const QString &typed) {
            return typed.isEmpty() && field->lineEdit() ? field->lineEdit()->text() : typed;
        };
        return RangeFields::refuse(lower->lineEdit(), lower->title(), shown(lower, lowerText), upper->title(),
                                   shown(upper, upperText));
    }
    return true;
}

bool CSettingDialog::checkSettings()
{
    // The order of checks: typed and stored values, ranges, the all-zero identity address, the
    // scan rules, then the static address bits.
    if (!checkTypedValues() || !checkRanges())
        return false;
    const QString identityAddress = settingValue(QStringLiteral("identity_addr")).toString();
    if (identityAddress == QLatin1String("000000000000")) {
        const QString title = QStringLiteral("Identity Address Setting Error");
        return refuse(title, QStringLiteral("Identity Address: 00:00:00:00:00:00 is invalid."), title);
    }

    const std::optional<SettingChecks::Refusal> scanRefusal =
        SettingChecks::scanRefusal([this](const QString &key) { return settingValue(key); });
    if (scanRefusal)
        return refuse(scanRefusal->title, scanRefusal->text, scanRefusal->logText);

    if (settingValue(QStringLiteral("identity_addr_type")).toUInt() == 1) {
        // Masked to 48 bits; for example 0xC00000000000 >> 46 gives 3 and passes, while
        // 0x400000000000 >> 46 gives 1 and is refused.
        const quint64 address = identityAddress.toULongLong(nullptr, 16) & 0xFFFFFFFFFFFFULL;
        if (((address >> 46) & 0x3) != 0x3) {
            const QString text =
                QStringLiteral("Static addr: The two most significant bits of the address shall be equal to 1");
            return refuse(QString::fromLatin1(SettingChecks::ScanErrorTitle), text, text);
        }
    }
    return true;
}

CSetting *CSettingDialog::setting(const QString &key) const
{
    return m_settings.value(key);
}

QMap<QString, CSetting *> CSettingDialog::settingItems() const
{
    // Returns the map itself by value; the nodes it points to are the dialog's own.
    return m_settings;
}

QList<CSettingGroup *> CSettingDialog::settingGroups() const
{
    return m_groups;
}

CSettingGroup *CSettingDialog::currentSettingGroup() const
{
    return m_currentSettingGroup;
}

Ui::SettingDialog *CSettingDialog::form()
{
    return &m_ui;
}
