#include "ZRMXSeperatorItemDelegate.h"

#include "ZRMXStyle.h"

#include <QPainter>

namespace
{

// The model's role of a row's separator flag.
constexpr int kSeparatorRole = Qt::UserRole + 1;

} // namespace

ZRMXSeperatorItemDelegate::ZRMXSeperatorItemDelegate(QObject* parent) : ZRQTNoFocusItemDelegate(parent) {}

void ZRMXSeperatorItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (!index.data(kSeparatorRole).toBool())
    {
        ZRQTNoFocusItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's content below the band, the line inside it.
    QStyleOptionViewItem content(option);
    content.rect.setTop(option.rect.top() + BandHeight);
    ZRQTNoFocusItemDelegate::paint(painter, content, index);

    QRect band(option.rect.left(), option.rect.top(), option.rect.width(), BandHeight);
    band.adjust(LineInsetX, LineInsetY, -LineInsetX, -LineInsetY);
    painter->fillRect(band, ZRMXStyle::separatorColor());
}
