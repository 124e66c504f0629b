#pragma once

// The overlay shown while no microphone of the family is connected: it asks
// the user to connect one and offers the support and website pages. GUI
// thread only.

#include "ZRMXOverlayView.h"

namespace Ui
{
class ZRMXNoMicrophoneOverlayView;
}

class ZRMXNoMicrophoneOverlayView : public ZRMXOverlayView
{
    Q_OBJECT

public:
    explicit ZRMXNoMicrophoneOverlayView(QWidget* parent = nullptr);
    ~ZRMXNoMicrophoneOverlayView() override;

private:
    Ui::ZRMXNoMicrophoneOverlayView* mUi = nullptr;
};
