/*
 * Describes the simulated device tree: nodes carrying their config, a numeric devInst and one
 * interface path per interface, kept in a list guarded by the tree's mutex.
 */
#pragma once

#include "SimDevices.h"

#include <memory>
#include <mutex>

namespace mixora::platform
{

struct DeviceNode
{
    sim::DeviceConfig config;
    DWORD devInst = 0;
    std::vector<std::string> paths; // one per interface
};

struct DeviceTree
{
    std::mutex mutex;
    std::vector<std::shared_ptr<DeviceNode>> devices;
    DWORD nextDevInst = 1;
    std::shared_ptr<DeviceNode> Find(const std::string& instanceId);
    std::shared_ptr<DeviceNode> Find(DWORD devInst);
};

DeviceTree& Devices();

} // namespace mixora::platform
