// The input selector's identity, names and comparisons.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/SettingsTestSupport.h"

using namespace ZRMX_Settings;
using namespace settingstest;

namespace
{

// Builds a selector with only the hardware id set, so GetInputID shows the id derivation alone.
ZRMXInputSelector WithHardwareId(const std::string& hardwareId)
{
    ZRMXInputSelector selector;
    selector.SetHardwareId(hardwareId);
    return selector;
}

// Sets the type before the name because GetNameShort shortens names differently per type; tests
// that compare short names use the virtual-channel type.
ZRMXInputSelector Named(ZRMXInputType type, const std::string& name)
{
    ZRMXInputSelector selector;
    selector.SetType(type);
    selector.SetName(name);
    return selector;
}

// The id and short-name rules written with the standard regular
// expressions, as a reference for short texts.
std::string ReferenceInputId(const std::string& hardwareId)
{
    // Without the marker text anywhere in the id, the id passes through whole. For example, the
    // USB id case is returned unchanged.
    if (hardwareId.find("tusbaudio_enum") == std::string::npos)
        return hardwareId;
    std::string rest = hardwareId;
    // Only the text after the first backslash is kept. So "{0...}\\" + marker + "\\pcm_in_..."
    // keeps the second marker and its backslash, then fails the match because the rest does not
    // begin with pcm_. With no backslash, as in "pcm_out_01_v_02_sd3+" + marker, the whole text is
    // matched.
    const size_t backslash = rest.find('\\');
    if (backslash != std::string::npos)
        rest.erase(0, backslash + 1);
    // regex_match must cover the whole rest, and group seven takes the tail that is dropped.
    // ECMAScript '.' does not match line terminators, so a "\n" in the tail fails the match and
    // the rest is kept as is.
    static const std::regex pattern("(pcm_)(in_|out_)(\\d+_)(v_|c_)(\\d+_)(sd\\d+)(.*)", std::regex::ECMAScript);
    std::smatch match;
    // A failed match returns the text after the backslash unchanged. Examples are "sd" with no
    // digits, "x_" where v_ or c_ belongs, or another folder before pcm_.
    if (!std::regex_match(rest, match, pattern))
        return rest;
    std::string id;
    // Groups one to six rebuild the id up to the sd digits. The greedy \d+ takes every digit, so
    // "pcm_in_12_c_0_sd45_tail" gives "pcm_in_12_c_0_sd45".
    for (size_t group = 1; group <= 6; ++group)
        id += match[group].str();
    return id;
}

std::string ReferenceShortName(const std::string& name)
{
    // The prefix is stripped before the suffix, so a name with both loses both.
    std::string result = name;
    // The prefix needs at least one character after its space, so the prefix word alone, or the
    // word plus a space, stays unchanged.
    static const std::regex product("Mixora (.+)", std::regex::ECMAScript);
    // The greedy first group leaves only the last parenthesised part to strip, so "Aux 1 (A) (B)"
    // becomes "Aux 1 (A)". The inner (.+) needs a character, so "Game ()" stays.
    static const std::regex suffix("(.+) \\((.+)\\)", std::regex::ECMAScript);
    std::smatch match;
    if (std::regex_match(result, match, product))
        result = match[1].str();
    if (std::regex_match(result, match, suffix))
        result = match[1].str();
    return result;
}

} // namespace

TEST(ZRMXInputSelector, DefaultSelectorIsEmptyOnNoNode)
{
    // A default selector has node id -1, is available, is not default, has zero gain, and has an
    // empty input id; empty() holds.
    const ZRMXInputSelector selector;
    EXPECT_EQ(ZRMXInputTypeUnspecified, selector.GetType());
    EXPECT_EQ(-1, selector.GetMixerNodeId());
    EXPECT_TRUE(selector.GetIsAvailable());
    EXPECT_FALSE(selector.GetIsDefault());
    EXPECT_EQ(0.0, selector.GetMixerNodeGain());
    EXPECT_EQ("", selector.GetInputID());
    EXPECT_TRUE(selector.empty());
    EXPECT_FALSE(selector.IsTervaneMicrophone());
}

