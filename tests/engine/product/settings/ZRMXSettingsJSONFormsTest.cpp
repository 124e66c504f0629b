// The JSON forms of the settings records: what is written, and how reading
// reacts to missing and mistyped members.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "ZRMXMixerNodeSelector.h"
#include "support/SettingsTestSupport.h"

using namespace ZRMX_Settings;
using namespace settingstest;
using nlohmann::json;

namespace
{

// Writes the selector with ToJSON and reads the text into a default-constructed selector. A failed
// read is only an EXPECT, so the caller still gets a record and its own checks run against
// whatever defaults the read left in place.
ZRMXInputSelector RoundTrip(const ZRMXInputSelector& selector)
{
    ZRMXInputSelector read;
    EXPECT_EQ(ZRAVResult::Ok, read.FromJSON(selector.ToJSON()).GetResultCode());
    return read;
}

} // namespace

// The expected text shows the form's layout: keys in alphabetical order, four-space indentation,
// and the gain written as the double 0.5. It holds no inputLinkedDelta for this unlinked channel
// and no availability member.
TEST(ZRMXInputSelectorJSON, WritesEveryMemberInKeyOrder)
{
    ZRMXInputSelector selector = Channel(2);
    selector.SetMixerNodeGain(0.5);
    // The device path is set only to show that it is not part of the form. No "not written"
    // appears in the expected text.
    selector.SetDevicePath("not written");
    EXPECT_EQ("{\n"
              "    \"inputCustomName\": \"Music\",\n"
              "    \"inputDefault\": true,\n"
              "    \"inputFWVersion\": 0,\n"
              "    \"inputHardwareId\": \"tusbaudio_enum\\\\pcm_out_02_v_00_sd2&rev_0100\",\n"
              "    \"inputLinked\": false,\n"
              "    \"inputMixerNodeGain\": 0.5,\n"
              "    \"inputMixerNodeId\": 2,\n"
              "    \"inputMixerNodeMute\": false,\n"
              "    \"inputName\": \"Mixora Music (Tessel Pro)\",\n"
              "    \"inputProductId\": 769,\n"
              "    \"inputType\": 3,\n"
              "    \"inputVendorId\": 65521\n"
              "}",
              selector.ToJSON());
}

// Writing keeps each value as set, but reading applies its own rules. So the record that comes
// back matches the original only in the members those rules let through unchanged.
TEST(ZRMXInputSelectorJSON, RoundTripFollowsTheReadingRules)
{
    ZRMXInputSelector selector = Microphone();
    // The form holds -1 as written, yet the read gives 0. A negative id is refused as an unsigned
    // number, and the member falls back to its default.
    selector.SetMixerNodeID(-1);
    // 0.1 comes back as 0.1f widened to double, so the gain passes through single precision on
    // reading.
    selector.SetMixerNodeGain(0.1);
    // 2147483648 is 2^31. It is written as a 64-bit number, but it is read back as -2147483648,
    // which is the low 32 bits taken as a signed value.
    selector.SetFWVersion(2147483648LL);
    // Availability is not written, so the read record shows the default true rather than the false
    // set here.
    selector.SetIsAvailable(false);
    selector.SetLinked(true);
    selector.SetLinkedDelta(0.25);
    const json written = json::parse(selector.ToJSON());
    EXPECT_EQ(-1, written.at("inputMixerNodeId").get<int>());
    EXPECT_EQ(2147483648LL, written.at("inputFWVersion").get<int64_t>());
    EXPECT_EQ(0.25, written.at("inputLinkedDelta").get<double>());
    EXPECT_EQ("Tessel Pro", written.at("inputCustomName").get<std::string>());

    const ZRMXInputSelector read = RoundTrip(selector);
    EXPECT_EQ(0, read.GetMixerNodeId()) << "a negative node id is not an unsigned number";
    EXPECT_EQ(static_cast<double>(0.1f), read.GetMixerNodeGain());
    EXPECT_NE(0.1, read.GetMixerNodeGain());
    EXPECT_EQ(-2147483648LL, read.GetFWVersion());
    EXPECT_TRUE(read.GetIsAvailable());
    // The device path is never in the form, so the read record keeps the empty default.
    EXPECT_EQ("", read.GetDevicePath());
    EXPECT_EQ(selector.GetInputID(), read.GetInputID());
    EXPECT_EQ("Tessel Pro", read.GetCustomName());
    EXPECT_TRUE(read.GetLinked());
    EXPECT_EQ(0.25, read.GetLinkedDelta());

    // 0x100000005 keeps only its low 32 bits on reading, so it comes back as 5. This is the same
    // truncation that turned 2^31 negative.
    selector.SetFWVersion(0x100000005LL);
    EXPECT_EQ(5, RoundTrip(selector).GetFWVersion());
}

