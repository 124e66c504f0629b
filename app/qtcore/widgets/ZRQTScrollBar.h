#pragma once

// A thin scroll bar without arrow buttons, drawn by the Fusion style under
// the library's sheet. GUI thread only.

#include <QScrollBar>

class ZRQTScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    ZRQTScrollBar(QWidget* parent, Qt::Orientation orientation);
};
