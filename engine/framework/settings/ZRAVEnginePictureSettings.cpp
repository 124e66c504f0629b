/*
 * Converts the four picture values to and from a flat JSON object whose member names match the
 * field names. ToJSON writes all four values, and FromJSON reads back only the members it finds.
 */
#include "ZRAVEnginePictureSettings.h"

#include "TJSON.h"

std::string ZRAVEnginePictureSettings::ToJSON() const
{
    TJSON json;
    json.SetInt("pictureBrightness", pictureBrightness);
    json.SetInt("pictureContrast", pictureContrast);
    json.SetInt("pictureSaturation", pictureSaturation);
    json.SetInt("pictureHue", pictureHue);
    int32_t level = 0;
    return json.ExportString(&level);
}

ZRAVResult ZRAVEnginePictureSettings::FromJSON(const std::string& text)
{
    const TJSON json(text.c_str());
    // Key and field pairs keep the names read here in step with the names ToJSON writes, and let
    // one loop fill every field.
    const struct
    {
        const char* key;
        int64_t* field;
    } members[] = {
        {"pictureBrightness", &pictureBrightness},
        {"pictureContrast", &pictureContrast},
        {"pictureSaturation", &pictureSaturation},
        {"pictureHue", &pictureHue},
    };
    for (const auto& member : members)
    {
        const TJSON value = json.Get(member.key);
        // An absent member is skipped, so the field keeps its earlier value.
        if (value.IsValid())
            *member.field = value.GetInt();
    }
    return ZRAVResult::Ok;
}
