/*
 * Converts a device description to and from a flat JSON object; reading ignores "Device Present"
 * and always marks the device present.
 */
#include "ZRAVDeviceDescription.h"

#include <exception>

#include "TJSON.h"

std::string ZRAVDeviceDescription::ToJSON() const
{
    TJSON json;
    json.SetString("Device Name", deviceName);
    json.SetString("Device Path", devicePath);
    json.SetBool("Device Present", present);
    int32_t level = 0;
    return json.ExportString(&level);
}

ZRAVResult ZRAVDeviceDescription::FromJSON(const std::string& text)
{
    try
    {
        const TJSON json(text.c_str());
        deviceName = json.Get("Device Name").GetString();
        devicePath = json.Get("Device Path").GetString();
        present = true;
    }
    catch (const std::exception&)
    {
        // A throw after the name was assigned leaves the new name in place while the path keeps
        // its old value.
        return ZRAVResult::ErrInvalidParameter;
    }
    return ZRAVResult::Ok;
}
