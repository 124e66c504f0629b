/*
 * Builds and runs the first-start wizard's view models over the wizard model and the overlay.
 * setup stores the model and the overlay, creates the channel list, output strip and
 * output-selection view models, wraps them in a double-monitoring alert service and wires the
 * overlay's buttons. It must run before any navigation, since every handler tests for those view
 * models. NEXT and BACK change mCurrentPage, show the step kept for that page in mPageSteps, and
 * move the views onto the page in front. Choosing an output and adding the first channel advance
 * their page's step, and the page-control connections are made again after every page change.
 */
#include "ZRMXFirstStartWizardViewModel.h"

#include "InputMixerViewModel.h"
#include "MicSettingsViewModel.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXDoubleMonitoringAlertService.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXFirstStartAddFirstChannelPage.h"
#include "ZRMXFirstStartAllChannelsPage.h"
#include "ZRMXFirstStartSelectOutputPage.h"
#include "ZRMXFirstStartWizardModel.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRQTSafeConnect.h"

#include <QAbstractButton>

// The wizard is part of the main view model's first-start flow and logs on
// its channel; the program keeps a fixed set of channels.
ZRMX_LOG_CHANNEL("MainViewModel");

namespace
{

// The pages and the steps the overlay shows on them.
constexpr int kSelectOutputPage = 1;
constexpr int kAddFirstChannelPage = 2;
constexpr int kLastPage = 3;
// Steps 1 and 3 are the starting steps in mPageSteps for pages 1 and 2; steps 2 and 4 replace them
// once the page's task is done.
constexpr int kStepChooseOutput = 1;
constexpr int kStepOutputChosen = 2;
constexpr int kStepAddChannel = 3;
constexpr int kStepChannelAdded = 4;

} // namespace

ZRMXFirstStartWizardViewModel::ZRMXFirstStartWizardViewModel(QObject* parent) : ZRMXWebSocketDatasourceBase(parent) {}

ZRMXFirstStartWizardViewModel::~ZRMXFirstStartWizardViewModel()
{
    // The page connections go first, so no lambda holding this runs while the members below are
    // released; the alert service, which holds weak references to the view models, goes before
    // them.
    QObject::disconnect(mRatioConnection);
    QObject::disconnect(mPopoverConnection);
    mDoubleMonitoringAlertService.reset();
    mLocalMixOutputSelectionViewModel.reset();
    mLocalOutputViewModel.reset();
    mChannelListViewModel.reset();
    mWizardModel.reset();
    mPageSteps.clear();
}

ZRMXFirstStartWizardOverlayView* ZRMXFirstStartWizardViewModel::overlay() const
{
    return mOverlay.data();
}

int ZRMXFirstStartWizardViewModel::pageStep(int page) const
{
    // A page missing from mPageSteps yields 0; for page 2 this gives 3 until a channel was added,
    // then 4.
    const auto it = mPageSteps.find(page);
    return it == mPageSteps.end() ? 0 : it->second;
}

