/*
 * Finds the main microphone through the engine's manager, its firmware updater by hardware id and
 * the firmware file by microphone type, then asks the updater for the version stored in that file.
 */
#include "ZRMXEngineHelpersFirmware.h"

#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXManager.h"
#include "ZRMXMicrophoneInterface.h"

#include <memory>
#include <string>

namespace ZRMXEngineHelpers
{

ZRMXFirmwareVersion availableFirmwareVersion()
{
    ZRMXFirmwareVersion result(ZRMXFirmwareVersion::Unknown);
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    if (!manager->GetMicrophoneInterface(manager->GetMainMicrophoneInput(), &microphone).Succeeded() || !microphone)
        return result;
    // The updater is held weakly: an expired one locks to null and the result stays Unknown.
    const std::shared_ptr<ZRMXFirmwareUpdateInterface> updater =
        manager->GetFirmwareUpdater(microphone->GetHardwareId()).lock();
    if (!updater)
        return result;
    std::string path;
    if (manager->GetFirmwarePath(microphone->GetMicrophoneType(), path).Succeeded())
        result = updater->GetFirmwareVersionFromFile(path);
    return result;
}

} // namespace ZRMXEngineHelpers