// The custom name is written even when the caller never set one; for Channel(6) the short name
// "Game" is written. A selector with no name at all writes no inputCustomName, and an unlinked
// channel writes no inputLinkedDelta.
TEST(ZRMXInputSelectorJSON, ConditionalMembers)
{
    ZRMXInputSelector channel = Channel(6);
    const json written = json::parse(channel.ToJSON());
    EXPECT_EQ("Game", written.at("inputCustomName").get<std::string>()) << "the short name is written";
    EXPECT_FALSE(written.contains("inputLinkedDelta"));
    EXPECT_EQ("Game", RoundTrip(channel).GetCustomName());

    ZRMXInputSelector nameless;
    nameless.SetType(ZRMXInputTypeExternalDevice);
    EXPECT_FALSE(json::parse(nameless.ToJSON()).contains("inputCustomName"));
}

// Only inputType is required. It must be a JSON number: fractions are truncated and huge values
// saturate. Every other member that is missing or mistyped reads as its default, and the read
// still returns Ok.
TEST(ZRMXInputSelectorJSON, ReadingCases)
{
    // Each case gives the text, the expected result code and an optional check of the record. The
    // check is null for failing cases, whose record is compared with Microphone() below instead.
    const struct
    {
        std::string text;
        int code;
        std::function<void(const ZRMXInputSelector&)> check;
    } cases[] = {
        {R"({"inputType": 3})", ZRAVResult::Ok,
         [](const ZRMXInputSelector& s)
         {
             // A form holding only inputType leaves every other member at its default. With no
             // hardware id the selector reports empty().
             EXPECT_EQ(ZRMXInputTypeVirtualChannel, s.GetType());
             EXPECT_EQ(0, s.GetMixerNodeId());
             EXPECT_TRUE(s.empty());
         }},
        {R"({"inputType": 4.9})", ZRAVResult::Ok,
         [](const ZRMXInputSelector& s) { EXPECT_EQ(ZRMXInputTypeExternalDevice, s.GetType()); }},
        {R"({"inputType": 1e300})", ZRAVResult::Ok,
         [](const ZRMXInputSelector& s) { EXPECT_EQ(std::numeric_limits<int32_t>::max(), s.GetType()); }},
        {R"({"inputType": true})", ZRAVResult::ErrInvalidParameter, nullptr},
        {R"({"inputType": "3"})", ZRAVResult::ErrInvalidParameter, nullptr},
        {R"({"inputName": "x"})", ZRAVResult::ErrInvalidParameter, nullptr},
        {R"([{"inputType": 3}])", ZRAVResult::ErrInvalidParameter, nullptr},
        {"not json", ZRAVResult::ErrInvalidParameter, nullptr},
        {R"({"inputType": 1, "inputVendorId": -1, "inputProductId": 1.0, "inputMixerNodeId": 4,
             "inputMixerNodeMute": 1, "inputLinked": "yes", "inputMixerNodeGain": "0.5", "inputFWVersion": 1.5,
             "inputName": 7, "inputHardwareId": null})",
         ZRAVResult::Ok,
         [](const ZRMXInputSelector& s)
         {
             // -1 is not an unsigned value, so the vendor id falls to 0. By contrast, the output
             // selector wraps -2 to 0xFFFFFFFE.
             EXPECT_EQ(0u, s.GetVendorId());
             // The product id 1.0 is a float in JSON, not an integer, so it reads as the default 0
             // even though its value is whole.
             EXPECT_EQ(0u, s.GetProductId());
             // 4 is the only correctly typed optional member in this form, so it is the only one
             // that keeps its value. The 1 for mute, "yes", "0.5", 1.5, 7 and null all give
             // defaults.
             EXPECT_EQ(4, s.GetMixerNodeId());
             EXPECT_FALSE(s.GetMixerNodeMute());
             EXPECT_FALSE(s.GetLinked());
             EXPECT_EQ(0.0, s.GetMixerNodeGain());
             EXPECT_EQ(0, s.GetFWVersion());
             EXPECT_EQ("", s.GetName());
             EXPECT_EQ("", s.GetHardwareId());
         }},
        {R"({"inputType": 3, "inputHardwareId": "tusbaudio_enum\\pcm_out_01_v_02_sd3_x", "inputMixerNodeGain": 1e300,
             "inputVendorId": 4294967296})",
         ZRAVResult::Ok,
         [](const ZRMXInputSelector& s)
         {
             // The input id is derived from the hardware id. Here it is the part after the
             // backslash without the trailing "_x".
             EXPECT_EQ("pcm_out_01_v_02_sd3", s.GetInputID());
             EXPECT_EQ(1.0, s.GetMixerNodeGain()) << "narrowed to infinity, then limited";
             // 4294967296 is 2^32, one past the unsigned 32-bit range. It reads as 0.
             EXPECT_EQ(0u, s.GetVendorId());
         }},
    };
    // Every case starts from a fresh Microphone(). A failed read can then be checked to leave that
    // record as it was.
    for (const auto& c : cases)
    {
        ZRMXInputSelector selector = Microphone();
        const ZRAVResult result = selector.FromJSON(c.text);
        EXPECT_EQ(c.code, result.GetResultCode()) << c.text;
        if (c.check)
            c.check(selector);
        // A refused text must not change any member. The device path is checked separately because
        // no form ever carries it.
        if (c.code != ZRAVResult::Ok)
        {
            EXPECT_TRUE(ZRMXInputSelector::EqualsMixerTypeUnspecifically(Microphone(), selector)) << c.text;
            EXPECT_EQ(Microphone().GetDevicePath(), selector.GetDevicePath()) << "unchanged: " << c.text;
        }
    }
}

