// The main view model's repair of a microphone found in firmware mode and
// the end of a firmware update. The microphone panel's view model is the
// update service's delegate: its firmwareUpdateFinished signal brings the
// end back here.

#include "MainViewModel.h"

#include "MainWindow.h"
#include "MicSettingsViewModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRQTLevelmeterStereoViewModel.h"

void MainViewModel::startMicrophoneRepair()
{
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    if (manager->IsMicrophoneConnected() || !manager->IsDFUMicrophoneConnected())
        return;
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = manager->GetFirstDFUMicrophone().lock();
    const std::shared_ptr<ZRMXFirmwareUpdateInterface> updater = manager->GetFirmwareUpdater(std::string()).lock();
    if (!microphone || !updater)
        return;

    ZRMX_Settings::ZRMXInputSelector selector;
    selector.SetHardwareId(microphone->GetSerialNumber());
    updater->SetInputSelector(selector);

    ZRMXFirmwareUpdateService service;
    service.microphoneType = microphone->GetMicrophoneType();
    service.updater = updater;

    // Without the panel's view model nobody would hear of the update's end.
    const std::shared_ptr<MicSettingsViewModel> delegate =
        mChannelListViewModel ? mChannelListViewModel->micSettingsViewModel() : nullptr;
    if (!delegate)
        return;
    // Set before the start: a start that fails tells the delegate at once.
    mFirmwareUpdateRunning = true;
    service.start(mainWindow(), std::weak_ptr<MicSettingsViewModel>(delegate));
}

void MainViewModel::firmwareUpdateFinished()
{
    mFirmwareUpdateRunning = false;
    updateOverlaysVisibility();
    // The microphone comes back with a new firmware: the window stays
    // covered until the next decision finds the engine ready.
    showLoadingOverlay();
    ZRQTLevelmeterStereoViewModel::startTimer(kLevelMeterIntervalMs);
}
