#include "ZRMXInputSelector.h"

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ZRMXConstants.h"
#include "ZRMXSettingsJSONReading.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXInputSelector");

namespace ZRMX_Settings
{
namespace
{

const std::string kKeyType = "inputType";
const std::string kKeyName = "inputName";
const std::string kKeyHardwareId = "inputHardwareId";
const std::string kKeyProductId = "inputProductId";
const std::string kKeyVendorId = "inputVendorId";
const std::string kKeyMixerNodeId = "inputMixerNodeId";
const std::string kKeyMixerNodeGain = "inputMixerNodeGain";
const std::string kKeyMixerNodeMute = "inputMixerNodeMute";
const std::string kKeyFWVersion = "inputFWVersion";
const std::string kKeyLinked = "inputLinked";
const std::string kKeyDefault = "inputDefault";
const std::string kKeyCustomName = "inputCustomName";
const std::string kKeyLinkedDelta = "inputLinkedDelta";

// The driver marks the hardware ids of its channels with this word.
const std::string kDriverEnumerator = "tusbaudio_enum";

// A gain, level or ratio as read, limited to [low, high] (NaN: the
// fallback); a changed value is logged once, with the key.
double Limited(const std::string& key, double value, double low, double high, double fallback)
{
    double limited = value;
    if (JSONReading::LimitToRange(limited, low, high, fallback))
        ZON_WRN("ZRMX_Settings::ZRMXInputSelector::FromJSON", "\"%s\" of %g is out of range, read as %g", key.c_str(),
                value, limited);
    return limited;
}

// The name rules below are regular expressions in ECMAScript syntax, matched
// by hand: a backtracking matcher recurses once per character, and a
// hardware id comes from devices and from the settings file, so a long one
// would overflow the stack. In that syntax '.' matches every byte but the
// line terminators LF and CR, and "\d" the ASCII digits.
bool HasLineTerminator(std::string_view text)
{
    return text.find_first_of("\n\r") != std::string_view::npos;
}

class Cursor
{
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool Literal(std::string_view literal)
    {
        if (m_text.substr(m_position, literal.size()) != literal)
            return false;
        m_position += literal.size();
        return true;
    }
    // One digit or more.
    bool Digits()
    {
        const size_t start = m_position;
        while (m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9')
            ++m_position;
        return m_position > start;
    }
    size_t Position() const { return m_position; }
    std::string_view Rest() const { return m_text.substr(m_position); }

private:
    std::string_view m_text;
    size_t m_position = 0;
};

// A full match of "(pcm_)(in_|out_)(\d+_)(v_|c_)(\d+_)(sd\d+)(.*)": the length
// of groups 1 to 6 together, or npos without a match. The digit runs are
// followed by a character that is not a digit, so each group can match in
// one way only.
size_t MatchDriverChannelId(std::string_view text)
{
    Cursor cursor(text);
    const bool matched = cursor.Literal("pcm_") && (cursor.Literal("in_") || cursor.Literal("out_")) &&
                         cursor.Digits() && cursor.Literal("_") && (cursor.Literal("v_") || cursor.Literal("c_")) &&
                         cursor.Digits() && cursor.Literal("_") && cursor.Literal("sd") && cursor.Digits() &&
                         !HasLineTerminator(cursor.Rest());
    return matched ? cursor.Position() : std::string_view::npos;
}

uint64_t Fnv1a64(const std::string& text)
{
    uint64_t value = 14695981039346656037ull;
    for (const char c : text)
    {
        value ^= static_cast<unsigned char>(c);
        value *= 1099511628211ull;
    }
    return value;
}

} // namespace

ZRMXInputSelector::ZRMXInputSelector()
    : m_type(ZRMXInputTypeUnspecified), m_firmwareVersion(0), m_vendorId(0), m_productId(0), m_mixerNodeId(-1),
      m_mixerNodeGain(0.0), m_mixerNodeMute(false), m_linked(false), m_available(true), m_linkedDelta(0.0),
      m_default(false)
{
}

ZRMXInputSelector::ZRMXInputSelector(const ZRMXInputSelector& other) = default;
ZRMXInputSelector::ZRMXInputSelector(ZRMXInputSelector&& other) noexcept = default;
ZRMXInputSelector& ZRMXInputSelector::operator=(const ZRMXInputSelector& other) = default;
ZRMXInputSelector& ZRMXInputSelector::operator=(ZRMXInputSelector&& other) noexcept = default;
ZRMXInputSelector::~ZRMXInputSelector() = default;

void ZRMXInputSelector::SetName(std::string name)
{
    m_name = std::move(name);
    m_inputId = getInputIdFromHardwareId(m_hardwareId);
}

void ZRMXInputSelector::SetHardwareId(std::string hardwareId)
{
    m_hardwareId = std::move(hardwareId);
    m_inputId = getInputIdFromHardwareId(m_hardwareId);
}

std::string ZRMXInputSelector::GetCustomName() const
{
    return m_customName.empty() ? GetNameShort() : m_customName;
}

std::string ZRMXInputSelector::GetNameShort() const
{
    if (m_type != ZRMXInputTypeVirtualChannel)
        return m_name;
    std::string name = m_name;
    // "Mixora (.+)": the name after the product name and one blank.
    const std::string prefix = kZRMXProductName + " ";
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        !HasLineTerminator(std::string_view(name).substr(prefix.size())))
        name.erase(0, prefix.size());
    // "(.+) \((.+)\)": everything before the last " (" that still leaves a
    // non-empty text before the closing parenthesis at the end.
    if (name.size() >= 5 && name.back() == ')' && !HasLineTerminator(name))
    {
        const size_t open = name.rfind(" (", name.size() - 4);
        if (open != std::string::npos && open >= 1)
            name.erase(open);
    }
    return name;
}

bool ZRMXInputSelector::IsTervaneMicrophone() const
{
    return m_type == ZRMXInputTypeTervaneMicrophone || m_type == ZRMXInputTypeTervaneMicrophoneOther;
}

bool ZRMXInputSelector::EqualsMixerTypeUnspecifically(const ZRMXInputSelector& a, const ZRMXInputSelector& b)
{
    if (a.m_type != b.m_type || a.m_name != b.m_name || a.m_vendorId != b.m_vendorId ||
        a.m_productId != b.m_productId || a.m_mixerNodeId != b.m_mixerNodeId ||
        a.m_firmwareVersion != b.m_firmwareVersion || a.m_default != b.m_default || a.m_inputId != b.m_inputId)
        return false;
    if (!a.m_devicePath.empty() && !b.m_devicePath.empty())
        return a.m_devicePath == b.m_devicePath;
    return true;
}

uint64_t ZRMXInputSelector::hash(const std::string& a, const std::string& b)
{
    return Fnv1a64(a) ^ (Fnv1a64(b) << 1);
}

std::string ZRMXInputSelector::getInputIdFromHardwareId(const std::string& hardwareId)
{
    if (hardwareId.find(kDriverEnumerator) == std::string::npos)
        return hardwareId;
    std::string rest = hardwareId;
    const size_t backslash = rest.find('\\');
    if (backslash != std::string::npos)
        rest.erase(0, backslash + 1);
    const size_t length = MatchDriverChannelId(rest);
    if (length != std::string_view::npos)
        rest.erase(length);
    return rest;
}

std::string ZRMXInputSelector::ToJSON() const
{
    const nlohmann::json json = *this;
    return json.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

ZRAVResult ZRMXInputSelector::FromJSON(const std::string& text)
{
    ZRAVResult result = ZRAVResult::ErrInvalidParameter;
    try
    {
        ZRMXInputSelector read = FromJSONInternal(JSONReading::ParseText(text));
        *this = std::move(read);
        result = ZRAVResult::Ok;
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR("ZRMX_Settings::ZRMXInputSelector::FromJSON", "%s", error.what());
    }
    return result;
}

ZRMXInputSelector ZRMXInputSelector::FromJSONInternal(const nlohmann::json& json)
{
    using namespace JSONReading;
    ZRMXInputSelector selector;
    selector.m_type = static_cast<ZRMXInputType>(RequireInt32(json, kKeyType));
    selector.SetHardwareId(OptionalString(json, kKeyHardwareId, ""));
    selector.m_vendorId = OptionalUInt32(json, kKeyVendorId, 0);
    selector.m_productId = OptionalUInt32(json, kKeyProductId, 0);
    // Read as unsigned: a node id of -1 comes back as 0.
    selector.m_mixerNodeId = static_cast<int32_t>(OptionalUInt32(json, kKeyMixerNodeId, 0));
    selector.m_mixerNodeGain = Limited(kKeyMixerNodeGain, OptionalFloat(json, kKeyMixerNodeGain, 0.0f), 0.0, 1.0, 0.0);
    selector.m_mixerNodeMute = OptionalBoolean(json, kKeyMixerNodeMute, false);
    selector.m_firmwareVersion = OptionalInt32(json, kKeyFWVersion, 0);
    selector.m_customName = OptionalString(json, kKeyCustomName, "");
    selector.m_linked = OptionalBoolean(json, kKeyLinked, false);
    // The offset between two gains of 0 to 1.
    selector.m_linkedDelta = Limited(kKeyLinkedDelta, OptionalFloat(json, kKeyLinkedDelta, 0.0f), -1.0, 1.0, 0.0);
    selector.m_default = OptionalBoolean(json, kKeyDefault, false);
    selector.SetName(OptionalString(json, kKeyName, ""));
    return selector;
}

void to_json(nlohmann::json& json, const ZRMXInputSelector& selector)
{
    json = nlohmann::json::object();
    json[kKeyType] = static_cast<int32_t>(selector.m_type);
    json[kKeyName] = selector.m_name;
    json[kKeyHardwareId] = selector.m_hardwareId;
    json[kKeyProductId] = selector.m_productId;
    json[kKeyVendorId] = selector.m_vendorId;
    json[kKeyMixerNodeId] = selector.m_mixerNodeId;
    json[kKeyMixerNodeGain] = selector.m_mixerNodeGain;
    json[kKeyMixerNodeMute] = selector.m_mixerNodeMute;
    json[kKeyFWVersion] = selector.m_firmwareVersion;
    json[kKeyLinked] = selector.m_linked;
    json[kKeyDefault] = selector.m_default;
    const std::string customName = selector.GetCustomName();
    if (!customName.empty())
        json[kKeyCustomName] = customName;
    if (selector.m_linkedDelta != 0.0)
        json[kKeyLinkedDelta] = selector.m_linkedDelta;
}

void from_json(const nlohmann::json& json, ZRMXInputSelector& selector)
{
    selector = ZRMXInputSelector::FromJSONInternal(json);
}

} // namespace ZRMX_Settings