TEST(ZRMXInputSelector, InputIdComesFromTheHardwareId)
{
    // Each row pairs a hardware id with the input id it must give.
    const struct
    {
        std::string hardwareId;
        std::string inputId;
    } cases[] = {
        {"tusbaudio_enum\\pcm_out_01_v_02_sd3", "pcm_out_01_v_02_sd3"},
        {"tusbaudio_enum\\pcm_out_01_v_02_sd3&rev_0100\\x", "pcm_out_01_v_02_sd3"},
        {"{0.0.0.00000000}.{a}\\tusbaudio_enum\\pcm_in_12_c_0_sd45_tail", "tusbaudio_enum\\pcm_in_12_c_0_sd45_tail"},
        {"tusbaudio_enum\\pcm_in_12_c_0_sd45_tail", "pcm_in_12_c_0_sd45"},
        {"tusbaudio_enum\\other\\pcm_out_01_v_02_sd3", "other\\pcm_out_01_v_02_sd3"},
        {"tusbaudio_enum\\pcm_out_01_v_02_sd", "pcm_out_01_v_02_sd"},
        {"tusbaudio_enum\\pcm_out_01_x_02_sd3", "pcm_out_01_x_02_sd3"},
        {"tusbaudio_enum\\pcm_out_01_v_02_sd3\nrest", "pcm_out_01_v_02_sd3\nrest"},
        {"tusbaudio_enum", "tusbaudio_enum"},
        {"pcm_out_01_v_02_sd3+tusbaudio_enum", "pcm_out_01_v_02_sd3"},
        {"USB\\VID_FFF1&PID_0301\\0001", "USB\\VID_FFF1&PID_0301\\0001"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.inputId, WithHardwareId(c.hardwareId).GetInputID()) << c.hardwareId;
        // The same table is also checked against the regular-expression reference, so the two
        // cannot drift apart.
        EXPECT_EQ(ReferenceInputId(c.hardwareId), c.inputId) << c.hardwareId;
    }
}

// The hand-written matching agrees with the regular expressions on every
// text built from the pieces the rules look at.
TEST(ZRMXInputSelector, NameRulesAgreeWithTheRegularExpressions)
{
    // The pieces are the boundaries the id rule looks at: the prefix parts, digits, underscores,
    // line ends, backslashes and the marker itself.
    const std::vector<std::string> pieces = {"pcm_", "in_", "out_", "0", "12", "_", "v_", "c_", "sd", "7", "x", "\n",
                                             "\r", "\\", "tusbaudio_enum\\"};
    std::vector<std::string> texts = {""};
    // Each round appends every piece to every text present at the start of the round. With 15
    // pieces, the list grows 16-fold per round, giving 16^3 = 4096 texts of up to three pieces.
    for (int length = 0; length < 3; ++length)
    {
        // The count is fixed before the inner loops so that texts added in this round are not
        // extended again in the same round.
        const size_t count = texts.size();
        for (size_t i = 0; i < count; ++i)
            for (const auto& piece : pieces)
                texts.push_back(texts[i] + piece);
    }
    for (const auto& middle : texts)
    {
        // Placed after "sd", the middle text exercises the digits and the dropped tail.
        const std::string id = "tusbaudio_enum\\pcm_out_01_v_02_sd" + middle;
        EXPECT_EQ(ReferenceInputId(id), WithHardwareId(id).GetInputID()) << id;
        // Placed before "pcm_", it exercises what may stand between the backslash and the pattern.
        const std::string prefixed = "tusbaudio_enum\\" + middle + "pcm_in_3_c_4_sd5";
        EXPECT_EQ(ReferenceInputId(prefixed), WithHardwareId(prefixed).GetInputID()) << prefixed;
    }

    // With 7 pieces and 5 rounds, this gives 8^5 = 32768 names. They are checked as virtual
    // channels, the type that is shortened.
    const std::vector<std::string> namePieces = {"Mixora", " ", "(", ")", "a", "\n", "\r"};
    std::vector<std::string> names = {""};
    for (int length = 0; length < 5; ++length)
    {
        const size_t count = names.size();
        for (size_t i = 0; i < count; ++i)
            for (const auto& piece : namePieces)
                names.push_back(names[i] + piece);
    }
    for (const auto& name : names)
        EXPECT_EQ(ReferenceShortName(name), Named(ZRMXInputTypeVirtualChannel, name).GetNameShort()) << name;
}

