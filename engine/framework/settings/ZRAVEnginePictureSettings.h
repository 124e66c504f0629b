/*
 * Holds four integer picture values of a capture source, with value equality and JSON
 * round-tripping through the serialization interface. The fields are public, and nothing here
 * checks their range.
 */
#pragma once

// Picture settings of a capture source.

#include <cstdint>
#include <string>

#include "ZRAVJSONSerializationInterface.h"

class ZRAVEnginePictureSettings : public ZRAVJSONSerializationInterface
{
public:
    ZRAVEnginePictureSettings() = default;
    ZRAVEnginePictureSettings(const ZRAVEnginePictureSettings&) = default;
    ZRAVEnginePictureSettings& operator=(const ZRAVEnginePictureSettings&) = default;
    virtual ~ZRAVEnginePictureSettings() = default;

    // All four values are compared, so a change in any one makes two settings unequal.
    bool operator==(const ZRAVEnginePictureSettings& other) const
    {
        return pictureBrightness == other.pictureBrightness && pictureContrast == other.pictureContrast &&
               pictureSaturation == other.pictureSaturation && pictureHue == other.pictureHue;
    }
    bool operator!=(const ZRAVEnginePictureSettings& other) const { return !(*this == other); }

    std::string ToJSON() const override;
    // Missing or null members leave their field; always Ok.
    ZRAVResult FromJSON(const std::string& json) override;

    // Every value starts at 0, which FromJSON keeps for members missing from the text.
    int64_t pictureBrightness = 0;
    int64_t pictureContrast = 0;
    int64_t pictureSaturation = 0;
    int64_t pictureHue = 0;
};