void ZRMXFirstStartWizardViewModel::setup(std::weak_ptr<ZRMXFirstStartWizardModel> model,
                                          ZRMXFirstStartWizardOverlayView* overlay,
                                          std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> reader)
{
    // Without the model nothing is stored, so every later handler finds no view models and
    // returns.
    if (!model.lock())
    {
        ZRMX_WRN("ZRMXFirstStartWizardViewModel::setup", "The wizard model is gone; nothing is set up.");
        return;
    }
    mWizardModel = model;
    mOverlay = overlay;
    // createViewModels needs mOverlay, set just above; with no overlay it builds nothing and the
    // alert service gets empty references.
    createViewModels(reader);
    mDoubleMonitoringAlertService = std::make_shared<ZRMXDoubleMonitoringAlertService>(
        std::weak_ptr<ZRMXDoubleMonitoringChannels>(mChannelListViewModel),
        std::weak_ptr<OutputViewModel>(mLocalOutputViewModel),
        std::weak_ptr<ZRMXLocalMixOutputSelectionViewModel>(mLocalMixOutputSelectionViewModel), overlay);
    connectPages();

    if (mOverlay.isNull())
        return;
    // The channels exist from the start, on the page that shows them first:
    // the headphone check on the select-output page asks about the
    // microphone's channel, which a list without a view would never build.
    ZRMXFirstStartAddFirstChannelPage* addPage = mOverlay->addFirstChannelPage();
    if (mChannelListViewModel && addPage != nullptr && addPage->channelListView() != nullptr)
    {
        mChannelListViewModel->setView(addPage->channelListView());
        mChannelListViewModel->rebuildChannels(false);
        mChannelListViewModel->setFirmwareUpdateButtonHidden(true);
    }
    // The listen switches of the wizard's strips show the engine's state.
    const auto monitored = static_cast<MonitorOutputType>(
        ZRMXAppHelpers::outputTypeFromMixerType(ZRMXManager::GetZRMXManager()->GetMonitorMixerType()));
    // Every page with an output strip gets the same engine value, so the switch is right whichever
    // page the user reaches.
    if (ZRMXFirstStartSelectOutputPage* page = mOverlay->selectOutputPage(); page && page->localOutputView())
        page->localOutputView()->monitorSwitched(monitored);
    if (addPage != nullptr && addPage->localOutputView() != nullptr)
        addPage->localOutputView()->monitorSwitched(monitored);
    if (ZRMXFirstStartAllChannelsPage* page = mOverlay->allChannelsPage(); page && page->localOutputView())
        page->localOutputView()->monitorSwitched(monitored);
}

void ZRMXFirstStartWizardViewModel::createViewModels(
    const std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader>& reader)
{
    // Both the model and the overlay are needed: the selection view model takes the overlay as its
    // parent widget, without which it shows no popover.
    const std::shared_ptr<ZRMXFirstStartWizardModel> model = mWizardModel.lock();
    if (!model || mOverlay.isNull())
        return;
    // The view models are owned by their shared references alone: a Qt
    // parent would delete them under a copy the control server still holds.
    mChannelListViewModel = std::make_shared<ZRMXChannelListViewModel>(
        std::weak_ptr<ZRMXChannelListModel>(model->channelListModel()), nullptr, reader);
    mLocalOutputViewModel =
        std::make_shared<OutputViewModel>(std::weak_ptr<OutputModel>(model->localOutputModel()), nullptr);
    // The channel list's alerts share the wizard's output strip and appear over the overlay.
    mChannelListViewModel->createAlertService(mLocalOutputViewModel, mOverlay.data());
    mLocalMixOutputSelectionViewModel = std::make_shared<ZRMXLocalMixOutputSelectionViewModel>(mOverlay.data());
}

void ZRMXFirstStartWizardViewModel::connectPages()
{
    // Returns if setup built nothing; NEXT and BACK then stay unconnected.
    if (!mChannelListViewModel || !mLocalMixOutputSelectionViewModel || mOverlay.isNull())
        return;
    ZRMXFirstStartWizardOverlayView* overlay = mOverlay.data();
    ZRQTSafeConnect::connect(overlay, &ZRMXFirstStartWizardOverlayView::clickedNext, this, [this] { navigate(false); });
    ZRQTSafeConnect::connect(overlay, &ZRMXFirstStartWizardOverlayView::clickedBack, this, [this] { navigate(true); });
    // The overlay is the receiver here, so this connection lives as long as the overlay; the
    // lambda needs nothing from this object.
    ZRQTSafeConnect::connect(overlay, &ZRMXFirstStartWizardOverlayView::clickedSoundSettings, overlay,
                             [] { ZRMXEngineHelpers::openAppVolumeSettings(); });
    ZRQTSafeConnect::connect(mChannelListViewModel.get(), &ZRMXChannelListViewModel::addedChannelFromUI, this,
                             &ZRMXFirstStartWizardViewModel::onChannelAdded);
    ZRQTSafeConnect::connect(mLocalMixOutputSelectionViewModel.get(),
                             &ZRMXLocalMixOutputSelectionViewModel::selectedOutputChanged, this,
                             &ZRMXFirstStartWizardViewModel::onSelectedOutputChanged);
    // Re-emitted with this object as its argument, so listeners of the wizard learn of changes in
    // its inner list.
    ZRQTSafeConnect::connect(mChannelListViewModel.get(), &ZRMXChannelListViewModel::channelsUpdated, this,
                             [this] { emit channelsUpdated(this); });
    connectPageControls();
}

