#pragma once

// A slider in the library's look whose value jumps to a click on the groove
// (the handle can then be dragged at once); the wheel is ignored. GUI thread
// only.

#include <QSlider>

class ZRQTSlider : public QSlider
{
    Q_OBJECT

public:
    explicit ZRQTSlider(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
