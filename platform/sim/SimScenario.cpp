// Scenario files of the simulated machine, the built-in default scenario and
// the start-up of the machine when the library loads.

#include "SimScenario.h"

#include "MixoraUsbIds.h"
#include "SimDevices.h"
#include "SimInternal.h"
#include "SimMachine.h"
#include "SimRegistry.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinCom.h"
#include "WinElevation.h"
#include "WinRegistry.h"

#include "PlatformText.h"
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace mixora::sim
{
namespace
{

using nlohmann::json;

// One registry value of a scenario, already turned into the bytes the registry stores, so Apply
// only has to pass it on.
struct RegistryEntry
{
    RegRoot root;
    std::string key;
    std::string name;
    // One of REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ or REG_DWORD, as ParseRegistry chooses it.
    uint32_t type;
    // UTF-16 text with its terminator, a list ending in two zero units, or the four bytes of a
    // DWORD.
    std::vector<uint8_t> data;
};

// Everything a scenario file describes, fully checked before any of it reaches the machine.
struct Scenario
{
    // Apply passes these two on to SetAdministrator and SetElevationAccepted; both default to
    // false.
    bool administrator = false;
    bool elevationAccepted = false;
    std::vector<EndpointConfig> endpoints;
    // Runs parallel to endpoints: entry i holds the roles for which endpoints[i] becomes the
    // default, and it may be empty.
    std::vector<std::vector<ERole>> defaults;
    std::vector<DeviceConfig> devices;
    std::vector<RegistryEntry> registry;
    std::vector<MicrophoneConfig> microphones;
};

struct ScenarioError
{
    std::string text;
};

// Every parse error leaves through here. The message starts with the path of the offending field,
// for example "endpoints[2].rate: must be from 8000 to 384000".
[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw ScenarioError{where + ": " + what};
}

// Nesting deeper than the engine's own JSON reader follows is refused before
// anything is built from it.
constexpr int kMaxNesting = 512;
// A scenario file is read whole; larger files are refused.
constexpr off_t kMaxScenarioBytes = 16 * 1024 * 1024;

// Every member of the object must be one of the known fields, so that a
// misspelt field is reported instead of being ignored.
void CheckFields(const json& object, const std::string& where, std::initializer_list<const char*> known)
{
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        bool found = false;
        for (const char* name : known)
            found = found || it.key() == name;
        if (!found)
        {
            // The message lists every known field, so the expected spelling is visible: a member
            // "rat" under "endpoints[0]" gives "endpoints[0].rat: is not a known field (known: id,
            // flow, ...)".
            std::string list;
            for (const char* name : known)
                list += (list.empty() ? "" : ", ") + std::string(name);
            Fail(where + "." + it.key(), "is not a known field (known: " + list + ")");
        }
    }
}

// A missing field yields the fallback. A field that is present but is not a string is an error, so
// an explicit null is refused too.
std::string Text(const json& object, const char* name, const std::string& where, const std::string& fallback = "")
{
    auto it = object.find(name);
    if (it == object.end())
        return fallback;
    if (!it->is_string())
        Fail(where + "." + name, "must be a text");
    return it->get<std::string>();
}

// Whole and fractional JSON numbers both pass is_number, and both are read as double.
double Number(const json& object, const char* name, const std::string& where, double fallback)
{
    auto it = object.find(name);
    if (it == object.end())
        return fallback;
    if (!it->is_number())
        Fail(where + "." + name, "must be a number");
    return it->get<double>();
}

bool Flag(const json& object, const char* name, const std::string& where, bool fallback)
{
    auto it = object.find(name);
    if (it == object.end())
        return fallback;
    if (!it->is_boolean())
        Fail(where + "." + name, "must be true or false");
    return it->get<bool>();
}

uint32_t Unsigned(const json& object, const char* name, const std::string& where, uint32_t fallback)
{
    // Only whole numbers pass. 2.5 becomes 2 through uint64_t, and 2.0 differs from 2.5, so it is
    // refused. 4294967296 is refused by the range test, which runs first and so keeps the cast in
    // range.
    const double v = Number(object, name, where, fallback);
    if (v < 0 || v > 4294967295.0 || v != static_cast<double>(static_cast<uint64_t>(v)))
        Fail(where + "." + name, "must be a whole number from 0 to 4294967295");
    return static_cast<uint32_t>(v);
}

// Maps a text field to one of the listed values. An absent field and an empty text both yield the
// fallback. Any other text that is not listed is refused, and the message gives all allowed texts.
template <class T>
T Choice(const json& object, const char* name, const std::string& where,
         std::initializer_list<std::pair<const char*, T>> choices, T fallback)
{
    const std::string value = Text(object, name, where);
    if (value.empty())
        return fallback;
    std::string allowed;
    for (auto& [text, v] : choices)
    {
        if (value == text)
            return v;
        // This list grows while the entries are searched. It is only complete, and only used, when
        // no entry matched.
        allowed += (allowed.empty() ? "" : ", ") + std::string(text);
    }
    Fail(where + "." + name, "\"" + value + "\" is not one of " + allowed);
}

// An absent field gives an empty list. Every element must be a string, or the whole field is
// refused.
std::vector<std::string> Texts(const json& object, const char* name, const std::string& where)
{
    std::vector<std::string> out;
    auto it = object.find(name);
    if (it == object.end())
        return out;
    if (!it->is_array())
        Fail(where + "." + name, "must be a list of texts");
    for (auto& v : *it)
    {
        if (!v.is_string())
            Fail(where + "." + name, "must be a list of texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}

GUID ParseGuid(const std::string& text, const std::string& where)
{
    GUID g{};
    // Each byte is widened to one UTF-16 unit on its own, which keeps ASCII text such as a GUID in
    // braces intact.
    const std::u16string wide(text.begin(), text.end());
    if (FAILED(CLSIDFromString(wide.c_str(), &g)))
        Fail(where, "\"" + text + "\" is not a GUID in braces");
    return g;
}

// A recording goes to a file that can be written: an existing regular file
// that may be written, or a new file in an existing folder that may be
// written. Nothing is created here; the file is made when the endpoint is.
void CheckRecordPath(const std::string& path, const std::string& where)
{
    struct stat info
    {
    };
    // An existing path must be a regular file that the process can write. A folder gets a message
    // of its own.
    if (stat(path.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            Fail(where, "\"" + path + "\" is a folder");
        if (!S_ISREG(info.st_mode))
            Fail(where, "\"" + path + "\" is not a regular file");
        if (access(path.c_str(), W_OK) != 0)
            Fail(where, "\"" + path + "\" cannot be written");
        return;
    }
    // A new file needs a folder that exists and can be both written and searched. "out.wav" gives
    // the folder ".", "/out.wav" gives "/", and "rec/a/out.wav" gives "rec/a".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        Fail(where, "the folder of \"" + path + "\" does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        Fail(where, "the folder of \"" + path + "\" cannot be written");
}

// Builds one SourceConfig. Fields left out keep the SourceConfig defaults: 440 Hz, amplitude 0.25,
// 4800 frames and looping.
SourceConfig ParseSource(const json& j, const std::string& where)
{
    if (!j.is_object())
        Fail(where, "must be an object");
    CheckFields(j, where, {"kind", "frequency", "amplitude", "intervalFrames", "path", "loop", "endpoint"});
    SourceConfig s;
    // SourceKind::Callback has no text here, so a scenario file cannot select it.
    s.kind = Choice<SourceKind>(j, "kind", where,
                                {{"silence", SourceKind::Silence},
                                 {"sine", SourceKind::Sine},
                                 {"impulse", SourceKind::Impulse},
                                 {"wav", SourceKind::WavFile},
                                 {"tap", SourceKind::Tap},
                                 {"routing", SourceKind::Routing}},
                                SourceKind::Silence);
    s.frequency = Number(j, "frequency", where, s.frequency);
    s.amplitude = Number(j, "amplitude", where, s.amplitude);
    s.intervalFrames = Unsigned(j, "intervalFrames", where, s.intervalFrames);
    s.path = Text(j, "path", where);
    s.loop = Flag(j, "loop", where, true);
    s.tapEndpointId = Text(j, "endpoint", where);
    if (s.kind == SourceKind::WavFile && s.path.empty())
        Fail(where + ".path", "a wav source needs a path");
    // The whole file is read only to prove that it is a readable WAV; the samples are dropped
    // here.
    if (s.kind == SourceKind::WavFile)
    {
        std::vector<float> samples;
        uint32_t rate = 0;
        uint32_t channels = 0;
        std::string error;
        if (!platform::ReadWav(s.path, samples, rate, channels, &error))
            Fail(where + ".path", error.empty() ? "\"" + s.path + "\" cannot be read as a WAV file" : error);
    }
    if (s.kind == SourceKind::Tap && s.tapEndpointId.empty())
        Fail(where + ".endpoint", "a tap source needs a render endpoint id");
    // Checked for every kind, silence included, so an out-of-range frequency is refused even where
    // it plays no part. The defaults pass.
    if (!(s.frequency > 0 && s.frequency < 200000) || !(s.amplitude >= 0 && s.amplitude <= 1))
        Fail(where, "frequency must be positive and amplitude from 0 to 1");
    return s;
}

// Appends one endpoint and its default roles to sc, so endpoints and defaults keep the same
// length.
void ParseEndpoint(const json& j, const std::string& where, Scenario& sc)
{
    if (!j.is_object())
        Fail(where, "must be an object");
    CheckFields(j, where,
                {"id", "flow", "state", "description", "interfaceName", "friendlyName", "interfacePath", "instanceId",
                 "formFactor", "iconPath", "rate", "channels", "sampleFormat", "formatPolicy", "periodMs", "clock",
                 "ppm", "record", "source", "default"});
    EndpointConfig c;
    c.id = Text(j, "id", where);
    c.flow = Choice<EDataFlow>(j, "flow", where, {{"render", eRender}, {"capture", eCapture}}, eRender);
    c.state = Choice<DWORD>(j, "state", where,
                            {{"active", DEVICE_STATE_ACTIVE},
                             {"disabled", DEVICE_STATE_DISABLED},
                             {"notpresent", DEVICE_STATE_NOTPRESENT},
                             {"unplugged", DEVICE_STATE_UNPLUGGED}},
                            DEVICE_STATE_ACTIVE);
    c.deviceDescription = Text(j, "description", where);
    c.interfaceName = Text(j, "interfaceName", where);
    c.friendlyName = Text(j, "friendlyName", where);
    c.interfacePath = Text(j, "interfacePath", where);
    c.instanceId = Text(j, "instanceId", where);
    // The default form factor follows the flow, which is why flow is read first: Microphone for
    // capture, Speakers otherwise.
    c.formFactor = Unsigned(j, "formFactor", where, c.flow == eCapture ? Microphone : Speakers);
    c.iconPath = Text(j, "iconPath", where);
    c.rate = Unsigned(j, "rate", where, c.rate);
    c.channels = Unsigned(j, "channels", where, c.channels);
    c.sampleFormat = Choice<SampleFormat>(j, "sampleFormat", where,
                                          {{"float32", SampleFormat::Float32},
                                           {"int16", SampleFormat::Int16},
                                           {"int24", SampleFormat::Int24},
                                           {"int32", SampleFormat::Int32}},
                                          SampleFormat::Float32);
    c.formatPolicy = Choice<FormatPolicy>(j, "formatPolicy", where,
                                          {{"mixFormatOnly", FormatPolicy::MixFormatOnly},
                                           {"acceptAny", FormatPolicy::AcceptAny},
                                           {"refuse", FormatPolicy::Refuse}},
                                          FormatPolicy::MixFormatOnly);
    c.periodMs = Number(j, "periodMs", where, c.periodMs);
    c.clock = Choice<ClockMode>(j, "clock", where, {{"realtime", ClockMode::RealTime}, {"manual", ClockMode::Manual}},
                                ClockMode::RealTime);
    c.ppm = Number(j, "ppm", where, 0.0);
    c.recordPath = Text(j, "record", where);
    // The record path is checked now, while the whole scenario can still be refused.
    if (!c.recordPath.empty())
        CheckRecordPath(c.recordPath, where + ".record");
    if (j.contains("source"))
        c.source = ParseSource(j["source"], where + ".source");
    // The range checks run after the source is parsed, so a bad source is reported before a bad
    // rate of the same endpoint.
    if (c.rate < 8000 || c.rate > 384000)
        Fail(where + ".rate", "must be from 8000 to 384000");
    if (c.channels < 1 || c.channels > 8)
        Fail(where + ".channels", "must be from 1 to 8");
    if (!(c.periodMs >= 1 && c.periodMs <= 1000))
        Fail(where + ".periodMs", "must be from 1 to 1000");
    if (!(c.ppm > -100000 && c.ppm < 100000))
        Fail(where + ".ppm", "must be within +-100000");
    // A role listed twice is pushed twice, and Apply then sets that default twice.
    std::vector<ERole> roles;
    for (auto& role : Texts(j, "default", where))
    {
        if (role == "console")
            roles.push_back(eConsole);
        else if (role == "multimedia")
            roles.push_back(eMultimedia);
        else if (role == "communications")
            roles.push_back(eCommunications);
        else
            Fail(where + ".default", "\"" + role + "\" is not console, multimedia or communications");
    }
    // Only explicit ids are compared here. Empty ids are made, and checked against the others, in
    // EndpointIds.
    for (auto& other : sc.endpoints)
        if (!c.id.empty() && other.id == c.id)
            Fail(where + ".id", "\"" + c.id + "\" is used twice");
    sc.endpoints.push_back(c);
    sc.defaults.push_back(roles);
}

// Reads one device for AddDevice. Only instanceId is required, and present defaults to true.
void ParseDevice(const json& j, const std::string& where, Scenario& sc)
{
    if (!j.is_object())
        Fail(where, "must be an object");
    CheckFields(j, where,
                {"instanceId", "hardwareIds", "compatibleIds", "description", "friendlyName", "service", "driverKey",
                 "manufacturer", "parent", "present", "interfaces", "driver"});
    DeviceConfig d;
    d.instanceId = Text(j, "instanceId", where);
    if (d.instanceId.empty())
        Fail(where + ".instanceId", "is required");
    d.hardwareIds = Texts(j, "hardwareIds", where);
    d.compatibleIds = Texts(j, "compatibleIds", where);
    d.description = Text(j, "description", where);
    d.friendlyName = Text(j, "friendlyName", where);
    d.service = Text(j, "service", where);
    d.driverKey = Text(j, "driverKey", where);
    d.manufacturer = Text(j, "manufacturer", where);
    d.parent = Text(j, "parent", where);
    d.present = Flag(j, "present", where, true);
    if (j.contains("interfaces"))
    {
        if (!j["interfaces"].is_array())
            Fail(where + ".interfaces", "must be a list");
        int n = 0;
        for (auto& i : j["interfaces"])
        {
            // The element's own path, such as "devices[3].interfaces[0]", starts each of its error
            // messages.
            const std::string iw = where + ".interfaces[" + std::to_string(n++) + "]";
            if (!i.is_object())
                Fail(iw, "must be an object");
            CheckFields(i, iw, {"class", "reference", "path"});
            DeviceInterfaceConfig ic;
            // The class text goes through ParseGuid, which refuses any text it cannot parse, an
            // absent class included.
            ic.classGuid = ParseGuid(Text(i, "class", iw), iw + ".class");
            ic.reference = Text(i, "reference", iw);
            ic.path = Text(i, "path", iw);
            d.interfaces.push_back(ic);
        }
    }
    if (j.contains("driver"))
    {
        if (!j["driver"].is_object())
            Fail(where + ".driver", "must be an object of texts");
        // Every member of driver must be a string. Each one becomes an entry of driverValues under
        // its own name.
        for (auto& [name, value] : j["driver"].items())
        {
            if (!value.is_string())
                Fail(where + ".driver." + name, "must be a text");
            d.driverValues[name] = value.get<std::string>();
        }
    }
    sc.devices.push_back(d);
}

// Gives REG_SZ data: the text's UTF-16 units followed by one zero unit. "ab" gives 6 bytes, and ""
// gives 2 zero bytes.
std::vector<uint8_t> Utf16Bytes(const std::string& text, bool multi)
{
    const std::u16string wide = platform::ToUtf16(text);
    std::vector<uint8_t> bytes((wide.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), wide.data(), wide.size() * 2);
    (void)multi;
    return bytes;
}

// Reads one registry value and turns it into stored bytes at once. The root defaults to HKLM and
// the type to REG_SZ.
void ParseRegistry(const json& j, const std::string& where, Scenario& sc)
{
    if (!j.is_object())
        Fail(where, "must be an object");
    CheckFields(j, where, {"root", "key", "name", "type", "value"});
    RegistryEntry e;
    e.root = Choice<RegRoot>(j, "root", where,
                             {{"HKCR", RegRoot::ClassesRoot},
                              {"HKCU", RegRoot::CurrentUser},
                              {"HKLM", RegRoot::LocalMachine},
                              {"HKU", RegRoot::Users}},
                             RegRoot::LocalMachine);
    e.key = Text(j, "key", where);
    e.name = Text(j, "name", where);
    e.type = Choice<uint32_t>(j, "type", where,
                              {{"REG_SZ", REG_SZ},
                               {"REG_EXPAND_SZ", REG_EXPAND_SZ},
                               {"REG_MULTI_SZ", REG_MULTI_SZ},
                               {"REG_DWORD", REG_DWORD}},
                              REG_SZ);
    // A missing value becomes a null json, which the text branch below turns into an empty string.
    const auto& value = j.contains("value") ? j["value"] : json();
    if (e.type == REG_DWORD)
    {
        // The DWORD is copied as its four bytes in the host's byte order. A missing value gives 0.
        const uint32_t v = Unsigned(j, "value", where, 0);
        e.data.resize(4);
        std::memcpy(e.data.data(), &v, 4);
    }
    else if (e.type == REG_MULTI_SZ)
    {
        // Each text is followed by its own zero unit, and the resize below adds one more, so the
        // list ends in two. ["a","b"] gives "a\0b\0\0", which is 5 units or 10 bytes. An empty
        // list gives a single zero unit.
        std::u16string all;
        for (auto& t : Texts(j, "value", where))
        {
            all += platform::ToUtf16(t);
            all += u'\0';
        }
        e.data.resize((all.size() + 1) * 2, 0);
        std::memcpy(e.data.data(), all.data(), all.size() * 2);
    }
    else
    {
        if (!value.is_null() && !value.is_string())
            Fail(where + ".value", "must be a text");
        e.data = Utf16Bytes(value.is_string() ? value.get<std::string>() : "", false);
    }
    sc.registry.push_back(e);
}

// Reads one microphone for SetMicrophones. Fields left out keep the MicrophoneConfig defaults.
void ParseMicrophone(const json& j, const std::string& where, Scenario& sc)
{
    if (!j.is_object())
        Fail(where, "must be an object");
    CheckFields(j, where, {"productId", "revision", "name", "counted"});
    MicrophoneConfig m;
    const uint32_t product = Unsigned(j, "productId", where, m.productId);
    const uint32_t revision = Unsigned(j, "revision", where, m.revision);
    // Unsigned allows values up to 4294967295, so the 16-bit range is checked before narrowing.
    // Without the check, 70000 would wrap.
    if (product > 0xFFFF || revision > 0xFFFF)
        Fail(where, "productId and revision must be from 0 to 65535");
    m.productId = static_cast<uint16_t>(product);
    m.revision = static_cast<uint16_t>(revision);
    m.productName = Text(j, "name", where);
    m.counted = Flag(j, "counted", where, true);
    sc.microphones.push_back(m);
}

// Parses the text, refusing nesting deeper than kMaxNesting levels; the
// error names the top-level list and the element the nesting is in.
json ParseText(const std::string& text)
{
    std::string list;
    int element = -1;
    // Runs for every parse event. It remembers the last top-level key and counts the elements that
    // open directly below it; both serve only to name the place in the error.
    json::parser_callback_t limit = [&list, &element](int depth, json::parse_event_t event, json& parsed)
    {
        // depth: the number of containers open around the event.
        if (depth == 1 && event == json::parse_event_t::key)
        {
            list = parsed.is_string() ? parsed.get<std::string>() : std::string();
            element = -1;
        }
        else if (depth == 2 && (event == json::parse_event_t::object_start ||
                                event == json::parse_event_t::array_start || event == json::parse_event_t::value))
        {
            ++element;
        }
        // Parsing is refused when an object or array opens at depth kMaxNesting or deeper. Fail
        // throws a ScenarioError, not a parse_error, so the catch below lets it pass through to
        // Load.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxNesting)
        {
            const std::string where = list.empty() ? std::string("scenario")
                                      : element >= 0 ? list + "[" + std::to_string(element) + "]"
                                                     : list;
            Fail(where, "nesting deeper than " + std::to_string(kMaxNesting) + " levels");
        }
        return true;
    };
    try
    {
        return json::parse(text, limit);
    }
    catch (const json::parse_error& e)
    {
        // The library's own message, which gives the position, follows the fixed prefix.
        throw ScenarioError{std::string("not valid JSON: ") + e.what()};
    }
}

// The ids the endpoints will have once added in order to an empty machine:
// their own, or the one AddEndpoint makes. An explicit id equal to one made
// for an earlier endpoint would be renamed, so it is refused.
std::vector<std::string> EndpointIds(const Scenario& sc)
{
    // ids[i] is the id that endpoints[i] will have, and CheckTaps relies on that order.
    std::vector<std::string> ids;
    std::set<std::string> taken;
    for (size_t i = 0; i < sc.endpoints.size(); ++i)
    {
        const EndpointConfig& c = sc.endpoints[i];
        std::string id = c.id;
        // ParseEndpoint has already refused two equal explicit ids, so a match here is an id made
        // for an earlier endpoint. The search finds which endpoint that was, to name it.
        if (!id.empty() && taken.count(id) != 0)
        {
            size_t earlier = 0;
            while (ids[earlier] != id)
                ++earlier;
            Fail("endpoints[" + std::to_string(i) + "].id",
                 "\"" + id + "\" is the id made for endpoints[" + std::to_string(earlier) + "]");
        }
        if (id.empty())
        {
            // An empty id is made with serial i, then i+1 and so on, until the result is not
            // taken. If MakeEndpointId(c, 3) is in use, MakeEndpointId(c, 4) is tried next.
            size_t serial = i;
            do
                id = MakeEndpointId(c, serial++);
            while (taken.count(id) != 0);
        }
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

// A tap source reads a render endpoint of the same scenario.
void CheckTaps(const Scenario& sc, const std::vector<std::string>& ids)
{
    // Only endpoints whose source is a tap are checked. The tapped id must appear in ids, and the
    // endpoint at that position must be a render endpoint.
    for (size_t i = 0; i < sc.endpoints.size(); ++i)
    {
        const SourceConfig& source = sc.endpoints[i].source;
        if (source.kind != SourceKind::Tap)
            continue;
        const std::string where = "endpoints[" + std::to_string(i) + "].source.endpoint";
        const auto it = std::find(ids.begin(), ids.end(), source.tapEndpointId);
        if (it == ids.end())
            Fail(where, "\"" + source.tapEndpointId + "\" is not an endpoint of the scenario");
        // The iterator's offset into ids is also the index into sc.endpoints, because both lists
        // run in the same order.
        if (sc.endpoints[static_cast<size_t>(it - ids.begin())].flow != eRender)
            Fail(where, "\"" + source.tapEndpointId + "\" is a capture endpoint; a tap needs a render endpoint");
    }
}

// Devices are added in order (a later one replaces an earlier one with the
// same instance id, which compares without regard to case); none may become
// its own ancestor.
void CheckParents(const Scenario& sc)
{
    // The keys are lower case, so that instance ids match without regard to case.
    std::map<std::string, std::string> parents; // instance id -> parent, lower case
    std::map<std::string, std::string> names;   // instance id as written
    for (size_t i = 0; i < sc.devices.size(); ++i)
    {
        const DeviceConfig& d = sc.devices[i];
        const std::string self = platform::AsciiLower(d.instanceId);
        std::string chain = d.instanceId;
        std::string up = platform::AsciiLower(d.parent);
        // The tree without this device has no cycle, so the walk ends.
        for (size_t steps = 0; !up.empty() && steps <= parents.size(); ++steps)
        {
            const auto name = names.find(up);
            // The chain records the walk for the message. Suppose A, whose parent is B, was added
            // first. Adding B with parent A then walks B -> A -> B and fails with "(B -> A -> B)".
            chain += " -> " + (up == self ? d.instanceId : name != names.end() ? name->second : up);
            if (up == self)
                Fail("devices[" + std::to_string(i) + "].parent",
                     "\"" + d.parent + "\" closes a cycle of parents (" + chain + ")");
            const auto next = parents.find(up);
            // A parent that is not a device of the scenario ends the walk; such a parent is
            // allowed.
            if (next == parents.end())
                break;
            up = next->second;
        }
        // The device is recorded only after the walk, so the walk never meets the device's own
        // entry. An earlier device with the same id is replaced.
        parents[self] = platform::AsciiLower(d.parent);
        names[self] = d.instanceId;
    }
}

// Reads and checks a whole scenario without touching the machine. The checks of tap targets and
// parent chains run last, because they need every endpoint and device.
Scenario Parse(const std::string& text)
{
    const json root = ParseText(text);
    if (!root.is_object())
        Fail("scenario", "must be a JSON object");
    CheckFields(root, "scenario",
                {"administrator", "elevationAccepted", "endpoints", "devices", "registry", "microphones"});
    Scenario sc;
    sc.administrator = Flag(root, "administrator", "scenario", false);
    sc.elevationAccepted = Flag(root, "elevationAccepted", "scenario", false);
    const char* lists[] = {"endpoints", "devices", "registry", "microphones"};
    // A list of the wrong type is named by its key alone, as in "devices: must be a list".
    for (const char* list : lists)
        if (root.contains(list) && !root[list].is_array())
            Fail(list, "must be a list");
    // Stands in for an absent list, so the loops below run zero times.
    const json none = json::array();
    auto listOf = [&root, &none](const char* name) -> const json&
    {
        const auto it = root.find(name);
        return it == root.end() ? none : *it;
    };
    // The lists are read in this fixed order, whatever their order in the file, and each element's
    // path carries its index.
    int n = 0;
    for (auto& e : listOf("endpoints"))
        ParseEndpoint(e, "endpoints[" + std::to_string(n++) + "]", sc);
    n = 0;
    for (auto& d : listOf("devices"))
        ParseDevice(d, "devices[" + std::to_string(n++) + "]", sc);
    n = 0;
    for (auto& r : listOf("registry"))
        ParseRegistry(r, "registry[" + std::to_string(n++) + "]", sc);
    n = 0;
    for (auto& m : listOf("microphones"))
        ParseMicrophone(m, "microphones[" + std::to_string(n++) + "]", sc);
    CheckTaps(sc, EndpointIds(sc));
    CheckParents(sc);
    return sc;
}

// Replaces the machine's whole state with the scenario. Registry values come before devices, and
// microphones before the driver registration. Endpoints come last, each one followed by its
// defaults.
void Apply(const Scenario& sc)
{
    // Apply runs only after Parse has succeeded, so a refused scenario leaves the previous machine
    // as it was.
    ResetMachine();
    SetAdministrator(sc.administrator);
    SetElevationAccepted(sc.elevationAccepted);
    for (auto& r : sc.registry)
        RegistrySetValue(r.root, r.key, r.name, r.type, r.data);
    for (auto& d : sc.devices)
        AddDevice(d);
    // The microphones on the bus, for the driver stand-in; with one, the
    // driver is installed (its class registration points at its library).
    SetMicrophones(sc.microphones);
    if (!sc.microphones.empty())
        RegisterUsbAudioDriver();
    for (size_t i = 0; i < sc.endpoints.size(); ++i)
    {
        // The defaults use the id that AddEndpoint returns, because an endpoint without an id gets
        // a made one.
        const std::string id = AddEndpoint(sc.endpoints[i]);
        for (ERole role : sc.defaults[i])
            SetDefaultEndpoint(sc.endpoints[i].flow, role, id);
    }
}

// Builds the JSON for the USB composite device above the function device. Its parent is the root
// hub that DefaultText lists first.
json MakerDevice(const std::string& usbId)
{
    json composite = {{"instanceId", usbId + "\\MX0000001"},
                      {"hardwareIds", {usbId + "&REV_0100", usbId}},
                      {"description", "USB Composite Device"},
                      {"service", "usbccgp"},
                      {"driverKey", "{36fc9e60-c465-11cf-8056-444553540000}\\0011"},
                      {"manufacturer", "(Standard USB Host Controller)"},
                      {"parent", "USB\\ROOT_HUB30\\4&2B1C3D4E&0&0"},
                      {"interfaces", {{{"class", "{A5DCBF10-6530-11D2-901F-00C04FB951ED}"}}}},
                      {"driver",
                       {{"Driver", "usbccgp.sys"},
                        {"DriverVersion", "10.0.19041.1"},
                        {"DriverDesc", "USB Composite Device"},
                        {"ProviderName", "Microsoft"},
                        {"DriverDate", "6-21-2006"}}}};
    return composite;
}

// Builds the built-in scenario as JSON text. Load then parses and checks it like any scenario
// file.
std::string DefaultText()
{
    char vendor[8];
    // Formats four upper-case hex digits, for the "VID_" and "PID_" parts of the USB ids.
    std::snprintf(vendor, sizeof vendor, "%04X", kMakerUsbVendorId);
    char product[8];
    std::snprintf(product, sizeof product, "%04X", kProductIdModel1);
    const std::string vid = std::string("VID_") + vendor;
    const std::string pid = std::string("PID_") + product;
    const std::string usbId = "USB\\" + vid + "&" + pid;
    const std::string functionId = usbId + "&MI_00\\7&1A2B3C4D&0&0000";
    const std::string audioClass = "{6994AD04-93EF-11D0-A3CC-00A0C9223196}";
    const GUID audioGuid = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

    json endpoints = json::array();
    json function = {{"instanceId", functionId},
                     {"hardwareIds", {usbId + "&REV_0100&MI_00", usbId + "&MI_00"}},
                     {"compatibleIds", {"USB\\Class_01&SubClass_01&Prot_20", "USB\\Class_01"}},
                     {"description", "Tervane Microphone"},
                     {"service", "mxusbaudio"},
                     {"driverKey", "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0005"},
                     {"manufacturer", "Tervane"},
                     {"parent", usbId + "\\MX0000001"},
                     {"interfaces", json::array()},
                     {"driver",
                      {{"Driver", "mxusbaudio.sys"},
                       {"DriverVersion", "5.8.0.0"},
                       {"DriverDate", "3-14-2024"},
                       {"DriverDesc", "Tervane Microphone"},
                       {"ProviderName", "Tervane"}}}};
    // The driver enumerates one child device per channel below its USB
    // function, and each child carries its channel's audio interface: so
    // the endpoint's instance id and interface path carry the driver's
    // enumerator name "TUSBAUDIO_ENUM" and end in the channel id, from which
    // the product takes the channel's short id ("pcm_out_01_v_00_sd2").
    json channels = json::array();
    // Counts the endpoints that add has made. It sets both the driver key number and the last
    // group of the endpoint id.
    int serial = 0;
    // Adds one channel: a child device below the function device, and an endpoint whose instance
    // id and interface path point at that child. A null source leaves the endpoint at its default,
    // silence.
    auto add =
        [&](const std::string& flow, const std::string& name, const std::string& channel, int formFactor, json source)
    {
        // The channel is upper-cased only for the instance id. The hardware id and the interface
        // reference keep it as given.
        std::string upper = channel;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string channelId = "TUSBAUDIO_ENUM\\" + vid + "&" + pid + "&KS\\8&2B3C4D5E&0&" + upper;
        char driverKey[64];
        // Uses serial before it is incremented below. The first channel gets driver key number
        // 0020 and id suffix 000000000001; the second gets 0021 and 000000000002.
        std::snprintf(driverKey, sizeof driverKey, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\%04d", 20 + serial);
        channels.push_back({{"instanceId", channelId},
                            {"hardwareIds", {"tusbaudio_enum\\" + channel}},
                            {"description", name},
                            {"service", "mxusbaudioks"},
                            {"driverKey", driverKey},
                            {"manufacturer", "Tervane"},
                            {"parent", functionId},
                            {"interfaces", {{{"class", audioClass}, {"reference", channel}}}},
                            {"driver",
                             {{"Driver", "mxusbaudioks.sys"},
                              {"DriverVersion", "5.8.0.0"},
                              {"DriverDate", "3-14-2024"},
                              {"DriverDesc", name},
                              {"ProviderName", "Tervane"}}}});
        char id[80];
        // The third number is 1 for capture and 0 for render. The last group is the serial in 12
        // hex digits, so it differs for each channel.
        std::snprintf(id, sizeof id, "{0.0.%d.00000000}.{6d780000-0000-4000-8000-%012x}", flow == "capture" ? 1 : 0,
                      ++serial);
        json e = {{"id", id},
                  {"flow", flow},
                  {"description", name},
                  {"interfaceName", "Mixora " + name},
                  {"interfacePath", MakeInterfacePath(channelId, audioGuid, channel)},
                  {"instanceId", channelId},
                  {"formFactor", formFactor}};
        if (!source.is_null())
            e["source"] = source;
        endpoints.push_back(e);
    };
    const char* playback[][2] = {{"System", "pcm_out_01_v_00_sd2"},  {"Music", "pcm_out_01_v_02_sd3"},
                                 {"Browser", "pcm_out_01_v_04_sd4"}, {"Voice Chat", "pcm_out_01_v_06_sd5"},
                                 {"SFX", "pcm_out_01_v_08_sd6"},     {"Game", "pcm_out_01_v_10_sd7"},
                                 {"Aux 1", "pcm_out_01_v_12_sd8"},   {"Aux 2", "pcm_out_01_v_14_sd9"}};
    // Only Music and Game play something of their own, sine tones at 220 Hz and 660 Hz. The other
    // six stay silent.
    for (auto& p : playback)
    {
        json source;
        if (std::string(p[0]) == "Music")
            source = {{"kind", "sine"}, {"frequency", 220}, {"amplitude", 0.2}};
        else if (std::string(p[0]) == "Game")
            source = {{"kind", "sine"}, {"frequency", 660}, {"amplitude", 0.1}};
        add("render", p[0], p[1], Speakers, source);
    }
    // The headphone channel differs from the loop above in its form factor and in its interface
    // name, which is set right after add.
    add("render", "Headphones", "pcm_out_01_c_00_sd1", Headphones, json());
    endpoints.back()["interfaceName"] = "Mixora Headphone";
    add("capture", "Mic In", "pcm_in_01_c_00_sd1", Microphone,
        {{"kind", "sine"}, {"frequency", 440}, {"amplitude", 0.1}});
    // Monitor and Stream take their packets from the capture routing function.
    add("capture", "Monitor", "pcm_in_01_v_02_sd3", LineLevel, {{"kind", "routing"}});
    add("capture", "Stream", "pcm_in_01_v_00_sd2", LineLevel, {{"kind", "routing"}});

    // One more render and one more capture device, the defaults.
    const std::string speakersFunction = "USB\\VID_FFF2&PID_0001&MI_00\\6&3C4D5E6F&0&0000";
    const std::string cameraFunction = "USB\\VID_FFF2&PID_0002&MI_02\\6&4D5E6F70&0&0002";
    // These two endpoints carry explicit ids and every default role, so none of the channel
    // endpoints above is a default.
    endpoints.push_back({{"id", "{0.0.0.00000000}.{6d780001-0000-4000-8000-000000000001}"},
                         {"flow", "render"},
                         {"description", "Speakers"},
                         {"interfaceName", "USB Audio Device"},
                         {"interfacePath", MakeInterfacePath(speakersFunction, audioGuid, "global")},
                         {"instanceId", speakersFunction},
                         {"formFactor", Speakers},
                         {"default", {"console", "multimedia", "communications"}}});
    endpoints.push_back({{"id", "{0.0.1.00000000}.{6d780001-0000-4000-8000-000000000002}"},
                         {"flow", "capture"},
                         {"description", "Microphone"},
                         {"interfaceName", "USB Camera Audio"},
                         {"interfacePath", MakeInterfacePath(cameraFunction, audioGuid, "global")},
                         {"instanceId", cameraFunction},
                         {"formFactor", Microphone},
                         {"source", {{"kind", "sine"}, {"frequency", 330}, {"amplitude", 0.05}}},
                         {"default", {"console", "multimedia", "communications"}}});
    // Builds a USB audio device served by the class driver. Its hardware id is the instance id up
    // to the last backslash, so for the speakers it is "USB\VID_FFF2&PID_0001&MI_00".
    auto classDevice =
        [&](const std::string& id, const std::string& description, const std::string& parent, const std::string& key)
    {
        return json{{"instanceId", id},
                    {"hardwareIds", {id.substr(0, id.rfind('\\'))}},
                    {"description", description},
                    {"service", "usbaudio"},
                    {"driverKey", key},
                    {"manufacturer", "(Generic USB Audio)"},
                    {"parent", parent},
                    {"interfaces", {{{"class", audioClass}, {"reference", "global"}}}},
                    {"driver",
                     {{"Driver", "usbaudio.sys"},
                      {"DriverVersion", "10.0.19041.1"},
                      {"DriverDesc", "USB Audio Device"},
                      {"ProviderName", "Microsoft"},
                      {"DriverDate", "6-21-2006"}}}};
    };
    json devices = json::array();
    // The root hub has no parent, so every parent walk in CheckParents ends there.
    devices.push_back({{"instanceId", "USB\\ROOT_HUB30\\4&2B1C3D4E&0&0"},
                       {"hardwareIds", {"USB\\ROOT_HUB30"}},
                       {"description", "USB Root Hub (USB 3.0)"},
                       {"service", "USBHUB3"}});
    devices.push_back(MakerDevice(usbId));
    devices.push_back(function);
    for (auto& channel : channels)
        devices.push_back(channel);
    devices.push_back(classDevice(speakersFunction, "USB Audio Device", "USB\\ROOT_HUB30\\4&2B1C3D4E&0&0",
                                  "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0006"));
    devices.push_back(classDevice(cameraFunction, "USB Camera Audio", "USB\\ROOT_HUB30\\4&2B1C3D4E&0&0",
                                  "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0007"));

    json registry = json::array();
    // The processor name comes from the first "model name" line of /proc/cpuinfo, starting two
    // characters after its colon. Without such a line, or without the file, "Virtual Processor" is
    // stored.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::string model = "Virtual Processor";
    while (std::getline(cpuinfo, line))
    {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
        {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    registry.push_back({{"root", "HKLM"},
                        {"key", "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"},
                        {"name", "ProcessorNameString"},
                        {"value", model}});
    json microphones = json::array();
    microphones.push_back({{"productId", kProductIdModel1}, {"revision", 0x0102}, {"counted", true}});
    // elevationAccepted is left out, so Parse gives it false.
    json scenario = {{"administrator", false}, {"endpoints", endpoints}, {"devices", devices},
                     {"registry", registry},       {"microphones", microphones}};
    return scenario.dump(2);
}

// Parses, then applies. It returns false, with the message in error, when a scenario check or the
// JSON library refuses the text. Other exceptions are not caught here.
bool Load(const std::string& text, std::string* error)
{
    try
    {
        Apply(Parse(text));
        return true;
    }
    catch (const ScenarioError& e)
    {
        // error may be null, and the message is then dropped.
        if (error != nullptr)
            *error = e.text;
    }
    catch (const nlohmann::json::exception& e)
    {
        if (error != nullptr)
            *error = e.what();
    }
    return false;
}

// Registers the machine's classes and loads the start-up scenario.
struct Startup
{
    // Runs while the library's static objects are constructed. The enumerator class is registered
    // first. If a scenario named by MIXORA_SIMULATION fails to load, the built-in one is used
    // instead, with a note on stderr.
    Startup()
    {
        MixoraCoRegisterClass(CLSID_MMDeviceEnumerator,
                              [](REFIID riid, void** ppv) { return platform::CreateEnumerator(riid, ppv); });
        const char* path = std::getenv("MIXORA_SIMULATION");
        if (path != nullptr && path[0] != 0)
        {
            std::string error;
            if (LoadScenarioFile(path, &error))
                return;
            std::fprintf(stderr, "Mixora simulation: cannot load the scenario %s (%s); using the built-in one\n", path,
                         error.c_str());
        }
        LoadDefaultScenario();
    }
};

// Constructing this object starts the machine; it serves no other purpose.
const Startup gStartup;

} // namespace

// Loads scenario JSON text. The machine is reset only once the whole text has passed its checks.
bool LoadScenario(const std::string& jsonText, std::string* error)
{
    return Load(jsonText, error);
}

// Reads a scenario file of at most kMaxScenarioBytes (16 MiB) and loads it. Each failure is
// reported through error and returns false.
bool LoadScenarioFile(const std::string& path, std::string* error)
{
    auto refuse = [error](const std::string& text)
    {
        if (error != nullptr)
            *error = text;
        return false;
    };
    // Only a regular file of bounded size is read: a folder, a FIFO or a
    // device (/dev/zero) is refused before it is opened.
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &info) != 0)
        return refuse("cannot open " + path + ": " + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return refuse(path + " is a folder, not a scenario file");
    if (!S_ISREG(info.st_mode))
        return refuse(path + " is not a regular file");
    // The size is compared before anything is read; the read loop below limits it again in case
    // the file grew.
    if (info.st_size > kMaxScenarioBytes)
        return refuse(path + " is larger than 16 MiB");
    // O_NONBLOCK keeps open from waiting if the path has turned into a FIFO since stat. fstat then
    // checks the file that was actually opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse("cannot open " + path + ": " + std::strerror(errno));
    std::string text;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    int readError = 0;
    char chunk[65536];
    // The loop reads at most one chunk past the limit. It stops as soon as more than 16777216
    // bytes are held, and the check below then refuses the file.
    while (regular && static_cast<off_t>(text.size()) <= kMaxScenarioBytes)
    {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            readError = errno;
        // Zero means end of file. A read error has already been kept in readError.
        if (got <= 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    if (!regular)
        return refuse(path + " is not a regular file");
    if (readError != 0)
        return refuse("cannot read " + path + ": " + std::strerror(readError));
    if (static_cast<off_t>(text.size()) > kMaxScenarioBytes)
        return refuse(path + " is larger than 16 MiB");
    return Load(text, error);
}

// Loads the built-in scenario. A failure is only reported on stderr and leaves the machine as it
// was.
void LoadDefaultScenario()
{
    std::string error;
    if (!Load(DefaultText(), &error))
        std::fprintf(stderr, "Mixora simulation: the built-in scenario does not load: %s\n", error.c_str());
}

// Returns the same text that LoadDefaultScenario loads. It is built anew on each call,
// /proc/cpuinfo included.
std::string DefaultScenarioText()
{
    return DefaultText();
}

} // namespace mixora::sim
