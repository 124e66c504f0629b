/*
 * Declares the options record of one capture source: a plain value type with default copies,
 * field-by-field equality and JSON conversion through the serialization interface. The engine
 * settings keep one such record per source in their sources vector.
 */
#pragma once

// Video options of one capture source.

#include <cstdint>
#include <string>

#include "ZRAVEnginePictureSettings.h"
#include "ZRAVJSONSerializationInterface.h"

class ZRAVEngineSourceSettings : public ZRAVJSONSerializationInterface
{
public:
    ZRAVEngineSourceSettings() = default;
    ZRAVEngineSourceSettings(const ZRAVEngineSourceSettings&) = default;
    ZRAVEngineSourceSettings& operator=(const ZRAVEngineSourceSettings&) = default;
    virtual ~ZRAVEngineSourceSettings() = default;

    bool operator==(const ZRAVEngineSourceSettings& other) const;
    bool operator!=(const ZRAVEngineSourceSettings& other) const { return !(*this == other); }

    // Writes every field, with pictureSettings nested as an object.
    std::string ToJSON() const override;
    // Missing or null members leave their field; always Ok.
    ZRAVResult FromJSON(const std::string& json) override;

    std::string id;
    bool useCustomEDID = false;
    std::string customEDIDFilePath;
    int64_t edidMode = 0;
    bool enableHDR = false;
    bool allowInterlacedFormats = false;
    int64_t videoColorRange = 0;
    ZRAVEnginePictureSettings pictureSettings;
    bool activateDeviceHDRToneMappingOnClose = false;
    int64_t audioInput = 0;
    int64_t audioInputVolumeLineIn = 0;
    int64_t audioInputVolumeHDMI = 0;
    bool automaticUSBPipeMode = false;
};
