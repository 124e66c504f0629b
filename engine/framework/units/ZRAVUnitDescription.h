#pragma once

// A value record that describes one pipeline unit.

#include <cstdint>
#include <string>

struct ZRAVUnitDescription
{
    // Values of kind.
    static constexpr int32_t kKindPipeline = 0;
    static constexpr int32_t kKindSource = 1;
    static constexpr int32_t kKindSink = 2;
    static constexpr int32_t kKindFilter = 3;

    std::string name;
    int32_t kind = kKindPipeline;
    // The unit's object id; in a description made by enumeration, the
    // source id.
    std::string objectID;
    // True when the unit's owner still exists.
    bool owned = false;
    std::string ownerName;
    std::string ownerObjectID;
    std::string infoText;
};
