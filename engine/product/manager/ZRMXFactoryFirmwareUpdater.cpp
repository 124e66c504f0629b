/*
 * Gives the factory its firmware updater class and joins that class's update threads at shutdown.
 */
#include "ZRMXFactory.h"

#include "ZRMXFirmwareUpdate.h"

namespace ZRMXFactory
{

std::shared_ptr<ZRMXFirmwareUpdateInterface> MakeFirmwareUpdater()
{
    return std::make_shared<ZRMXFirmwareUpdate>();
}

void JoinFirmwareUpdates()
{
    ZRMXFirmwareUpdate::JoinUpdateThreads();
}

} // namespace ZRMXFactory