// Each range-limited member clamps an out-of-range value to the nearest limit and logs exactly one
// warning. Gains and levels are limited to 0..1 and the linked delta to -1..1. A NaN does not go
// to a limit: it reads as 0 for most members, as 1.0 for the direct-monitor volume and as 0.5 for
// polarization.
TEST(ZRMXSettingsJSON, GainsLevelsAndRatiosAreLimitedToTheirRanges)
{
    // Each case: a form with one value out of range (or NaN, which no JSON
    // text holds but a caller's tree can), the value read and the key that
    // the one warning names.
    struct Case
    {
        std::string key;
        json value;
        double expected;
        std::function<double(const json&)> read;
    };
    // These are the smallest forms each record accepts. Every case adds one member to one of them,
    // so a read never fails for a missing required member.
    const json input = {{"inputType", 3}};
    const json output = {{"outputType", 2}, {"outputTerminalType", 1}};
    const json node = {{"nodeInputType", 3}, {"nodeID", 1}, {"nodeGain", 0.5}};
    // The microphone form needs all five numbers, and ClipGuard and LowCut as booleans. A form
    // missing any of them, or holding one mistyped, fails before the range check is reached.
    const json microphone = {
        {"Microphone Gain", 0.5},       {"Microphone Output Volume", 0.5}, {"Microphone DirectMonitor Volume", 0.5},
        {"Microphone ClipGuard", true}, {"Microphone LowCut", false},      {"Microphone Polarization", 0.5},
        {"Microphone Type", 1}};
    // The form is taken by value, so each call changes its own copy and the shared base forms stay
    // untouched across cases.
    auto with = [](json form, const std::string& key, const json& value)
    {
        form[key] = value;
        return form;
    };
    // get<T>() runs the record's from_json conversion for the library, which is a different entry
    // point from FromJSON on text. This lets a tree hold a NaN, which no JSON text can express.
    auto inputGain = [&](const json& v)
    { return with(input, "inputMixerNodeGain", v).get<ZRMXInputSelector>().GetMixerNodeGain(); };
    auto inputDelta = [&](const json& v)
    { return with(input, "inputLinkedDelta", v).get<ZRMXInputSelector>().GetLinkedDelta(); };
    auto outputLevel = [&](const json& v)
    { return with(output, "outputLevel", v).get<ZRMXOutputSelector>().GetVolume(); };
    auto nodeGain = [&](const json& v) { return with(node, "nodeGain", v).get<ZRMXMixerNodeSelector>().GetGain(); };
    // The returned reader keeps references to microphone and with. It is safe only because every
    // case runs within this test's scope. The key and the member pointer are copied.
    auto mic = [&](const std::string& key, double (ZRMXMicrophoneSettings::*get)() const)
    {
        return [&microphone, &with, key, get](const json& v)
        { return (with(microphone, key, v).get<ZRMXMicrophoneSettings>().*get)(); };
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"inputMixerNodeGain", 1e300, 1.0, inputGain},
        {"inputMixerNodeGain", -0.25, 0.0, inputGain},
        {"inputMixerNodeGain", nan, 0.0, inputGain},
        {"inputLinkedDelta", 1.5, 1.0, inputDelta},
        {"inputLinkedDelta", -1e300, -1.0, inputDelta},
        {"outputLevel", 2.0, 1.0, outputLevel},
        {"outputLevel", nan, 0.0, outputLevel},
        {"nodeGain", 1e300, 1.0, nodeGain},
        {"nodeGain", -3.0, 0.0, nodeGain},
        {"nodeGain", nan, 0.0, nodeGain},
        {"Microphone Gain", 1e300, 1.0, mic("Microphone Gain", &ZRMXMicrophoneSettings::GetGain)},
        {"Microphone Gain", nan, 0.0, mic("Microphone Gain", &ZRMXMicrophoneSettings::GetGain)},
        {"Microphone Output Volume", -1.0, 0.0,
         mic("Microphone Output Volume", &ZRMXMicrophoneSettings::GetOutputVolume)},
        {"Microphone DirectMonitor Volume", 7.0, 1.0,
         mic("Microphone DirectMonitor Volume", &ZRMXMicrophoneSettings::GetDirectMonitorVolume)},
        {"Microphone DirectMonitor Volume", nan, 1.0,
         mic("Microphone DirectMonitor Volume", &ZRMXMicrophoneSettings::GetDirectMonitorVolume)},
        {"Microphone Polarization", 1.01, 1.0,
         mic("Microphone Polarization", &ZRMXMicrophoneSettings::GetPolarization)},
        {"Microphone Polarization", nan, 0.5, mic("Microphone Polarization", &ZRMXMicrophoneSettings::GetPolarization)},
    };
    for (const Case& c : cases)
    {
        // The library dumps a NaN as null, so NaN cases show "= null" in a failure trace.
        SCOPED_TRACE(c.key + " = " + c.value.dump());
        FrameworkLogCapture log;
        EXPECT_EQ(c.expected, c.read(c.value));
        // The warning must quote the key, followed by " of ". On failure the total number of
        // captured lines is printed to help tell a missing warning from extra ones.
        EXPECT_EQ(1u, log.LinesWith({" wrn ", "\"" + c.key + "\" of ", "is out of range"}).size())
            << log.Texts().size();
        log.Clear();
        // The limits themselves are in range and read without a word.
        EXPECT_EQ(c.expected, c.read(c.expected));
        EXPECT_EQ(0u, log.Texts().size());
    }
}

