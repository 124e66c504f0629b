#pragma once

// The Windows part of the pipeline manager: the render sinks of types 5
// (WASAPI) and 6 (waveOut), the capture sources from the endpoint
// enumeration, the two Windows device observer subjects, and the platform
// steps of the manager's Init, Deinit and destruction.
//
// Installed in the manager when the engine library loads. The source
// listing runs on whichever thread asks the manager for sources; the
// subjects are created on the thread that initialises the manager, whose
// message loop then delivers the device-change messages.

#include "ZRAVManagerPlatform.h"

class ZRAVManagerPlatformWindows : public ZRAVManagerPlatform
{
public:
    // The process's instance, installed in the manager on the first call
    // (also made when the library loads). Never destroyed.
    static ZRAVManagerPlatformWindows& Install();

    std::shared_ptr<ZRAVUnit> CreateSink(const ZRAVSinkConfiguration& configuration) override;
    std::vector<ZRAVSourceDescription> GetAvailableSources() override;
    std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>> CreateDeviceObserverSubjects() override;
    ZRAVResult InitManager() override;
    void DeinitManager() override;
    void Destroy() override;
    int GetDeviceTypeFromDevicePath(const std::string& devicePath) override;
    int64_t GetReappearanceTimeFromDevicePath(const std::string& devicePath) override;
};
