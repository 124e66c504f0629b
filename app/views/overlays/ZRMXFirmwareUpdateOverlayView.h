#pragma once

// The overlay shown while the microphone's firmware is being updated: it asks
// the user not to unplug the microphone. GUI thread only.

#include "ZRMXOverlayView.h"

namespace Ui
{
class ZRMXFirmwareUpdateOverlayView;
}

class ZRMXFirmwareUpdateOverlayView : public ZRMXOverlayView
{
    Q_OBJECT

public:
    explicit ZRMXFirmwareUpdateOverlayView(QWidget* parent = nullptr);
    ~ZRMXFirmwareUpdateOverlayView() override;

private:
    Ui::ZRMXFirmwareUpdateOverlayView* mUi = nullptr;
};
