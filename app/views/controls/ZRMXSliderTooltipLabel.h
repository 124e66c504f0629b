#pragma once

// The value bubble of a slider: a borderless tool-tip window with a dark
// rounded body and a small arrow pointing at the slider's handle, below the
// text for a horizontal slider (side 1), left of it for a vertical one
// (side 2). GUI thread only.

#include <QLabel>

class ZRMXSliderTooltipLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZRMXSliderTooltipLabel(QWidget* parent = nullptr);

    // 1 (Qt::Horizontal): arrow at the bottom edge; 2 (Qt::Vertical): arrow
    // at the left edge. Other values are stored and change nothing else.
    void setArrowSide(int side);
    int arrowSide() const { return mArrowSide; }

    QSize sizeHint() const override;

    // The outline of body and arrow in the label's coordinates.
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window is masked to the shape, so that the room beside the arrow
    // shows what lies below also where windows are not composited.
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    int mArrowSide = 1;
};
