#include "ZRMXFactory.h"

#include "ZRMXFirmwareUpdateInterface.h"

namespace ZRMXFactory
{

std::shared_ptr<ZRMXFirmwareUpdateInterface> MakeFirmwareUpdater()
{
    // No updater class in the engine yet: GetFirmwareUpdater answers an
    // expired reference.
    return nullptr;
}

} // namespace ZRMXFactory
