#pragma once

// Settings of the streaming feature. The JSON form groups width and height
// in a "maxResolution" object.

#include <cstdint>
#include <string>

#include "ZRAVJSONSerializationInterface.h"

class ZRAVRelaycastSettings : public ZRAVJSONSerializationInterface
{
public:
    ZRAVRelaycastSettings() = default;
    ZRAVRelaycastSettings(const ZRAVRelaycastSettings&) = default;
    ZRAVRelaycastSettings& operator=(const ZRAVRelaycastSettings&) = default;
    virtual ~ZRAVRelaycastSettings() = default;

    bool operator==(const ZRAVRelaycastSettings& other) const
    {
        return enabled == other.enabled && width == other.width && height == other.height &&
               maxFramerateFps == other.maxFramerateFps && useGPUConversion == other.useGPUConversion;
    }
    bool operator!=(const ZRAVRelaycastSettings& other) const { return !(*this == other); }

    std::string ToJSON() const override;
    // Replaces every field: a member that is missing or of another kind
    // gives the reader's default (1920 x 1080, 60 fps, both flags true).
    // Text that is not JSON gives ErrInvalidParameter and changes nothing.
    ZRAVResult FromJSON(const std::string& json) override;

    bool enabled = false;
    int32_t width = 1920;
    int32_t height = 1080;
    double maxFramerateFps = 60.0;
    bool useGPUConversion = true;
};
