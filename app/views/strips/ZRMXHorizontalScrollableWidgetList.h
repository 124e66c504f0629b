#pragma once

// The horizontally scrolling row of the main window's channel strips: the
// library's scroll area with the program's row, which is painted in one
// colour and keeps 16 px free before the first and after the last widget and
// 8 px between widgets. GUI thread only.

#include "ZRQTHorizontalScrollableWidgetList.h"

#include <QColor>
#include <QWidget>

// The row widget: fills its rectangle with its colour (nothing while the
// colour is invalid).
class ZRMXHorizontalScrollableWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMXHorizontalScrollableWidget(QWidget* parent = nullptr);

    QColor fillColor() const { return mFillColor; }
    void setFillColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mFillColor;
};

class ZRMXHorizontalScrollableWidgetList : public ZRQTHorizontalScrollableWidgetList
{
    Q_OBJECT

public:
    explicit ZRMXHorizontalScrollableWidgetList(QWidget* parent = nullptr);

    // The row's colour; nothing when the row is not the program's.
    void setBackgroundColor(const QColor& color);

    // Replaces the present row by a new, empty program row.
    void createScrollWidget() override;
};