// Each of the five records is tested. Its valid first document is followed by a NUL byte and a
// second document, or is preceded or followed by a NUL alone.
TEST(ZRMXSettingsJSON, TextIsReadByItsLengthNotUpToANulByte)
{
    // The library would stop at the NUL and read the first document alone.
    using namespace std::string_literals;
    struct Case
    {
        const char* record;
        std::string first;
        std::string second;
        // Each reader captures its record by reference, so a read changes the record that the
        // snapshots below are compared against.
        std::function<ZRAVResult(const std::string&)> read;
    };
    ZRMXInputSelector input = Microphone();
    ZRMXOutputSelector output = Headphone();
    ZRMXMixerNodeSelector node;
    ZRMXMicrophoneSettings microphone;
    ZRMXApplicationSettings application;
    const std::string microphoneForm = R"({"Microphone Gain": 0.5, "Microphone Output Volume": 0.5,
        "Microphone DirectMonitor Volume": 0.5, "Microphone ClipGuard": true, "Microphone LowCut": false,
        "Microphone Polarization": 0.5, "Microphone Type": 1})";
    const std::vector<Case> cases = {
        {"ZRMXInputSelector", R"({"inputType":3})", R"({"inputType":4})",
         [&](const std::string& t) { return input.FromJSON(t); }},
        {"ZRMXOutputSelector", R"({"outputType":2,"outputTerminalType":1})", R"({"outputType":1})",
         [&](const std::string& t) { return output.FromJSON(t); }},
        {"ZRMXMixerNodeSelector", R"({"nodeInputType":3,"nodeID":1,"nodeGain":0.5})", "{}",
         [&](const std::string& t) { return node.FromJSON(t); }},
        {"ZRMXMicrophoneSettings", microphoneForm, "{}", [&](const std::string& t) { return microphone.FromJSON(t); }},
        {"ZRMXApplicationSettings", R"({"Application CheckForUpdate": false})", "{}",
         [&](const std::string& t) { return application.FromJSON(t); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.record);
        // The valid read also changes the record, so the snapshots are taken after it. An ASSERT
        // stops the case if the first document alone already fails, because the later refusals
        // would then prove nothing.
        ASSERT_EQ(ZRAVResult::Ok, c.read(c.first).GetResultCode()) << "the first document alone is valid";
        const ZRMXInputSelector inputBefore = input;
        const ZRMXOutputSelector outputBefore = output;
        const ZRMXMixerNodeSelector nodeBefore = node;
        const ZRMXMicrophoneSettings microphoneBefore = microphone;
        const ZRMXApplicationSettings applicationBefore = application;
        // The "\0"s literal is a std::string that keeps its NUL. A plain "\0" would decay to an
        // empty C string and add nothing.
        for (const std::string& text : {c.first + "\0"s + c.second, c.first + "\0"s, "\0"s + c.first})
        {
            FrameworkLogCapture log;
            EXPECT_EQ(ZRAVResult::ErrInvalidParameter, c.read(text).GetResultCode()) << text.size();
            // Each refusal logs one error line that names the record's FromJSON and mentions both
            // a parse error and the NUL.
            EXPECT_EQ(1u, log.LinesWith({" ERR ", std::string("ZRMX_Settings::") + c.record + "::FromJSON",
                                         "parse error", "NUL"})
                              .size());
        }
        // Nothing of the refused texts was read.
        EXPECT_EQ(inputBefore.ToJSON(), input.ToJSON());
        EXPECT_EQ(outputBefore.ToJSON(), output.ToJSON());
        EXPECT_EQ(nodeBefore.ToJSON(), node.ToJSON());
        EXPECT_EQ(microphoneBefore.ToJSON(), microphone.ToJSON());
        EXPECT_EQ(applicationBefore.ToJSON(), application.ToJSON());
    }
}

