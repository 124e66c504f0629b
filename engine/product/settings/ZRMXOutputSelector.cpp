// mixora: no-unity-build
// (its form keys and range helper share names with the other selectors')
#include "ZRMXOutputSelector.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "ZRMXSettingsJSONReading.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXOutputSelector");

namespace ZRMX_Settings
{
namespace
{

// Keys of the JSON form. to_json writes all seven and FromJSONInternal reads them back, so
// renaming one stops files written under the old name from reading the same way.
const std::string kKeyType = "outputType";
const std::string kKeyTerminalType = "outputTerminalType";
const std::string kKeyHardwareId = "outputHardwareId";
const std::string kKeyLevel = "outputLevel";
const std::string kKeyMute = "outputMute";
const std::string kKeyVendorId = "outputVendorId";
const std::string kKeyProductId = "outputProductId";

// A gain, level or ratio as read, limited to [low, high] (NaN: the
// fallback); a changed value is logged once, with the key.
double Limited(const std::string& key, double value, double low, double high, double fallback)
{
    // LimitToRange works on a copy, so the value as read is still there for the message. For
    // example, a level of 1.5 limited to [0, 1] becomes 1 and is logged as "1.5 … read as 1".
    double limited = value;
    if (JSONReading::LimitToRange(limited, low, high, fallback))
        ZON_WRN("ZRMX_Settings::ZRMXOutputSelector::FromJSON", "\"%s\" of %g is out of range, read as %g", key.c_str(),
                value, limited);
    return limited;
}

} // namespace

// A default selector has an empty output id, so empty() is true, and any two default selectors
// compare equal.
ZRMXOutputSelector::ZRMXOutputSelector()
    : m_type(ZRMXOutputTypeUnspecified), m_productId(0), m_vendorId(0), m_mixerNodeId(0),
      m_terminalType(ZRMXOutputTerminalTypeNone), m_volume(0.0), m_mute(false), m_systemDefaultDevice(false)
{
}

ZRMXOutputSelector::ZRMXOutputSelector(const ZRMXOutputSelector& other) = default;
ZRMXOutputSelector::ZRMXOutputSelector(ZRMXOutputSelector&& other) noexcept = default;
ZRMXOutputSelector& ZRMXOutputSelector::operator=(const ZRMXOutputSelector& other) = default;
ZRMXOutputSelector& ZRMXOutputSelector::operator=(ZRMXOutputSelector&& other) noexcept = default;
ZRMXOutputSelector::~ZRMXOutputSelector() = default;

void ZRMXOutputSelector::SetHardwareId(std::string hardwareId)
{
    // The copy into the output id must come before the move; after the move the parameter is left
    // in a moved-from state.
    m_outputId = hardwareId;
    m_hardwareId = std::move(hardwareId);
}

std::string ZRMXOutputSelector::ToJSON() const
{
    // Goes through to_json below, so name, device path, mixer node id and the system-default flag
    // never reach the text.
    const nlohmann::json json = *this;
    return json.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

ZRAVResult ZRMXOutputSelector::FromJSON(const std::string& text)
{
    ZRAVResult result = ZRAVResult::ErrInvalidParameter;
    try
    {
        // The record is read into a temporary and assigned only after every key has been read, so
        // a throw partway through leaves *this as it was.
        ZRMXOutputSelector read = FromJSONInternal(JSONReading::ParseText(text));
        *this = std::move(read);
        result = ZRAVResult::Ok;
    }
    catch (const nlohmann::json::exception& error)
    {
        // Only the JSON library's exceptions are turned into ErrInvalidParameter; other exception
        // types pass to the caller.
        ZON_ERR("ZRMX_Settings::ZRMXOutputSelector::FromJSON", "%s", error.what());
    }
    return result;
}

ZRMXOutputSelector ZRMXOutputSelector::FromJSONInternal(const nlohmann::json& json)
{
    using namespace JSONReading;
    // Starts from a default record, so the fields that are not in the form come out with their
    // default values.
    ZRMXOutputSelector selector;
    selector.m_type = static_cast<ZRMXOutputType>(RequireInt32(json, kKeyType));
    selector.m_terminalType = static_cast<ZRMXOutputTerminalType>(RequireInt32(json, kKeyTerminalType));
    // Set through SetHardwareId so that the output id follows; a missing key gives an empty output
    // id.
    selector.SetHardwareId(OptionalString(json, kKeyHardwareId, ""));
    // Read as a float, widened to double and limited to [0, 1]; NaN reads as 0.
    selector.m_volume = Limited(kKeyLevel, OptionalFloat(json, kKeyLevel, 0.0f), 0.0, 1.0, 0.0);
    selector.m_mute = OptionalBoolean(json, kKeyMute, false);
    // Written unsigned, read back as signed 32-bit numbers.
    selector.m_vendorId = static_cast<uint32_t>(OptionalInt32(json, kKeyVendorId, 0));
    selector.m_productId = static_cast<uint32_t>(OptionalInt32(json, kKeyProductId, 0));
    return selector;
}

void to_json(nlohmann::json& json, const ZRMXOutputSelector& selector)
{
    // Replaces whatever json held with a fresh object.
    json = nlohmann::json::object();
    json[kKeyType] = static_cast<int32_t>(selector.m_type);
    json[kKeyTerminalType] = static_cast<int32_t>(selector.m_terminalType);
    json[kKeyHardwareId] = selector.m_hardwareId;
    json[kKeyLevel] = selector.m_volume;
    json[kKeyMute] = selector.m_mute;
    json[kKeyVendorId] = selector.m_vendorId;
    json[kKeyProductId] = selector.m_productId;
}

void from_json(const nlohmann::json& json, ZRMXOutputSelector& selector)
{
    // Lets json.get<ZRMXOutputSelector>() read a selector; unlike FromJSON, errors propagate to
    // the caller.
    selector = ZRMXOutputSelector::FromJSONInternal(json);
}

} // namespace ZRMX_Settings
