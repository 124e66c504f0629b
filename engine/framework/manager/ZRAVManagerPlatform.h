#pragma once

// The seam through which the platform's device layer supplies the manager's
// platform part: sinks of the platform's types, the capture sources, the
// device observer subjects, the platform steps of Init, Deinit and
// destruction, and what a device path tells of its device. The layer
// installs its implementation once, when it is loaded, before the manager
// is initialised; it stays for the life of the process. Without one the
// manager has no platform sources, subjects or device families.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZRAVResult.h"
#include "ZRAVSinkConfiguration.h"
#include "ZRAVSourceDescription.h"

class ZRAVDeviceObserverSubjectInterface;
class ZRAVUnit;

class ZRAVManagerPlatform
{
public:
    virtual ~ZRAVManagerPlatform() = default;

    virtual std::shared_ptr<ZRAVUnit> CreateSink(const ZRAVSinkConfiguration& configuration) = 0;
    virtual std::vector<ZRAVSourceDescription> GetAvailableSources() = 0;
    virtual std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>> CreateDeviceObserverSubjects() = 0;
    virtual ZRAVResult InitManager() = 0;
    virtual void DeinitManager() = 0;
    virtual void Destroy() = 0;
    virtual int GetDeviceTypeFromDevicePath(const std::string& devicePath) = 0;
    virtual int64_t GetReappearanceTimeFromDevicePath(const std::string& devicePath) = 0;

    // The installed platform part, or null. Any thread.
    static ZRAVManagerPlatform* Get();
    // Installs the platform part (kept, never deleted); null removes it.
    static void Install(ZRAVManagerPlatform* platform);
};
