#pragma once

// Keeps at most one full-window overlay over the main window: it creates the
// overlay of the kind asked for, replaces whatever overlay was there, sizes
// it to the host, gives it the overlay style sheet, shows it, and removes it
// on request. The broken-microphone overlay's repair button starts the
// repair through the owner and switches to the firmware-update overlay.
//
// The presenter owns the current overlay. An overlay that is replaced or
// removed is deleted at once (the wizard's overlay thus hands the control
// server back before the call returns), except while one of its own
// signals is being delivered (the repair button, the wizard's last NEXT,
// "SETUP COMPLETE"): it then goes out of sight and out of the type tests at
// once and is deleted from the event loop, so that a replacement from
// inside its signal never deletes the sender under it. GUI thread only.

#include <QPointer>

class MainViewModel;
class QWidget;
class ZRMXFirstStartWizardOverlayView;
class ZRMXOverlayView;
class ZRMXWizardFinishedOverlayView;

struct ZRMXOverlayPresenter
{
    // The widget the overlays cover and the Qt parent of every overlay.
    QWidget* host = nullptr;
    // The overlay shown now; empties itself should Qt delete it with the
    // host first.
    QPointer<ZRMXOverlayView> currentOverlay;
    // Receives the broken-microphone overlay's repair request.
    MainViewModel* owner = nullptr;

    ZRMXOverlayPresenter() = default;
    ZRMXOverlayPresenter(QWidget* hostWidget, MainViewModel* ownerViewModel) : host(hostWidget), owner(ownerViewModel)
    {
    }
    ~ZRMXOverlayPresenter();
    ZRMXOverlayPresenter(const ZRMXOverlayPresenter&) = delete;
    ZRMXOverlayPresenter& operator=(const ZRMXOverlayPresenter&) = delete;

    // Each keeps an overlay of its kind that is current already, and
    // otherwise replaces the current one; without a host no overlay is left.
    void showLoadingOverlay();
    void showNoMicrophoneOverlay();
    void showFirmwareUpdateOverlay();
    void showBrokenMicOverlay();
    // These answer the overlay: the current one when it is of the kind
    // already (with its state, such as the wizard's step), the new one
    // otherwise, null without a host.
    ZRMXFirstStartWizardOverlayView* showFirstStartWizardOverlay();
    ZRMXWizardFinishedOverlayView* showWizardFinishedOverlay();

    // Deletes the current overlay, if any, and forgets it.
    void removeOverlay();
    bool hasOverlay() const;

    bool isLoadingOverlay() const;
    bool isNoMicrophoneOverlay() const;
    bool isFirmwareUpdateOverlay() const;
    bool isBrokenMicOverlay() const;
    bool isFirstStartWizardOverlay() const;
    bool isWizardFinishedOverlay() const;

    // Sizes the current overlay to the host, styles it and shows it.
    void placeOverlay();
    // The broken-microphone overlay's repair button: the owner starts the
    // repair, and the firmware-update overlay takes over.
    void onRepairActionTriggered();

private:
    template <class Overlay>
    Overlay* show();
    template <class Overlay>
    bool isCurrent() const;
};