TEST(ZRMXInputSelector, VeryLongHardwareIdsAreMatchedWithoutRecursion)
{
    // The expected values are written out here rather than taken from the reference functions.
    const std::string tail(2000000, 'x');
    EXPECT_EQ("pcm_out_01_v_02_sd3", WithHardwareId("tusbaudio_enum\\pcm_out_01_v_02_sd3" + tail).GetInputID());
    const std::string name = "Mixora Game" + std::string(2000000, ' ') + "(Tessel)";
    // Stripping the prefix leaves "Game", 2,000,000 spaces and the parenthesised part. The suffix
    // rule removes " (...)", one space included, leaving 1,999,999 spaces.
    EXPECT_EQ("Game" + std::string(1999999, ' '), Named(ZRMXInputTypeVirtualChannel, name).GetNameShort());
}

TEST(ZRMXInputSelector, SetNameKeepsTheInputIdOfTheHardwareId)
{
    // The input id still comes from the hardware id after SetName. The "_x" tail is dropped from
    // the input id but kept in GetHardwareId.
    ZRMXInputSelector selector = WithHardwareId("tusbaudio_enum\\pcm_out_01_v_02_sd3_x");
    selector.SetName("Mixora Music");
    EXPECT_EQ("pcm_out_01_v_02_sd3", selector.GetInputID());
    EXPECT_EQ("tusbaudio_enum\\pcm_out_01_v_02_sd3_x", selector.GetHardwareId());
}

TEST(ZRMXInputSelector, ShortNameStripsTheProductNameOfDriverChannelsOnly)
{
    const struct
    {
        ZRMXInputType type;
        std::string name;
        std::string shortName;
    } cases[] = {
        {ZRMXInputTypeVirtualChannel, "Mixora Music", "Music"},
        {ZRMXInputTypeExternalDevice, "Mixora Music", "Mixora Music"},
        {ZRMXInputTypeTervaneMicrophone, "Mixora Game (Tessel)", "Mixora Game (Tessel)"},
        {ZRMXInputTypeVirtualChannel, "Mixora Game (Tessel Pro)", "Game"},
        {ZRMXInputTypeVirtualChannel, "Mixora Aux 1 (A) (B)", "Aux 1 (A)"},
        {ZRMXInputTypeVirtualChannel, "Mixora ", "Mixora "},
        {ZRMXInputTypeVirtualChannel, "Mixora", "Mixora"},
        {ZRMXInputTypeVirtualChannel, "Game ()", "Game ()"},
        {ZRMXInputTypeVirtualChannel, "Speakers (Realtek)", "Speakers"},
        {ZRMXInputTypeVirtualChannel, "", ""},
    };
    // Only the virtual-channel rows are shortened. The external-device and microphone rows keep
    // the name exactly as given.
    for (const auto& c : cases)
        EXPECT_EQ(c.shortName, Named(c.type, c.name).GetNameShort()) << c.name;
}

TEST(ZRMXInputSelector, CustomNameFallsBackToTheShortName)
{
    // With no custom name set, GetCustomName answers the short name, and an empty selector answers
    // an empty text.
    ZRMXInputSelector selector = Named(ZRMXInputTypeVirtualChannel, "Mixora Voice Chat (Tessel)");
    EXPECT_EQ("Voice Chat", selector.GetCustomName());
    selector.SetCustomName("Friends");
    EXPECT_EQ("Friends", selector.GetCustomName());
    EXPECT_EQ("", ZRMXInputSelector().GetCustomName());
}

TEST(ZRMXInputSelector, EqualityComparesInputIdsOnly)
{
    // b differs in type, name, gain and hardware id. Its hardware id derives, by the marker rule,
    // to "pcm_out_02_v_00_sd2", and the test expects that to equal Channel(2).
    ZRMXInputSelector a = Channel(2);
    ZRMXInputSelector b = Channel(2);
    b.SetType(ZRMXInputTypeExternalDevice);
    b.SetName("other");
    b.SetMixerNodeGain(0.7);
    b.SetHardwareId("tusbaudio_enum\\pcm_out_02_v_00_sd2&other");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != Channel(3));
    // Two empty input ids compare equal.
    EXPECT_TRUE(ZRMXInputSelector() == ZRMXInputSelector());
}

