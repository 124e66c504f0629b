#include "MainViewModel.h"

#include "MainWindow.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"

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
    // Set before the start: a start that fails tells the delegate at once.
    mFirmwareUpdateRunning = true;
    // The view model lives as long as the process: the delegate reference
    // owns nothing.
    static const std::shared_ptr<ZRMXFirmwareUpdateServiceDelegate> self(this,
                                                                         [](ZRMXFirmwareUpdateServiceDelegate*) {});
    service.start(mMainWindow.get(), self);
}

void MainViewModel::firmwareUpdateFinished()
{
    mFirmwareUpdateRunning = false;
}
