#pragma once

// A value record that describes an available capture source: the unit part
// plus the source's type, usage and device path.

#include <cstdint>
#include <string>

#include "ZRAVUnitDescription.h"

struct ZRAVSourceDescription : public ZRAVUnitDescription
{
    int32_t sourceType = 0;
    int32_t usage = 0;
    std::string devicePath;
    // A second device text; empty unless the enumerating code fills it.
    std::string extraText;

    ZRAVSourceDescription() = default;
    // Kind source, not owned, no owner or info text; the object id is the
    // source id of the new description.
    ZRAVSourceDescription(const std::string& name, int32_t sourceType, int32_t usage, const std::string& devicePath,
                          const std::string& extraText);

    // The device path, or its first 76 characters for devices whose paths
    // carry a varying suffix.
    std::string GetSourceKey() const;
    // The decimal 64-bit FNV-1a hash of name (left out when withName is
    // false), source key and source type.
    std::string MakeSourceID(bool withName = true) const;
};
