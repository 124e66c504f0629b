/*
 * Serialises a source selector to a JSON object with the keys sourceDeviceType, sourceUsageType
 * and sourceDevicePath, and reads the same keys back into the fields.
 */
#include "ZRAVSourceSelector.h"

#include "TJSON.h"

std::string ZRAVSourceSelector::ToJSON() const
{
    TJSON json;
    json.SetInt("sourceDeviceType", sourceDeviceType);
    json.SetInt("sourceUsageType", sourceUsageType);
    json.SetString("sourceDevicePath", sourceDevicePath);
    int32_t level = 0;
    return json.ExportString(&level);
}

ZRAVResult ZRAVSourceSelector::FromJSON(const std::string& text)
{
    // Fields start from their current values, not the defaults, so reading into a used selector
    // keeps whatever the text does not set.
    const TJSON json(text.c_str());
    const TJSON type = json.Get("sourceDeviceType");
    if (type.IsValid() && type.GetInt() >= 0)
        sourceDeviceType = static_cast<int32_t>(type.GetInt());
    const TJSON usage = json.Get("sourceUsageType");
    if (usage.IsValid() && usage.GetInt() >= 0)
        sourceUsageType = static_cast<int32_t>(usage.GetInt());
    const TJSON path = json.Get("sourceDevicePath");
    if (path.IsValid())
        sourceDevicePath = path.GetString();
    return ZRAVResult::Ok;
}
