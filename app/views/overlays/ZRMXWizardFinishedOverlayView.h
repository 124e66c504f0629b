#pragma once

// The overlay shown at the end of the first-start wizard: the main window
// stays visible, darkened, around the "MissionComplete" picture with its
// "SETUP COMPLETE" button. GUI thread only.

#include "ZRMXOverlayView.h"

namespace Ui
{
class ZRMXWizardFinishedOverlayView;
}

class ZRMXWizardFinishedOverlayView : public ZRMXOverlayView
{
    Q_OBJECT

public:
    explicit ZRMXWizardFinishedOverlayView(QWidget* parent = nullptr);
    ~ZRMXWizardFinishedOverlayView() override;

    void showOverlay() override;

signals:
    // "SETUP COMPLETE" was clicked (delivered as the overlay's own signal: a
    // receiver that removes the overlay from here has it deleted afterwards).
    void completeClicked();

protected:
    // Black at alpha 153 (60 %) over the whole overlay, in place of the white
    // page.
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::ZRMXWizardFinishedOverlayView* mUi = nullptr;
};
