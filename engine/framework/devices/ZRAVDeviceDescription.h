#pragma once

// The serialisable description of a device: its descriptor and whether it
// is present. The JSON form carries the name, the path and the presence.

#include <string>

#include "ZRAVDeviceDescriptor.h"
#include "ZRAVJSONSerializationInterface.h"

class ZRAVDeviceDescription : public ZRAVJSONSerializationInterface, public ZRAVDeviceDescriptor
{
public:
    ZRAVDeviceDescription() = default;
    explicit ZRAVDeviceDescription(const ZRAVDeviceDescriptor& descriptor) : ZRAVDeviceDescriptor(descriptor) {}
    ZRAVDeviceDescription(const ZRAVDeviceDescription&) = default;
    ZRAVDeviceDescription& operator=(const ZRAVDeviceDescription&) = default;
    virtual ~ZRAVDeviceDescription() = default;

    // {"Device Name", "Device Path", "Device Present"}.
    std::string ToJSON() const override;
    // Takes the name and the path (missing ones read as empty) and marks
    // the device present; ErrInvalidParameter when the text cannot be read.
    ZRAVResult FromJSON(const std::string& json) override;

    bool present = false;
};
