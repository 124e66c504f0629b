#pragma once

// The listen switch of an output strip: a square icon button that is on (0,
// a green square with a dark ear) while its mix is the one the user hears,
// off (2, a light ear) otherwise. A click turns it on, never off: the program
// turns it off when the other mix becomes the heard one. GUI thread only.

#include "ZRQTSVGIconButton.h"

class ZRMXMonitorSwitchCheckbox : public ZRQTSVGIconButton
{
    Q_OBJECT

public:
    enum SwitchState
    {
        On = 0,
        Off = 2,
    };

    explicit ZRMXMonitorSwitchCheckbox(QWidget* parent = nullptr);

    // A state other than the current one is stored and drawn, and announced
    // when notify is true.
    void setSwitchState(int state, bool notify);
    int switchState() const { return mSwitchState; }

    void handleEvent(QEvent* event) override;

signals:
    void buttonSwitched(int state);

private:
    void restyle();

    int mSwitchState = Off;
};
