#pragma once

// What the platform's device layer knows of one device endpoint.

#include <cstdint>
#include <memory>
#include <string>

#include "ZRAVDeviceCapabilities.h"

struct ZRAVDeviceDescriptor
{
    // Values of flow.
    static constexpr int32_t kFlowCapture = 1;
    static constexpr int32_t kFlowRender = 2;

    // The interface's friendly name.
    std::string deviceName;
    // The endpoint id.
    std::string devicePath;
    std::string deviceInterfacePath;
    std::string deviceInstanceId;
    int32_t flow = 0;
    int32_t reserved = 0;
    // The endpoint's capabilities record, when the device layer has one.
    std::shared_ptr<ZRAVDeviceCapabilities> capabilities;
};
