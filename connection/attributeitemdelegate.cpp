#include "attributeitemdelegate.h"

#include <QFont>
#include <QHash>
#include <QWidget>

#include <vector>

namespace {

// The sizes of texts as laid out in one font and style. Values change with
// every notification, so the sizes kept stay bounded: when the recent ones
// are many, they become the older ones and the oldest go; a text still in
// use comes back from the older ones without being laid out.
struct TextSizes
{
    const QStyle *style = nullptr;
    QFont font;
    QSize decorationSize;
    QHash<QString, QSize> recent;
    QHash<QString, QSize> older;
};

constexpr int MaxKnownSizes = 8192;
// Views in a few fonts at once (a test, a zoomed view) keep theirs apart.
constexpr int MaxFonts = 4;

TextSizes &sizesFor(const QStyle *style, const QFont &font, const QSize &decorationSize)
{
    static std::vector<TextSizes> all;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].style != style || all[i].decorationSize != decorationSize || all[i].font != font)
            continue;
        // The last one used is found first next time.
        if (i != 0)
            std::swap(all[i], all[0]);
        return all[0];
    }
    if (all.size() >= size_t(MaxFonts))
        all.pop_back();
    TextSizes fresh;
    fresh.style = style;
    fresh.font = font;
    fresh.decorationSize = decorationSize;
    all.insert(all.begin(), std::move(fresh));
    return all[0];
}

} // namespace

QSize AttributeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant text = index.data(Qt::DisplayRole);
    if (text.userType() != QMetaType::QString)
        return QStyledItemDelegate::sizeHint(option, index);
    TextSizes &sizes = sizesFor(option.widget ? option.widget->style() : nullptr, option.font, option.decorationSize);
    const QString key = text.toString();
    auto known = sizes.recent.constFind(key);
    if (known != sizes.recent.constEnd())
        return *known;
    QSize size;
    known = sizes.older.constFind(key);
    if (known != sizes.older.constEnd())
        size = *known;
    else
        size = QStyledItemDelegate::sizeHint(option, index);
    if (sizes.recent.size() >= MaxKnownSizes) {
        sizes.older = std::move(sizes.recent);
        sizes.recent = QHash<QString, QSize>();
    }
    sizes.recent.insert(key, size);
    return size;
}