// The log line carries the library's own exception text alongside the record and method name, both
// for a missing key and for a wrongly typed one.
TEST(ZRMXInputSelectorJSON, FailuresLogTheLibraryMessage)
{
    FrameworkLogCapture log;
    ZRMXInputSelector selector;
    EXPECT_EQ(ZRAVResult::ErrInvalidParameter, selector.FromJSON(R"({"inputName": "x"})").GetResultCode());
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "ZRMXInputSelector", "ZRMX_Settings::ZRMXInputSelector::FromJSON",
                                 "key 'inputType' not found"})
                      .size())
        << log.Texts().size();
    log.Clear();
    selector.FromJSON(R"({"inputType": true})");
    EXPECT_EQ(1u, log.LinesWith({"type must be number, but is boolean"}).size());
}

// For the input selector, text that is not valid UTF-8 lets the library's exception escape ToJSON.
// The microphone settings catch it instead and return an empty string.
TEST(ZRMXInputSelectorJSON, TextThatIsNotUtf8IsAnErrorOfTheLibrary)
{
    ZRMXInputSelector selector = Microphone();
    selector.SetName("bad \xFF name");
    EXPECT_THROW(selector.ToJSON(), nlohmann::json::exception);
}

// The output form holds neither name, device path, mixer node id nor the system-default flag.
// Those read back as defaults, while 0xFFFFFFFF survives as 4294967295.
TEST(ZRMXOutputSelectorJSON, FormAndReadingCases)
{
    ZRMXOutputSelector output = Headphone();
    output.SetVolume(0.1);
    output.SetMute(true);
    output.SetVendorId(0xFFFFFFFFu);
    output.SetMixerNodeID(4);
    output.SetIsSystemDefaultDevice(true);
    EXPECT_EQ("{\n"
              "    \"outputHardwareId\": \"tusbaudio_enum\\\\pcm_out_09_v_00_sd9\",\n"
              "    \"outputLevel\": 0.1,\n"
              "    \"outputMute\": true,\n"
              "    \"outputProductId\": 769,\n"
              "    \"outputTerminalType\": 3,\n"
              "    \"outputType\": 3,\n"
              "    \"outputVendorId\": 4294967295\n"
              "}",
              output.ToJSON());

    ZRMXOutputSelector read;
    ASSERT_EQ(ZRAVResult::Ok, read.FromJSON(output.ToJSON()).GetResultCode());
    // Equality holds even though several members differ after the round trip. This is consistent
    // with the records test, where outputs compare by hardware id alone.
    EXPECT_TRUE(read == output);
    EXPECT_EQ(output.GetHardwareId(), read.GetHardwareId());
    EXPECT_EQ("", read.GetName());
    EXPECT_EQ("", read.GetDevicePath());
    EXPECT_EQ(0, read.GetMixerNodeId());
    EXPECT_FALSE(read.GetIsSystemDefaultDevice());
    // The volume, like the input gain, passes through single precision when it is read.
    EXPECT_EQ(static_cast<double>(0.1f), read.GetVolume());
    EXPECT_EQ(0xFFFFFFFFu, read.GetVendorId());
    EXPECT_EQ(ZRMXOutputTerminalTypeHeadset, read.GetTerminalType());

    // Unlike the input selector, a negative vendor id wraps: -2 becomes 0xFFFFFFFE. A fractional
    // product id and a numeric mute still fall to defaults, and with no hardware id the record is
    // empty().
    ASSERT_EQ(ZRAVResult::Ok, read.FromJSON(R"({"outputType": 2, "outputTerminalType": 1, "outputVendorId": -2,
                                                "outputProductId": 1.5, "outputMute": 0})")
                                  .GetResultCode());
    EXPECT_EQ(0xFFFFFFFEu, read.GetVendorId());
    EXPECT_EQ(0u, read.GetProductId());
    EXPECT_FALSE(read.GetMute());
    EXPECT_TRUE(read.empty());

    // Both outputType and outputTerminalType are required and must be numbers, and the top level
    // must be an object. Each refused text leaves the device path that the assignment copied from
    // output.
    read = output;
    for (const char* text : {R"({"outputType": 2})", R"({"outputTerminalType": 2})",
                             R"({"outputType": false, "outputTerminalType": 2})", "[]", "1"})
    {
        EXPECT_EQ(ZRAVResult::ErrInvalidParameter, read.FromJSON(text).GetResultCode()) << text;
        EXPECT_EQ(output.GetDevicePath(), read.GetDevicePath()) << text;
    }
}

