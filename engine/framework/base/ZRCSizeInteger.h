#pragma once

// The value of Size properties. Compiled into both the engine and the
// program.

#include <cstdint>
#include <string>

struct ZRCSizeInteger
{
    int32_t width = 0;
    int32_t height = 0;

    ZRCSizeInteger() = default;
    ZRCSizeInteger(int32_t w, int32_t h) : width(w), height(h) {}

    bool operator==(const ZRCSizeInteger& other) const { return width == other.width && height == other.height; }
    bool operator!=(const ZRCSizeInteger& other) const { return !(*this == other); }

    // Ordered by pixel count where sizes key ordered maps.
    bool operator<(const ZRCSizeInteger& other) const
    {
        return static_cast<int64_t>(width) * height < static_cast<int64_t>(other.width) * other.height;
    }

    // "1920x1080"
    std::string ToString() const { return std::to_string(width) + "x" + std::to_string(height); }
};
