/*
 * Implements the presenter with two templates. show<T> reuses a current overlay of type T, or
 * releases the current one and builds a T on the host. isCurrent<T> tests the current overlay's
 * class with qobject_cast. Each new overlay ends in placeOverlay, and each removal goes through
 * ReleaseOverlay. Only the broken-microphone overlay has a signal wired back to the presenter.
 */
#include "ZRMXOverlayPresenter.h"

#include "MainViewModel.h"
#include "ZRMXBrokenMicOverlayView.h"
#include "ZRMXFirmwareUpdateOverlayView.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXLoadingOverlayView.h"
#include "ZRMXNoMicrophoneOverlayView.h"
#include "ZRMXStyle.h"
#include "ZRMXWizardFinishedOverlayView.h"
#include "ZRQTSafeConnect.h"

#include <QWidget>
#include <type_traits>

namespace
{

// An overlay whose own signal is being delivered is hidden now and deleted
// from the event loop; otherwise it goes at once.
void ReleaseOverlay(ZRMXOverlayView* overlay)
{
    if (overlay == nullptr)
        return;
    if (overlay->isDeliveringOwnSignal())
    {
        overlay->hide();
        overlay->deleteLater();
        return;
    }
    delete overlay;
}

} // namespace

ZRMXOverlayPresenter::~ZRMXOverlayPresenter()
{
    // Releases the current overlay in the same way. An overlay still delivering its own signal is
    // therefore left to deleteLater.
    removeOverlay();
}

template <class Overlay>
bool ZRMXOverlayPresenter::isCurrent() const
{
    // qobject_cast answers null both for an empty pointer and for an overlay of another class, so
    // neither counts as current.
    return qobject_cast<Overlay*>(currentOverlay.data()) != nullptr;
}

template <class Overlay>
Overlay* ZRMXOverlayPresenter::show()
{
    // Returning the existing overlay keeps its state and skips placeOverlay, so it is neither
    // resized nor restyled here.
    if (auto* current = qobject_cast<Overlay*>(currentOverlay.data()))
        return current;
    // The old overlay is released before the new one is built, so the host never carries two
    // overlays from this presenter.
    removeOverlay();
    if (host == nullptr)
        return nullptr;
    auto* overlay = new Overlay(host);
    currentOverlay = overlay;
    // This is a compile-time branch. The context object of the connection is the overlay itself,
    // so the connection ends when the overlay is deleted.
    if constexpr (std::is_same_v<Overlay, ZRMXBrokenMicOverlayView>)
        ZRQTSafeConnect::connect(overlay, &ZRMXBrokenMicOverlayView::repairActionTriggered, overlay,
                                 [this] { onRepairActionTriggered(); });
    placeOverlay();
    return overlay;
}

void ZRMXOverlayPresenter::showLoadingOverlay()
{
    show<ZRMXLoadingOverlayView>();
}

void ZRMXOverlayPresenter::showNoMicrophoneOverlay()
{
    show<ZRMXNoMicrophoneOverlayView>();
}

void ZRMXOverlayPresenter::showFirmwareUpdateOverlay()
{
    show<ZRMXFirmwareUpdateOverlayView>();
}

void ZRMXOverlayPresenter::showBrokenMicOverlay()
{
    show<ZRMXBrokenMicOverlayView>();
}

ZRMXFirstStartWizardOverlayView* ZRMXOverlayPresenter::showFirstStartWizardOverlay()
{
    return show<ZRMXFirstStartWizardOverlayView>();
}

ZRMXWizardFinishedOverlayView* ZRMXOverlayPresenter::showWizardFinishedOverlay()
{
    return show<ZRMXWizardFinishedOverlayView>();
}

void ZRMXOverlayPresenter::removeOverlay()
{
    ZRMXOverlayView* overlay = currentOverlay.data();
    // The pointer is cleared before the release. During a deferred delete, hasOverlay and the type
    // tests already see no overlay.
    currentOverlay.clear();
    ReleaseOverlay(overlay);
}

bool ZRMXOverlayPresenter::hasOverlay() const
{
    return !currentOverlay.isNull();
}

bool ZRMXOverlayPresenter::isLoadingOverlay() const
{
    return isCurrent<ZRMXLoadingOverlayView>();
}

bool ZRMXOverlayPresenter::isNoMicrophoneOverlay() const
{
    return isCurrent<ZRMXNoMicrophoneOverlayView>();
}

bool ZRMXOverlayPresenter::isFirmwareUpdateOverlay() const
{
    return isCurrent<ZRMXFirmwareUpdateOverlayView>();
}

bool ZRMXOverlayPresenter::isBrokenMicOverlay() const
{
    return isCurrent<ZRMXBrokenMicOverlayView>();
}

bool ZRMXOverlayPresenter::isFirstStartWizardOverlay() const
{
    return isCurrent<ZRMXFirstStartWizardOverlayView>();
}

bool ZRMXOverlayPresenter::isWizardFinishedOverlay() const
{
    return isCurrent<ZRMXWizardFinishedOverlayView>();
}

void ZRMXOverlayPresenter::placeOverlay()
{
    ZRMXOverlayView* overlay = currentOverlay.data();
    if (overlay == nullptr || host == nullptr)
        return;
    // Covers the host's current full size from its top-left corner.
    overlay->setGeometry(0, 0, host->width(), host->height());
    overlay->setStyleSheet(ZRMXStyle::overlayStyleSheet());
    overlay->showOverlay();
}

void ZRMXOverlayPresenter::onRepairActionTriggered()
{
    // The owner starts the repair before the overlay changes. With the default constructor the
    // owner is null, and then only the overlay switches.
    if (owner != nullptr)
        owner->startMicrophoneRepair();
    // Already on the firmware-update overlay, so there is nothing to replace.
    if (isFirmwareUpdateOverlay())
        return;
    // This runs inside the broken-microphone overlay's own signal. ReleaseOverlay only hides that
    // overlay now and deletes it later.
    removeOverlay();
    if (host == nullptr)
        return;
    // Built directly rather than through show, because the one case where show would reuse an
    // overlay is already excluded above.
    currentOverlay = new ZRMXFirmwareUpdateOverlayView(host);
    placeOverlay();
}