// Unlike the input and output selectors, the node gain is not narrowed to float, so 0.1 survives
// exactly.
TEST(ZRMXMixerNodeSelectorJSON, FormAndReadingCases)
{
    ZRMXMixerNodeSelector node;
    node.SetInputType(ZRMXInputTypeVirtualChannel);
    node.SetNodeID(5);
    node.SetGain(0.1);
    node.SetMute(true);
    EXPECT_EQ("{\n    \"nodeGain\": 0.1,\n    \"nodeID\": 5,\n    \"nodeInputType\": 3,\n    \"nodeMute\": true\n}",
              node.ToJSON());
    ZRMXMixerNodeSelector read;
    ASSERT_EQ(ZRAVResult::Ok, read.FromJSON(node.ToJSON()).GetResultCode());
    EXPECT_EQ(0.1, read.GetGain()) << "kept in double precision";
    EXPECT_TRUE(read == node);
    EXPECT_TRUE(read.GetMute());

    // nodeID accepts the boolean true as 1, while the string "1" below is refused. A mute of "x"
    // is optional and reads as false.
    ASSERT_EQ(ZRAVResult::Ok,
              read.FromJSON(R"({"nodeInputType": 1, "nodeID": true, "nodeGain": 1, "nodeMute": "x"})").GetResultCode());
    EXPECT_EQ(1, read.GetNodeID());
    EXPECT_EQ(1.0, read.GetGain());
    EXPECT_FALSE(read.GetMute());

    // nodeInputType, nodeID and nodeGain are all required. Every refusal leaves the node id 5 that
    // the assignment copied from node.
    read = node;
    for (const char* text : {R"({"nodeID": 1, "nodeGain": 1})", R"({"nodeInputType": 1, "nodeGain": 1})",
                             R"({"nodeInputType": 1, "nodeID": 1})", R"({"nodeInputType": 1, "nodeID": 1, "nodeGain": false})",
                             R"({"nodeInputType": 1, "nodeID": "1", "nodeGain": 1})"})
    {
        EXPECT_EQ(ZRAVResult::ErrInvalidParameter, read.FromJSON(text).GetResultCode()) << text;
        EXPECT_EQ(5, read.GetNodeID()) << text;
    }
}

