/*
 * The base node of a settings tree: it stores a key, a title, a value and a default, and its
 * virtual methods give leaf-like defaults (no children, always valid, no editor) for subclasses to
 * override. A subclass that builds an editor row through addTitledRow lets showEdited later mark
 * that row's title, because the row's label is remembered in m_rowTitle.
 */
#include "csetting.h"
#include "plaintext.h"

#include <QHBoxLayout>
#include <QLabel>

CSetting::CSetting(const QString &key, const QString &title, CSetting *parent)
    : QWidget(parent)
    , m_key(key)
    , m_title(title)
{
    // Only the editors a node builds are shown, never the node itself.
    setVisible(false);
    // addChild is virtual, so a parent's own override records the child; the base version records
    // nothing.
    if (parent)
        parent->addChild(this);
}

CSetting::CSetting(const QString &key, const QString &title, QWidget *parentWidget)
    : QWidget(parentWidget)
    , m_key(key)
    , m_title(title)
{
    setVisible(false);
}

QVariant CSetting::defaultValue() const
{
    return m_defaultValue;
}

bool CSetting::isValid() const
{
    // The base node accepts any value; only overrides refuse.
    return true;
}

void CSetting::setEditable(bool /*editable*/)
{
}

QVariant CSetting::value() const
{
    return m_value;
}

QVariant CSetting::shownValue() const
{
    return value();
}

void CSetting::setValue(const QVariant &value)
{
    m_value = value;
}

void CSetting::createWidget(QBoxLayout * /*layout*/)
{
}

void CSetting::addChild(CSetting * /*child*/)
{
}

void CSetting::removeChild(CSetting * /*child*/)
{
}

CSetting *CSetting::child(int /*index*/) const
{
    // The base node has no children, so childCount() is 0 and every index gives null.
    return nullptr;
}

int CSetting::childCount() const
{
    return 0;
}

QString CSetting::key() const
{
    return m_key;
}

QString CSetting::title() const
{
    return m_title;
}

void CSetting::setDefaultValue(const QVariant &value)
{
    m_defaultValue = value;
}

CSetting *CSetting::parentSetting() const
{
    return m_parentSetting;
}

void CSetting::setParentSetting(CSetting *parent)
{
    m_parentSetting = parent;
}

void CSetting::showEdited(bool edited)
{
    // Before addTitledRow has built a row, or once its label is gone (the QPointer is then null),
    // there is nothing to mark.
    if (!m_rowTitle)
        return;
    const QString shown = edited ? m_title + QStringLiteral(" (edited)") : m_title;
    // Setting the same text again is skipped, so a call for every setting on each edit leaves
    // unchanged rows alone.
    if (m_rowTitle->text() != shown)
        m_rowTitle->setText(shown);
}

QHBoxLayout *CSetting::addTitledRow(QBoxLayout *layout, QWidget *editor, QLabel **label) const
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    *label = PlainText::label(m_title);
    // m_rowTitle is mutable so that this const method can remember the label for showEdited.
    m_rowTitle = *label;
    row->addWidget(*label, 4);
    row->addWidget(editor, 6);
    layout->addLayout(row);
    return row;
}
