/*
 * Loads the device capabilities file into a list of video-capture capability records and answers
 * lookups on that list, each under one mutex. Init checks the raw file (present, readable, UTF-8,
 * nesting no deeper than kCEJSONMaxDepth), imports it through the document handle, exports it
 * again as text and hands that text to ReadDocument, which parses it with nlohmann::json.
 * ReadDocument reads the defaults entry first, then reads every element of "deviceCapabilities" on
 * top of those defaults. Only a successful Init replaces the list and the allow-all flag. Lookups
 * copy records out rather than hand out references into the list.
 */
#include "ZRAVDeviceCapabilitiesManager.h"

#include <nlohmann/json.hpp>

#include "CEJSON.h"
#include "CZonJsonFile.h"
#include "CZonScopeTrace.h"
#include "TJSON.h"
#include "ZonFileIo.h"
#include "ZonLog.h"
#include "ZonString.h"

ZON_LOG_CHANNEL("ZRAVDeviceCapabilitiesManager");

namespace
{
using nlohmann::json;

// The member, or null when the value is not an object or lacks it.
const json* Member(const json& object, const char* key)
{
    // Arrays and scalars answer null, so every getter below falls back when an element is not an
    // object.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Integers count by their low 32 bits, signed or unsigned in the file.
bool ReadInt32(const json& object, const char* key, int32_t& value)
{
    const json* member = Member(object, key);
    if (!member || !member->is_number_integer())
        return false;
    // Negative numbers count through their two's-complement bits: -1 and 4294967295 both give -1,
    // and 4294967296 gives 0. A non-integer such as 1.5 is refused above.
    const uint64_t bits =
        member->is_number_unsigned() ? member->get<uint64_t>() : static_cast<uint64_t>(member->get<int64_t>());
    value = static_cast<int32_t>(static_cast<uint32_t>(bits));
    return true;
}

// The fallback is used only when the key is absent or not an integer; a present integer wins, even
// one outside the int32 range.
int32_t GetInt32(const json& object, const char* key, int32_t fallback)
{
    int32_t value = 0;
    return ReadInt32(object, key, value) ? value : fallback;
}

// Goes through the 32-bit reader, so a stored 5000000000 comes back as 705032704, and no result
// lies outside the int32 range.
int64_t GetInt64(const json& object, const char* key, int64_t fallback)
{
    int32_t value = 0;
    return ReadInt32(object, key, value) ? static_cast<int64_t>(value) : fallback;
}

// Keeps the low 16 of the 32 bits: 65537 reads as 1, and -1 reads as 65535.
uint16_t GetUInt16(const json& object, const char* key, uint16_t fallback)
{
    int32_t value = 0;
    return ReadInt32(object, key, value) ? static_cast<uint16_t>(static_cast<uint32_t>(value)) : fallback;
}

// Only a JSON true or false counts; 1 or "true" give the fallback.
bool GetBool(const json& object, const char* key, bool fallback)
{
    const json* member = Member(object, key);
    return member && member->is_boolean() ? member->get<bool>() : fallback;
}

std::string GetString(const json& object, const char* key, const std::string& fallback)
{
    const json* member = Member(object, key);
    return member && member->is_string() ? member->get<std::string>() : fallback;
}

// Any number, integer or not, is read as a double and narrowed to float.
float GetFloat(const json& object, const char* key, float fallback)
{
    const json* member = Member(object, key);
    return member && member->is_number() ? static_cast<float>(member->get<double>()) : fallback;
}

// A key missing from the object takes the ZRAVFirmwareInfo default, not the slot's earlier value.
// The slot's type is left as the caller set it.
void ReadFirmware(const json& object, ZRAVFirmwareInfo& slot)
{
    const ZRAVFirmwareInfo defaults;
    slot.fileName = GetString(object, "fileName", defaults.fileName);
    slot.version.value = GetInt64(object, "version", defaults.version.value);
    slot.version.format = GetInt32(object, "versionFormat", defaults.version.format);
    slot.updateDurationSec = GetInt64(object, "updateDurationSec", defaults.updateDurationSec);
    slot.hiddenFirmwareUpdate = GetBool(object, "hiddenFirmwareUpdate", defaults.hiddenFirmwareUpdate);
    slot.postAction = GetInt32(object, "postAction", defaults.postAction);
    slot.updateOrder = GetInt64(object, "updateOrder", defaults.updateOrder);
    slot.mustDisconnectHDMI = GetBool(object, "mustDisconnectHDMI", defaults.mustDisconnectHDMI);
}

// A missing or non-array key leaves the map as it was. An element without width, height or
// frameRate reads that value as 0. Because sizes compare by pixel count, 1920x1080 and 1080x1920
// are one key, and only the first stays.
void ReadResolutions(const json& object, const char* key, ZRAVResolutionMap& map)
{
    const json* member = Member(object, key);
    if (!member || !member->is_array())
        return;
    for (const json& element : *member)
    {
        const ZRCSizeInteger size(GetInt32(element, "width", 0), GetInt32(element, "height", 0));
        // emplace keeps an entry already there with the same pixel count.
        map.emplace(size, GetFloat(element, "frameRate", 0.0f));
    }
}

// Fills target from one element, taking each absent scalar field from defaults. The firmware slots
// and the two maps start from target's own values, not from defaults, so a freshly made target
// gets none of the defaults entry's firmware or sizes; reserved is never read.
void ReadEntry(const json& element, ZRAVDeviceCapabilitiesVideoCapture& target,
               const ZRAVDeviceCapabilitiesVideoCapture& defaults)
{
    // Read everything before writing: target and defaults may be one record.
    ZRAVDeviceCapabilitiesVideoCapture entry = target;
    entry.name = GetString(element, "name", defaults.name);
    entry.bus = GetInt32(element, "bus", defaults.bus);
    entry.vendorID = GetUInt16(element, "vendorID", defaults.vendorID);
    entry.productID = GetUInt16(element, "productID", defaults.productID);
    // The family is always derived from the ids and never read from the file.
    entry.family = ZRAVDeviceCapabilities::GetDeviceFamily(entry.bus, entry.vendorID, entry.productID);

    // Every slot gets its index as type, whether or not the element has a firmware object for it;
    // the key is "firmware" followed by that type's name.
    for (int32_t i = 0; i < kZRAVFirmwareTypeCount; ++i)
    {
        ZRAVFirmwareInfo& slot = entry.firmwareInfo[static_cast<size_t>(i)];
        slot.type = i;
        const std::string key = "firmware" + ZRAVFirmwareType_GetName(i);
        const json* firmware = Member(element, key.c_str());
        if (firmware && firmware->is_object())
            ReadFirmware(*firmware, slot);
    }

    entry.defaultEDID = GetString(element, "defaultEDID", defaults.defaultEDID);
    entry.supportsCustomEDID = GetBool(element, "supportsCustomEDID", defaults.supportsCustomEDID);
    entry.supportsEDIDMode = GetBool(element, "supportsEDIDMode", defaults.supportsEDIDMode);
    entry.supportsVideoColorRange = GetBool(element, "supportsVideoColorRange", defaults.supportsVideoColorRange);
    entry.supportsPictureSettings = GetBool(element, "supportsPictureSettings", defaults.supportsPictureSettings);
    entry.supportsHDRAsInput = GetBool(element, "supportsHDRAsInput", defaults.supportsHDRAsInput);
    entry.supportsHDRTonemapping = GetBool(element, "supportsHDRTonemapping", defaults.supportsHDRTonemapping);
    entry.supportsHDRRecording = GetBool(element, "supportsHDRRecording", defaults.supportsHDRRecording);
    entry.supports10BitVideo = GetBool(element, "supports10BitVideo", defaults.supports10BitVideo);
    entry.allowHDRModeChange = GetBool(element, "allowHDRModeChange", defaults.allowHDRModeChange);
    entry.minimumFirmwareMCUForHDR = GetInt64(element, "minimumFirmwareMCUForHDR", defaults.minimumFirmwareMCUForHDR);
    entry.availableAudioInputs = GetInt64(element, "availableAudioInputs", defaults.availableAudioInputs);
    entry.audioLatency100ns = GetInt64(element, "audioLatency100ns", defaults.audioLatency100ns);
    entry.startDelayMs = GetInt64(element, "startDelayMs", defaults.startDelayMs);
    entry.hideEDIDMode = GetBool(element, "hideEDIDMode", defaults.hideEDIDMode);
    entry.hideDisplayEDID = GetBool(element, "hideDisplayEDID", defaults.hideDisplayEDID);
    entry.updateReappearanceIntervalSec =
        GetInt64(element, "updateReappearanceIntervalSec", defaults.updateReappearanceIntervalSec);
    entry.supportsMultipleFirmwareUpdates =
        GetBool(element, "supportsMultipleFirmwareUpdates", defaults.supportsMultipleFirmwareUpdates);
    entry.intervalHDRHysteresisMsec =
        GetInt64(element, "intervalHDRHysteresisMsec", defaults.intervalHDRHysteresisMsec);

    ReadResolutions(element, "maxResolutions", entry.maxResolutions);
    ReadResolutions(element, "resolutionBlacklist", entry.resolutionBlacklist);
    // Moved in only at the end, so defaults keeps showing its old values throughout the reads,
    // even when it is target.
    target = std::move(entry);
}

// The deepest nesting of arrays and objects in the text, the outermost
// counting 1; brackets inside strings do not count.
int MaxNesting(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // A backslash skips the next character, so an escaped quote does not end the string
            // and a bracket after it still counts as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}
} // namespace

// Created on first use and never destroyed, so it stays usable from static destructors; the
// language makes that first creation thread-safe.
ZRAVDeviceCapabilitiesManager& ZRAVDeviceCapabilitiesManager::GetInstance()
{
    static ZRAVDeviceCapabilitiesManager* const s_instance = new ZRAVDeviceCapabilitiesManager();
    return *s_instance;
}

// Returns false only when the text does not parse as JSON, and then leaves both outputs untouched.
// Valid JSON without a "deviceCapabilities" array yields no entries and allowAllDevices false.
bool ZRAVDeviceCapabilitiesManager::ReadDocument(const std::string& text, bool& allowAllDevices,
                                                 std::vector<ZRAVDeviceCapabilitiesVideoCapture>& entries)
{
    json document;
    try
    {
        document = json::parse(text);
    }
    catch (const json::exception&)
    {
        return false;
    }

    allowAllDevices = false;
    entries.clear();
    const json* list = Member(document, "deviceCapabilities");
    if (!list || !list->is_array())
        return true;

    // The first element named kDefaultsEntryName supplies the defaults, read on top of the
    // built-in ones; any later element with that name is a plain entry. The defaults element
    // itself is also added to the list below.
    ZRAVDeviceCapabilitiesVideoCapture defaults;
    for (const json& element : *list)
    {
        if (GetString(element, "name", std::string()) == kDefaultsEntryName)
        {
            ReadEntry(element, defaults, defaults);
            break;
        }
    }

    // Only a JSON true turns it on; a number or string leaves it false.
    allowAllDevices = GetBool(document, "allowAllDevices", false);

    // Every element becomes an entry, non-objects too, which read as all defaults. The list keeps
    // the file's order, and GetCapabilities takes the first match in that order.
    entries.reserve(list->size());
    for (const json& element : *list)
    {
        ZRAVDeviceCapabilitiesVideoCapture entry;
        ReadEntry(element, entry, defaults);
        entries.push_back(std::move(entry));
    }
    return true;
}

// The mutex is held for the whole load, so lookups wait until the new list is in place.
ZRAVResult ZRAVDeviceCapabilitiesManager::Init(const std::string& folder)
{
    ZON_SCOPE_TRACE("ZRAVDeviceCapabilitiesManager::Init");
    CZonThreadMutexLock lock(m_mutex);

    // Stored before any check, so GetFolder reports it even after a failed load.
    m_folder = folder;
    // An empty folder leaves the file name alone as the path, relative to the working directory.
    const std::string path = folder.empty() ? std::string(kFileName) : folder + "/" + kFileName;
    if (!ZonFileIo_IsFile(path))
        return ZRAVResult(ZRAVResult::ErrNotFound, "%s not found", path.c_str());

    // The document handle reads what it can of a damaged file; a file it
    // cannot read whole is refused rather than half loaded.
    std::string raw;
    if (!ZonFileIo_ReadFile(path, raw))
        return ZRAVResult(ZRAVResult::ErrUnknown, "%s could not be read", path.c_str());
    // Checked on the raw bytes, before the handle below parses anything.
    if (!ZonString_IsValidUtf8(raw))
    {
        ZON_ERR("ZRAVDeviceCapabilitiesManager::Init", "%s is not UTF-8 text", path.c_str());
        return ZRAVResult(ZRAVResult::ErrInvalidFormat, "%s is not UTF-8 text", path.c_str());
    }
    // Example: a file whose objects nest kCEJSONMaxDepth + 1 deep is refused here, before either
    // parser sees it.
    if (MaxNesting(raw) > kCEJSONMaxDepth)
    {
        ZON_ERR("ZRAVDeviceCapabilitiesManager::Init", "%s nests deeper than %d levels", path.c_str(), kCEJSONMaxDepth);
        return ZRAVResult(ZRAVResult::ErrInvalidFormat, "%s nests too deep", path.c_str());
    }

    // The checked file is read a second time, by path, through the document handle; the text that
    // handle exports is what ReadDocument parses.
    TJSON document;
    if (!CZonJsonFile::ImportFromFile(path, document))
        return ZRAVResult(ZRAVResult::ErrUnknown, "%s could not be read", path.c_str());

    bool allowAllDevices = false;
    std::vector<ZRAVDeviceCapabilitiesVideoCapture> entries;
    // Exported text that nlohmann::json cannot parse is reported as not a JSON document, and the
    // old list and flag are kept.
    if (!ReadDocument(document.ExportString(nullptr), allowAllDevices, entries))
    {
        ZON_ERR("ZRAVDeviceCapabilitiesManager::Init", "%s is not a JSON document", path.c_str());
        return ZRAVResult(ZRAVResult::ErrInvalidFormat, "%s is not a JSON document", path.c_str());
    }
    m_allowAllDevices = allowAllDevices;
    // The swap leaves the old list in the local vector, which is freed when Init returns.
    m_entries.swap(entries);
    return ZRAVResult::Ok;
}

// Copies the first record whose bus, vendor id, product id and reserved all equal the id's. A null
// target gives ErrNullPointer before the mutex is taken.
ZRAVResult
ZRAVDeviceCapabilitiesManager::GetCapabilities(const ZRAVDeviceId& id,
                                               const std::shared_ptr<ZRAVDeviceCapabilitiesVideoCapture>& capabilities)
{
    if (!capabilities)
        return ZRAVResult::ErrNullPointer;
    CZonThreadMutexLock lock(m_mutex);
    for (const ZRAVDeviceCapabilitiesVideoCapture& entry : m_entries)
    {
        if (entry.bus == id.bus && entry.vendorID == id.vendorID && entry.productID == id.productID &&
            entry.reserved == id.reserved)
        {
            *capabilities = entry;
            return ZRAVResult::Ok;
        }
    }
    // With allowAllDevices set and no match, the record copied is whichever element comes first in
    // the file, which may be the defaults entry; an empty list gives ErrNotFound even then.
    if (m_allowAllDevices && !m_entries.empty())
    {
        *capabilities = m_entries.front();
        return ZRAVResult::OkButIncomplete;
    }
    return ZRAVResult::ErrNotFound;
}

// Matches on vendor and product ids alone, whatever the bus or reserved value.
bool ZRAVDeviceCapabilitiesManager::IsKnownDevice(uint16_t vendorID, uint16_t productID)
{
    CZonThreadMutexLock lock(m_mutex);
    for (const ZRAVDeviceCapabilitiesVideoCapture& entry : m_entries)
    {
        if (entry.vendorID == vendorID && entry.productID == productID)
            return true;
    }
    return false;
}

// True once a load produced at least one element, even if that element is only the defaults entry.
bool ZRAVDeviceCapabilitiesManager::HasCapabilities()
{
    CZonThreadMutexLock lock(m_mutex);
    return !m_entries.empty();
}

bool ZRAVDeviceCapabilitiesManager::GetAllowAllDevices()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_allowAllDevices;
}

std::string ZRAVDeviceCapabilitiesManager::GetFolder()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_folder;
}

// A copy taken under the mutex, so it cannot be a mix of two loads.
std::vector<ZRAVDeviceCapabilitiesVideoCapture> ZRAVDeviceCapabilitiesManager::GetEntries()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_entries;
}

// Two descriptions that differ only in the name suffix and in the id string, "AVTESTGEN_1" and
// "AVTESTGEN_2".
std::vector<ZRAVSourceDescription> GetTestGeneratorSources()
{
    const std::string name = "A/V Test Generator";
    return {
        ZRAVSourceDescription(name, 1, 4, "AVTESTGEN_1", std::string()),
        ZRAVSourceDescription(name + " (2)", 1, 4, "AVTESTGEN_2", std::string()),
    };
}