void ZRMXFirstStartWizardViewModel::connectPageControls()
{
    // Drops the connections to the previous page's controls, so after a page change the old
    // strip's device button no longer opens the popover and each mic/PC change is checked once.
    QObject::disconnect(mRatioConnection);
    QObject::disconnect(mPopoverConnection);
    mRatioConnection = {};
    mPopoverConnection = {};

    // No connection is made when the channel list has no microphone settings view model.
    if (mChannelListViewModel)
        if (const std::shared_ptr<MicSettingsViewModel> micSettings = mChannelListViewModel->micSettingsViewModel())
            mRatioConnection = ZRQTSafeConnect::connect(
                micSettings.get(), &MicSettingsViewModel::ratioMicPcChangedByUI, this,
                [this](int newRatio, int oldRatio)
                {
                    if (mDoubleMonitoringAlertService)
                        mDoubleMonitoringAlertService->checkDirectMonitoring(newRatio, oldRatio);
                });

    // The strip of the page in front; on a page without one, no device button is connected.
    OutputView* strip = mOverlay.isNull() ? nullptr : mOverlay->currentLocalOutputView();
    if (strip != nullptr)
        mPopoverConnection = ZRQTSafeConnect::connect(strip, &OutputView::devicePopoverButtonClicked, this,
                                                      [this](QAbstractButton* anchor)
                                                      {
                                                          // A null anchor opens nothing, as the popover is
                                                          // placed below it.
                                                          if (mLocalMixOutputSelectionViewModel && anchor != nullptr)
                                                              mLocalMixOutputSelectionViewModel->showPopover(anchor);
                                                      });
}

void ZRMXFirstStartWizardViewModel::updatePage()
{
    // Only pages 1 and 2 carry the channel list and the output strip; on pages 0 and 3 the views
    // stay where they are.
    if (mOverlay.isNull() || (mCurrentPage != kSelectOutputPage && mCurrentPage != kAddFirstChannelPage))
        return;
    if (mChannelListViewModel)
    {
        mChannelListViewModel->setView(mOverlay->currentChannelListView());
        mChannelListViewModel->rebuildChannels(false);
        // The microphone panel opened from the wizard offers no firmware
        // update.
        mChannelListViewModel->setFirmwareUpdateButtonHidden(true);
    }
    if (mLocalOutputViewModel)
        mLocalOutputViewModel->setView(mOverlay->currentLocalOutputView());
    // Reconnects to the controls of the page now in front.
    connectPageControls();
}

void ZRMXFirstStartWizardViewModel::showStep(int step)
{
    if (!mOverlay.isNull())
        mOverlay->setStep(step);
}

