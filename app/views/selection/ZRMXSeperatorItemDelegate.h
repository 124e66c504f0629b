#pragma once

// The item delegate of the choice lists: rows without a focus frame, and a
// thin dividing line in the 15 px band above the first row of each group.
// GUI thread only.

#include "ZRQTNoFocusItemDelegate.h"

class ZRMXSeperatorItemDelegate : public ZRQTNoFocusItemDelegate
{
    Q_OBJECT

public:
    explicit ZRMXSeperatorItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The band above a group's first row and the line's insets in it.
    static constexpr int BandHeight = 15;
    static constexpr int LineInsetX = 6;
    static constexpr int LineInsetY = 7;
};
