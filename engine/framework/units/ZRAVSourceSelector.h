#pragma once

// Selects a source by type, usage and device path (the numbering of the
// source descriptions).

#include <cstdint>
#include <string>

#include "ZRAVJSONSerializationInterface.h"

class ZRAVSourceSelector : public ZRAVJSONSerializationInterface
{
public:
    ZRAVSourceSelector() = default;
    ZRAVSourceSelector(const ZRAVSourceSelector&) = default;
    ZRAVSourceSelector& operator=(const ZRAVSourceSelector&) = default;
    virtual ~ZRAVSourceSelector() = default;

    bool operator==(const ZRAVSourceSelector& other) const
    {
        return sourceDeviceType == other.sourceDeviceType && sourceUsageType == other.sourceUsageType &&
               sourceDevicePath == other.sourceDevicePath;
    }
    bool operator!=(const ZRAVSourceSelector& other) const { return !(*this == other); }

    std::string ToJSON() const override;
    // Members that are missing, null or (for the two numbers) negative
    // leave their field; always Ok.
    ZRAVResult FromJSON(const std::string& json) override;

    int32_t sourceDeviceType = 9;
    int32_t sourceUsageType = 1;
    std::string sourceDevicePath;
};
