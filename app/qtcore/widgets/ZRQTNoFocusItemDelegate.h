#pragma once

// An item delegate whose rows never draw a focus frame. GUI thread only.

#include <QStyledItemDelegate>

class ZRQTNoFocusItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZRQTNoFocusItemDelegate(QObject* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
