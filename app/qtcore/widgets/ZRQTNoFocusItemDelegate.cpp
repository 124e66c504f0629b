/*
 * Makes a styled item delegate that paints each item without the focus state, so no focus frame
 * appears.
 */
#include "ZRQTNoFocusItemDelegate.h"

#include <QStyle>

ZRQTNoFocusItemDelegate::ZRQTNoFocusItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ZRQTNoFocusItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Cleared after the base fills the option, which would otherwise copy the view's focus flag
    // into it.
    option->state &= ~QStyle::State_HasFocus;
}