TEST(ZRMXInputSelector, MicrophoneTypesAreOneAndTwo)
{
    // Casts every value from 0 to 4; only 1 and 2 count as microphones.
    for (int type = 0; type <= 4; ++type)
    {
        ZRMXInputSelector selector;
        selector.SetType(static_cast<ZRMXInputType>(type));
        EXPECT_EQ(type == 1 || type == 2, selector.IsTervaneMicrophone()) << type;
    }
}

TEST(ZRMXInputSelector, MixUnspecificEqualityIgnoresMixParameters)
{
    using Change = void (*)(ZRMXInputSelector&);
    // Each row changes one field of Microphone(), and equal says whether the mix-unspecific
    // comparison must still hold. Mix settings such as gain, mute, custom name, links and
    // availability are ignored. An empty device path is ignored too, but a different non-empty
    // path is not.
    const struct
    {
        const char* what;
        Change change;
        bool equal;
    } cases[] = {
        {"gain", [](ZRMXInputSelector& s) { s.SetMixerNodeGain(0.9); }, true},
        {"mute", [](ZRMXInputSelector& s) { s.SetMixerNodeMute(true); }, true},
        {"custom name", [](ZRMXInputSelector& s) { s.SetCustomName("x"); }, true},
        {"linked", [](ZRMXInputSelector& s) { s.SetLinked(true); }, true},
        {"linked delta", [](ZRMXInputSelector& s) { s.SetLinkedDelta(0.5); }, true},
        {"available", [](ZRMXInputSelector& s) { s.SetIsAvailable(false); }, true},
        {"empty device path", [](ZRMXInputSelector& s) { s.SetDevicePath(""); }, true},
        {"device path", [](ZRMXInputSelector& s) { s.SetDevicePath("elsewhere"); }, false},
        {"type", [](ZRMXInputSelector& s) { s.SetType(ZRMXInputTypeExternalDevice); }, false},
        {"name", [](ZRMXInputSelector& s) { s.SetName("Tessel 3"); }, false},
        {"vendor", [](ZRMXInputSelector& s) { s.SetVendorId(1); }, false},
        {"product", [](ZRMXInputSelector& s) { s.SetProductId(1); }, false},
        {"node", [](ZRMXInputSelector& s) { s.SetMixerNodeID(3); }, false},
        {"firmware", [](ZRMXInputSelector& s) { s.SetFWVersion(7); }, false},
        {"default flag", [](ZRMXInputSelector& s) { s.SetIsDefault(true); }, false},
        {"input id", [](ZRMXInputSelector& s) { s.SetHardwareId("USB\\other"); }, false},
    };
    for (const auto& c : cases)
    {
        ZRMXInputSelector changed = Microphone();
        c.change(changed);
        EXPECT_EQ(c.equal, ZRMXInputSelector::EqualsMixerTypeUnspecifically(Microphone(), changed)) << c.what;
        // Both argument orders are checked, so the comparison must answer the same either way for
        // every row.
        EXPECT_EQ(c.equal, ZRMXInputSelector::EqualsMixerTypeUnspecifically(changed, Microphone())) << c.what;
    }
}

TEST(ZRMXInputSelector, CopiesCarryTheDerivedId)
{
    // Copy, move and assignment all keep the input id derived from the hardware id. For Channel(5)
    // that id is "pcm_out_05_v_00_sd5".
    const ZRMXInputSelector original = Channel(5);
    ZRMXInputSelector copy(original);
    EXPECT_EQ(original.GetInputID(), copy.GetInputID());
    ZRMXInputSelector moved(std::move(copy));
    EXPECT_EQ("pcm_out_05_v_00_sd5", moved.GetInputID());
    ZRMXInputSelector assigned;
    assigned = moved;
    EXPECT_EQ(moved.GetInputID(), assigned.GetInputID());
    EXPECT_TRUE(ZRMXInputSelector::EqualsMixerTypeUnspecifically(original, assigned));
}
