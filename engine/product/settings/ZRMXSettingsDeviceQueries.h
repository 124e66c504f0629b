#pragma once

// What the settings document asks of the engine's device lists when it
// builds default settings (engine-internal). The engine manager installs
// its implementation; without one, the lists are empty and no virtual
// device is initialised.

#include <memory>
#include <string>
#include <vector>

#include "ZRMXInputSelector.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXSettingsTypes.h"

namespace ZRMX_Settings
{

class ZRMXSettingsDeviceQueries
{
public:
    virtual ~ZRMXSettingsDeviceQueries() = default;

    // The inputs present of the type (0: all).
    virtual std::vector<ZRMXInputSelector> GetAvailableInputs(ZRMXInputType type) = 0;
    // The outputs present of the type and device name.
    virtual std::vector<ZRMXOutputSelector> GetAvailableOutputs(ZRMXOutputType type, std::string deviceName) = 0;
    // Whether the driver's virtual device of that name is there.
    virtual bool IsVirtualDeviceInitialized(std::string deviceName) = 0;
};

// Installs the queries (an empty pointer removes them). Thread-safe; a
// query in progress keeps the implementation it started with.
void SetSettingsDeviceQueries(std::shared_ptr<ZRMXSettingsDeviceQueries> queries);
std::shared_ptr<ZRMXSettingsDeviceQueries> GetSettingsDeviceQueries();

} // namespace ZRMX_Settings
