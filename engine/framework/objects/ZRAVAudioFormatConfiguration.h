#pragma once

// An audio format with a JSON form, for configuration records:
// {"sampleRateHz":48000,"numChannels":2,"sampleType":2,"channelMask":0,
//  "sampleTypeInfo":"1-short,2-float"}

#include <string>

#include "ZRAVAudioFormat.h"
#include "ZRAVJSONSerializationInterface.h"

class ZRAVAudioFormatConfiguration : public ZRAVAudioFormat, public ZRAVJSONSerializationInterface
{
public:
    using ZRAVAudioFormat::ZRAVAudioFormat;
    ZRAVAudioFormatConfiguration() = default;
    explicit ZRAVAudioFormatConfiguration(const ZRAVAudioFormat& format) : ZRAVAudioFormat(format) {}

    std::string ToJSON() const override;
    // Members that are missing read as 0; text that is not JSON reads as an
    // empty object. Never throws.
    ZRAVResult FromJSON(const std::string& json) override;
};
