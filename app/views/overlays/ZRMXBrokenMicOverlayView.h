#pragma once

// The overlay shown while a microphone is connected in its firmware-update
// (recovery) mode without an update running. Its "Repair…" button asks for
// a repair. GUI thread only.

#include "ZRMXOverlayView.h"

namespace Ui
{
class ZRMXBrokenMicOverlayView;
}

class ZRMXBrokenMicOverlayView : public ZRMXOverlayView
{
    Q_OBJECT

public:
    explicit ZRMXBrokenMicOverlayView(QWidget* parent = nullptr);
    ~ZRMXBrokenMicOverlayView() override;

signals:
    // "Repair…" was clicked, once per click (delivered as the overlay's own
    // signal: a receiver that replaces the overlay from here has it deleted
    // afterwards).
    void repairActionTriggered();

private:
    Ui::ZRMXBrokenMicOverlayView* mUi = nullptr;
};
