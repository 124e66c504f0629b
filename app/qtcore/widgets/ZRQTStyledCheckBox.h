#pragma once

// A check box in the library's look: it paints its own rounded indicator in
// the colour of its state and a white check when checked. GUI thread only.

#include <QCheckBox>
#include <QColor>

class ZRQTStyledCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit ZRQTStyledCheckBox(QWidget* parent = nullptr);

    // Indicator state: 0 normal, 1 pressed, 2 disabled.
    static QColor indicatorColor(int indicatorState, bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
};
