/*
 * Converts an audio format to and from a flat JSON object whose member names are fixed below. The
 * sampleTypeInfo member only labels the sample type codes for readers and is never read back.
 */
#include "ZRAVAudioFormatConfiguration.h"

#include "TJSON.h"

namespace
{
const char* const kSampleRateKey = "sampleRateHz";
const char* const kChannelsKey = "numChannels";
const char* const kSampleTypeKey = "sampleType";
const char* const kChannelMaskKey = "channelMask";
const char* const kSampleTypeInfoKey = "sampleTypeInfo";
const char* const kSampleTypeInfo = "1-short,2-float";
} // namespace

std::string ZRAVAudioFormatConfiguration::ToJSON() const
{
    TJSON json;
    json.SetInt(kSampleRateKey, GetSampleRate());
    json.SetInt(kChannelsKey, GetNumChannels());
    json.SetInt(kSampleTypeKey, GetSampleType().GetCode());
    json.SetInt(kChannelMaskKey, GetChannelMask());
    json.SetString(kSampleTypeInfoKey, kSampleTypeInfo);
    return json.ExportString(nullptr);
}

ZRAVResult ZRAVAudioFormatConfiguration::FromJSON(const std::string& text)
{
    try
    {
        TJSON json(text.c_str());
        // The casts to 32 bits keep the low bits, so a stored -1 becomes 4294967295; fields set
        // before a throw stay changed.
        SetSampleRate(static_cast<uint32_t>(json.Get(kSampleRateKey).GetInt()));
        SetNumChannels(static_cast<uint32_t>(json.Get(kChannelsKey).GetInt()));
        SetChannelMask(static_cast<uint32_t>(json.Get(kChannelMaskKey).GetInt()));
        const int64_t type = json.Get(kSampleTypeKey).GetInt();
        // Only codes 1 and 2 are kept as they are; any other code becomes Unknown.
        SetSampleType(type == ZRAVAudioSampleType::Int16 || type == ZRAVAudioSampleType::Float
                          ? ZRAVAudioSampleType(static_cast<int32_t>(type))
                          : ZRAVAudioSampleType(ZRAVAudioSampleType::Unknown));
    }
    catch (...)
    {
        return ZRAVResult::ErrInvalidParameter;
    }
    return ZRAVResult::Ok;
}
