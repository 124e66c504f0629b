#pragma once

// Runs one firmware update of the microphone and shows its progress in a
// modal dialog: the engine's updater downloads the image on a thread of its
// own, the service polls its state and progress every 100 ms, waits for the
// user's "OK" at the end and then tells its delegate. The caller fills the
// three members and calls start; the run works on its own copy of them and
// outlives the service object. GUI thread only.

#include "ZRMXFirmwareUpdateServiceDelegate.h"
#include "ZRMXSettingsTypes.h"

#include <QString>
#include <memory>

class QWidget;
class ZRMXFirmwareUpdateInterface;

class ZRMXFirmwareUpdateService
{
public:
    ~ZRMXFirmwareUpdateService();

    // Shows the dialog over the parent and starts the update. A firmware
    // file that cannot be found, a missing updater or an updater that does
    // not start shows the failure text at once and waits here for "OK".
    // The delegate, when it still exists, is told exactly once.
    void start(QWidget* parent, std::weak_ptr<ZRMXFirmwareUpdateServiceDelegate> delegate);

    // The dialog's text for an update state (0 idle to 6 failed); empty for
    // any other state.
    static QString stateText(int state);

    // The file to install; empty means the engine's firmware file for the
    // microphone type.
    QString firmwarePath;
    ZRMXMicrophoneType microphoneType = ZRMXMicrophoneTypeNone;
    // The engine's updater for the microphone (ZRMXManager::GetFirmwareUpdater).
    std::shared_ptr<ZRMXFirmwareUpdateInterface> updater;
};