void ZRMXFirstStartWizardViewModel::navigate(bool back)
{
    // Nothing moves until setup has built the view models.
    if (!mChannelListViewModel || !mLocalOutputViewModel)
        return;
    // BACK is not offered before the add-first-channel page.
    if (back && mCurrentPage <= kSelectOutputPage)
        return;
    // NEXT on page 3 finishes the wizard without changing the page.
    if (!back && mCurrentPage >= kLastPage)
    {
        ZRMX_DBG("ZRMXFirstStartWizardViewModel::navigate", "Wizard finished");
        emit wizardFinished();
        return;
    }
    // From page 1, NEXT goes to page 2 and shows step 3, or step 4 if a channel was added on an
    // earlier visit.
    mCurrentPage += back ? -1 : 1;
    const int step = pageStep(mCurrentPage);
    ZRMX_DBG("ZRMXFirstStartWizardViewModel::navigate", "Page %d, step %d", mCurrentPage, step);
    showStep(step);
    updatePage();
    // Step 1 is shown only while page 1's output has not been chosen; a later visit shows step 2
    // and keeps the strip as it is.
    if (step == kStepChooseOutput)
    {
        // The strip names no device until the user picks one; nothing is
        // selected or configured.
        ZRMX_Settings::ZRMXOutputSelector placeholder;
        placeholder.SetName(tr("Select output device").toStdString());
        mLocalOutputViewModel->showOutput(placeholder);
    }
}

void ZRMXFirstStartWizardViewModel::onChannelAdded()
{
    // Only the first channel added on page 2 at step 3 counts; later additions, and additions on
    // other pages, change no step.
    if (mCurrentPage != kAddFirstChannelPage || pageStep(mCurrentPage) != kStepAddChannel)
        return;
    // Stored, so going BACK and then NEXT shows step 4 again instead of the starting step.
    mPageSteps[mCurrentPage] = kStepChannelAdded;
    showStep(kStepChannelAdded);
    // The channel list and the output strip move to the all-channels page.
    updatePage();
}

void ZRMXFirstStartWizardViewModel::onSelectedOutputChanged(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    // Without the alert service the choice neither raises an alert nor advances the step.
    if (!mDoubleMonitoringAlertService)
        return;
    // Applied, or asked about first; the step advances either way.
    mDoubleMonitoringAlertService->checkHeadphoneMonitoring(output);
    // Later choices, and choices made on other pages, are still checked for headphone monitoring
    // but leave the steps alone.
    if (mCurrentPage != kSelectOutputPage || pageStep(mCurrentPage) != kStepChooseOutput)
        return;
    mPageSteps[mCurrentPage] = kStepOutputChosen;
    showStep(kStepOutputChosen);
    // The popover is closed once the first output is chosen, as the user would close it.
    if (mLocalMixOutputSelectionViewModel)
        mLocalMixOutputSelectionViewModel->hidePopover();
}

void ZRMXFirstStartWizardViewModel::setLocalOutput(const ZRMX_Settings::ZRMXOutputSelector& output,
                                                   bool skipReconfiguration)
{
    if (mLocalOutputViewModel)
        mLocalOutputViewModel->setOutput(output, skipReconfiguration);
    // setSelectedOutput emits nothing, so an output set from outside runs no headphone check and
    // advances no step.
    if (mLocalMixOutputSelectionViewModel)
        mLocalMixOutputSelectionViewModel->setSelectedOutput(output);
}

std::vector<std::shared_ptr<InputMixerViewModel>> ZRMXFirstStartWizardViewModel::inputMixerViewModels() const
{
    if (!mChannelListViewModel)
        return {};
    return mChannelListViewModel->channels();
}

std::shared_ptr<MicSettingsViewModel> ZRMXFirstStartWizardViewModel::micSettingsViewModel() const
{
    return mChannelListViewModel ? mChannelListViewModel->micSettingsViewModel() : nullptr;
}

MonitorOutputType ZRMXFirstStartWizardViewModel::monitorOutputType() const
{
    // Read from the engine at every call, so it follows a switch made elsewhere.
    return static_cast<MonitorOutputType>(
        ZRMXAppHelpers::outputTypeFromMixerType(ZRMXManager::GetZRMXManager()->GetMonitorMixerType()));
}

// The argument is discarded explicitly so the override keeps the base class's signature.
void ZRMXFirstStartWizardViewModel::setOutputType(MonitorOutputType type)
{
    (void)type;
}
