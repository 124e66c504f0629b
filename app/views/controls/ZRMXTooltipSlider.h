#pragma once

// A slider with a value bubble: while the user presses or drags the handle,
// or rests the mouse on the slider, a bubble above a horizontal slider
// (centred on the handle) or right of a vertical one (level with it) shows
// the text that the text function gives for the value. Releasing, leaving,
// the wheel or a double-click hide it. Without a text function there is no
// bubble. The slider keeps the library slider's click-to-jump and ignores the
// wheel. GUI thread only.

#include "ZRQTSlider.h"

#include <QString>
#include <functional>

class ZRMXSliderTooltipLabel;

class ZRMXTooltipSlider : public ZRQTSlider
{
    Q_OBJECT

public:
    using TooltipTextFunction = std::function<QString(ZRMXTooltipSlider* slider, int value)>;

    explicit ZRMXTooltipSlider(QWidget* parent = nullptr);
    ~ZRMXTooltipSlider() override;

    // Replaces the text function.
    void setTooltipTextFunction(TooltipTextFunction function);

    virtual int handleWidth() const;
    virtual int handleHeight() const;

    // The bubble (owned by the slider).
    ZRMXSliderTooltipLabel* tooltipLabel() const { return mTooltip; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The handle's offset along the groove in slider pixels (-1 for no
    // known orientation).
    int handlePosition() const;

private:
    // Fills and places the bubble; never shows or hides it.
    void updateTooltip();

    TooltipTextFunction mTextFunction;
    ZRMXSliderTooltipLabel* mTooltip = nullptr;
};