// Unlike the selectors, the microphone form writes all ten members, including the name, both mutes
// and the type, with keys in alphabetical order.
TEST(ZRMXMicrophoneSettingsJSON, FormAndRoundTrip)
{
    EXPECT_EQ("{\n"
              "    \"Microphone ClipGuard\": true,\n"
              "    \"Microphone Custom Name\": \"Desk Mic\",\n"
              "    \"Microphone DirectMonitor Volume\": 0.25,\n"
              "    \"Microphone Gain\": 0.5,\n"
              "    \"Microphone LowCut\": true,\n"
              "    \"Microphone Mute\": true,\n"
              "    \"Microphone Output Mute\": false,\n"
              "    \"Microphone Output Volume\": 0.75,\n"
              "    \"Microphone Polarization\": 0.5,\n"
              "    \"Microphone Type\": 3\n"
              "}",
              FullMicrophoneSettings().ToJSON());
    ZRMXMicrophoneSettings read;
    ASSERT_EQ(ZRAVResult::Ok, read.FromJSON(FullMicrophoneSettings().ToJSON()).GetResultCode());
    EXPECT_TRUE(read == FullMicrophoneSettings());
    // The type is checked on its own because microphone equality ignores it.
    EXPECT_EQ(ZRMXMicrophoneTypeModel3, read.GetType());
}

TEST(ZRMXMicrophoneSettingsJSON, ReadingCases)
{
    // with and without each change one member of a complete written form. Each failure then has
    // exactly one cause.
    const json complete = json::parse(FullMicrophoneSettings().ToJSON());
    const auto with = [&](const char* key, const json& value)
    {
        json changed = complete;
        changed[key] = value;
        return changed.dump();
    };
    const auto without = [&](const char* key)
    {
        json changed = complete;
        changed.erase(key);
        return changed.dump();
    };
    // Each failure must log one error line containing the library's message and must leave every
    // member, type included, as it was.
    const struct
    {
        std::string text;
        int code;
        std::string message;
    } failures[] = {
        {with("Microphone ClipGuard", 1), ZRAVResult::ErrInvalidParameter, "type must be boolean, but is number"},
        {with("Microphone LowCut", "true"), ZRAVResult::ErrInvalidParameter, "type must be boolean, but is string"},
        {with("Microphone Gain", true), ZRAVResult::ErrInvalidParameter, "type must be number, but is boolean"},
        {with("Microphone Type", nullptr), ZRAVResult::ErrInvalidParameter, "type must be number, but is null"},
        {without("Microphone Gain"), ZRAVResult::ErrInvalidParameter, "key 'Microphone Gain' not found"},
        {without("Microphone Output Volume"), ZRAVResult::ErrInvalidParameter, "key 'Microphone Output Volume'"},
        {without("Microphone DirectMonitor Volume"), ZRAVResult::ErrInvalidParameter, "not found"},
        {without("Microphone Polarization"), ZRAVResult::ErrInvalidParameter, "not found"},
        {without("Microphone Type"), ZRAVResult::ErrInvalidParameter, "key 'Microphone Type' not found"},
        {"[1]", ZRAVResult::ErrInvalidParameter, "cannot use at() with array"},
        {"{", ZRAVResult::ErrInvalidParameter, "parse error"},
    };
    for (const auto& c : failures)
    {
        FrameworkLogCapture log;
        ZRMXMicrophoneSettings settings = FullMicrophoneSettings();
        EXPECT_EQ(c.code, settings.FromJSON(c.text).GetResultCode()) << c.text;
        EXPECT_EQ(1u, log.LinesWith({" ERR ", "ZRMX_Settings::ZRMXMicrophoneSettings::FromJSON", c.message}).size())
            << c.text;
        EXPECT_TRUE(settings == FullMicrophoneSettings()) << c.text;
        EXPECT_EQ(ZRMXMicrophoneTypeModel3, settings.GetType()) << c.text;
    }

    // Mute, Output Mute and Custom Name are optional: if missing or mistyped they take false or
    // the empty string, and the read still returns Ok. A fractional type such as 2.9 is truncated
    // rather than refused.
    ZRMXMicrophoneSettings settings;
    ASSERT_EQ(ZRAVResult::Ok, settings.FromJSON(with("Microphone Mute", 1)).GetResultCode());
    EXPECT_FALSE(settings.GetMute()) << "a mistyped optional member takes its default";
    ASSERT_EQ(ZRAVResult::Ok, settings.FromJSON(with("Microphone Type", 2.9)).GetResultCode());
    EXPECT_EQ(ZRMXMicrophoneTypeModel2, settings.GetType());
    ASSERT_EQ(ZRAVResult::Ok,
              settings.FromJSON(R"({"Microphone Gain": 1, "Microphone Output Volume": 0, "Microphone DirectMonitor Volume": 0.5,
                                    "Microphone ClipGuard": false, "Microphone LowCut": false, "Microphone Polarization": 0,
                                    "Microphone Type": 1})")
                  .GetResultCode());
    EXPECT_EQ(1.0, settings.GetGain());
    EXPECT_FALSE(settings.GetOutputMute());
    EXPECT_EQ("", settings.GetCustomName());
}

