/*
 * Compares, writes and reads one capture source's options as JSON through TJSON. ToJSON writes
 * every field and nests the picture settings as an object made from their own ToJSON text.
 * FromJSON reads the members back one by one and assigns a field only when its member is present,
 * so reading a partial document over an existing record keeps the values it does not mention. The
 * picture settings are read by handing their exported object text to their own FromJSON.
 */
#include "ZRAVEngineSourceSettings.h"

#include "TJSON.h"

bool ZRAVEngineSourceSettings::operator==(const ZRAVEngineSourceSettings& other) const
{
    // All thirteen fields take part, the nested picture settings through their own comparison, so
    // records that differ only in, say, audioInputVolumeHDMI compare unequal.
    return id == other.id && useCustomEDID == other.useCustomEDID && customEDIDFilePath == other.customEDIDFilePath &&
           edidMode == other.edidMode && enableHDR == other.enableHDR &&
           allowInterlacedFormats == other.allowInterlacedFormats && videoColorRange == other.videoColorRange &&
           pictureSettings == other.pictureSettings &&
           activateDeviceHDRToneMappingOnClose == other.activateDeviceHDRToneMappingOnClose &&
           audioInput == other.audioInput && audioInputVolumeLineIn == other.audioInputVolumeLineIn &&
           audioInputVolumeHDMI == other.audioInputVolumeHDMI && automaticUSBPipeMode == other.automaticUSBPipeMode;
}

std::string ZRAVEngineSourceSettings::ToJSON() const
{
    TJSON json;
    json.SetString("id", id);
    json.SetBool("useCustomEDID", useCustomEDID);
    json.SetString("customEDIDFilePath", customEDIDFilePath);
    json.SetInt("edidMode", edidMode);
    json.SetBool("enableHDR", enableHDR);
    json.SetBool("allowInterlacedFormats", allowInterlacedFormats);
    json.SetInt("videoColorRange", videoColorRange);
    json.SetInt("audioInput", audioInput);
    json.SetInt("audioInputVolumeLineIn", audioInputVolumeLineIn);
    json.SetInt("audioInputVolumeHDMI", audioInputVolumeHDMI);
    // The picture settings' text is parsed back into a TJSON value so that it nests as an object
    // rather than as a quoted string.
    json.SetObject("pictureSettings", TJSON(pictureSettings.ToJSON().c_str()));
    json.SetBool("activateDeviceHDRToneMappingOnClose", activateDeviceHDRToneMappingOnClose);
    json.SetBool("automaticUSBPipeMode", automaticUSBPipeMode);
    // ExportString is given a level counter that starts at 0 for the whole document.
    int32_t level = 0;
    return json.ExportString(&level);
}

ZRAVResult ZRAVEngineSourceSettings::FromJSON(const std::string& text)
{
    const TJSON json(text.c_str());
    // Each reader assigns only when the member is valid, which is how an absent key leaves the
    // field at whatever value the record already had.
    const auto readString = [&json](const char* key, std::string& field)
    {
        const TJSON value = json.Get(key);
        if (value.IsValid())
            field = value.GetString();
    };
    const auto readBool = [&json](const char* key, bool& field)
    {
        const TJSON value = json.Get(key);
        if (value.IsValid())
            field = value.GetBool();
    };
    const auto readInt = [&json](const char* key, int64_t& field)
    {
        const TJSON value = json.Get(key);
        if (value.IsValid())
            field = value.GetInt();
    };
    readString("id", id);
    readBool("useCustomEDID", useCustomEDID);
    readString("customEDIDFilePath", customEDIDFilePath);
    readInt("edidMode", edidMode);
    readBool("enableHDR", enableHDR);
    readBool("allowInterlacedFormats", allowInterlacedFormats);
    readInt("videoColorRange", videoColorRange);
    readInt("audioInput", audioInput);
    readInt("audioInputVolumeLineIn", audioInputVolumeLineIn);
    readInt("audioInputVolumeHDMI", audioInputVolumeHDMI);
    // A missing member hands over an empty object, which changes nothing.
    const TJSON picture = json.Get("pictureSettings");
    int32_t level = 0;
    // A member of another kind, such as a number or a string, also becomes "{}", so the picture
    // settings only ever parse an object.
    pictureSettings.FromJSON(picture.IsObject() ? picture.ExportString(&level) : std::string("{}"));
    readBool("activateDeviceHDRToneMappingOnClose", activateDeviceHDRToneMappingOnClose);
    readBool("automaticUSBPipeMode", automaticUSBPipeMode);
    return ZRAVResult::Ok;
}
