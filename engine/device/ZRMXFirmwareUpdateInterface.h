#pragma once

// What the program asks of a firmware updater (ZRMXManager::GetFirmwareUpdater):
// the version in a firmware file, the start of an update and its state and
// progress while it runs. States: 0 idle, 1 initialising, 2 preparing,
// 3 download in progress, 5 succeeded, 6 failed.

#include <string>

#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRMXFirmwareVersion.h"
#include "ZRMXInputSelector.h"

class MIXORA_API ZRMXFirmwareUpdateInterface
{
public:
    virtual ~ZRMXFirmwareUpdateInterface() = default;

    virtual ZRMXFirmwareVersion GetFirmwareVersionFromFile(std::string path) = 0;
    virtual ZRAVResult ResetFirmwareUpdate() = 0;
    virtual ZRAVResult DoFirmwareUpdate(std::string path) = 0;
    // Percent, 0 to 100.
    virtual int GetProgress() = 0;
    virtual int GetState() = 0;
    virtual void SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector) = 0;
};