// Unlike the input selector, the microphone settings catch the library's UTF-8 failure. ToJSON
// then returns an empty string and logs one error line.
TEST(ZRMXMicrophoneSettingsJSON, UnwritableTextGivesAnEmptyForm)
{
    FrameworkLogCapture log;
    ZRMXMicrophoneSettings settings = FullMicrophoneSettings();
    settings.SetCustomName("\xC3");
    EXPECT_EQ("", settings.ToJSON());
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "ZRMX_Settings::ZRMXMicrophoneSettings::ToJSON", "UTF-8"}).size());
}

// The form writes seven members. Reading never fails for a wrongly shaped or mistyped value: a
// non-object top level, or any mistyped member, leaves each such member at its constructor
// default.
TEST(ZRMXApplicationSettingsJSON, FormAndLenientReading)
{
    EXPECT_EQ("{\n"
              "    \"Application AutoOpenLogin\": true,\n"
              "    \"Application CheckForUpdate\": false,\n"
              "    \"Application DontShowAlertOnLocalMicChannelUnmute\": false,\n"
              "    \"Application DontShowAlertOnQuit\": true,\n"
              "    \"Application LevelMeterDecayAnimationDelay\": 750,\n"
              "    \"Application Localization Language\": \"de\",\n"
              "    \"Application UpdateSkipVersion\": \"1.2.3\"\n"
              "}",
              FullApplicationSettings().ToJSON());
    ZRMXApplicationSettings read;
    ASSERT_EQ(ZRAVResult::Ok, read.FromJSON(FullApplicationSettings().ToJSON()).GetResultCode());
    EXPECT_TRUE(read == FullApplicationSettings());
    EXPECT_EQ("de", read.GetLocalizationLanguage());

    // Starting from FullApplicationSettings, each of these texts yields a record equal to the
    // defaults. So reading also resets members the text leaves out, and the language is checked
    // separately because equality ignores it.
    for (const char* text : {"{}", "[1, 2]", "42", "null", R"({"Application CheckForUpdate": "no",
                             "Application AutoOpenLogin": 0, "Application LevelMeterDecayAnimationDelay": 1.5,
                             "Application UpdateSkipVersion": 1})"})
    {
        ZRMXApplicationSettings settings = FullApplicationSettings();
        ASSERT_EQ(ZRAVResult::Ok, settings.FromJSON(text).GetResultCode()) << text;
        EXPECT_TRUE(settings == ZRMXApplicationSettings()) << text;
        EXPECT_TRUE(settings.GetCheckForUpdates()) << text;
        EXPECT_EQ(1000u, settings.GetLevelMeterDecayAnimationDelay()) << text;
        EXPECT_EQ("", settings.GetLocalizationLanguage()) << text;
    }

    // -1 is accepted as a signed 32-bit number and stored unsigned, giving 0xFFFFFFFF. A
    // fractional delay such as 1.5 falls back to 1000 instead.
    ASSERT_EQ(ZRAVResult::Ok, read.FromJSON(R"({"Application LevelMeterDecayAnimationDelay": -1})").GetResultCode());
    EXPECT_EQ(0xFFFFFFFFu, read.GetLevelMeterDecayAnimationDelay()) << "read as a signed 32-bit number";

    read = FullApplicationSettings();
    // Only text that fails to parse is refused, and the refusal keeps the earlier language "de".
    EXPECT_EQ(ZRAVResult::ErrInvalidParameter, read.FromJSON("{\"Application").GetResultCode());
    EXPECT_EQ("de", read.GetLocalizationLanguage());
}
