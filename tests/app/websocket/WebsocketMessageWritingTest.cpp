// Writing messages: answers that must be written alike, and names that are
// not valid UTF-8.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/WebsocketMessageFactory.h"
#include "ZRMXWebsocketServer_Notification_InputMixerChanged.h"
#include "ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged.h"
#include "ZRMXWebsocketServer_Response_getMonitorMixOutputList.h"

namespace
{
using WebsocketTestSupport::ChannelsOf;
using WebsocketTestSupport::FillMessage;
using WebsocketTestSupport::MakeMessage;
using WebsocketTestSupport::MessageClassNames;

// A device name in Latin-1: 0xF6 is "ö" there and never valid in UTF-8.
const std::string kLatin1Name = "Kopfh\xF6rer";
// The middle three bytes are the UTF-8 form of U+FFFD. Writing swaps the one invalid byte for
// them, so the 9-byte name becomes 11 bytes.
const std::string kReplacedName = "Kopfh\xEF\xBF\xBDrer";

bool IsValidJson(const std::string& text)
{
    // accept only checks the text and never throws. Its parser rejects strings that are not valid
    // UTF-8, so true here also means the text is valid UTF-8.
    return nlohmann::json::accept(text);
}

// Two class names and one record, given as JSON text, that is filled into both; every field the
// record names must exist in both classes.
struct SamePayload
{
    const char* first;
    const char* second;
    const char* record;
};

// Answers that share a wire shape must write identical text from the same record, down to key
// order, so a client can read either with one parser.
TEST(WebsocketMessageWriting, AnswersToSetAndGetAreWrittenAlike)
{
    const SamePayload pairs[] = {
        {"ZRMXWebsocketServer_Response_SetOutputMixer", "ZRMXWebsocketServer_Response_getMonitoringState",
         R"({"id":9,"localVolumeOut":42,"streamVolumeOut":7,"isLocalOutMuted":false,"isStreamOutMuted":true})"},
        {"ZRMXWebsocketServer_Response_SwitchMonitorOutput", "ZRMXWebsocketServer_Response_getSwitchState",
         R"({"id":-9,"switchState":"StreamMix"})"},
        // "setMicrophoneSettings" is answered with the class of "getMicrophoneSettings";
        // its notification carries the same object under "params".
        {"ZRMXWebsocketServer_Response_getMicrophoneSettings", "ZRMXWebsocketServer_Response_getMicrophoneSettings",
         R"({"id":3,"microphoneGain":61,"microphoneOutputVolume":62,"microphoneBalance":63,
             "isMicrophoneLowcutOn":true,"isMicrophoneClipguardOn":true})"},
    };
    for (const SamePayload& pair : pairs)
    {
        SCOPED_TRACE(std::string(pair.first) + " / " + pair.second);
        auto first = MakeMessage(pair.first);
        auto second = MakeMessage(pair.second);
        // Each message is filled from its own parse of the same text, so neither sees changes the
        // other makes.
        ASSERT_EQ(FillMessage(*first, nlohmann::json::parse(pair.record)), "");
        ASSERT_EQ(FillMessage(*second, nlohmann::json::parse(pair.record)), "");
        EXPECT_EQ(first->ToJSON(), second->ToJSON());
    }

    auto answer = MakeMessage("ZRMXWebsocketServer_Response_getMicrophoneSettings");
    auto notification = MakeMessage("ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged");
    const nlohmann::json settings = nlohmann::json::parse(pairs[2].record);
    ASSERT_EQ(FillMessage(*answer, settings), "");
    ASSERT_EQ(FillMessage(*notification, settings), "");
    // The two objects are compared as parsed values, so only their contents must match, not the
    // order of their keys.
    EXPECT_EQ(nlohmann::json::parse(answer->ToJSON())["result"], nlohmann::json::parse(notification->ToJSON())["params"]);
}

// Three classes, each with a name field holding the Latin-1 byte: only that byte is replaced, and
// fields beside it are written unchanged.
TEST(WebsocketMessageWriting, InvalidUtf8InANameBecomesAReplacementCharacter)
{
    ZRMXWebsocketServer_Notification_InputMixerChanged changed;
    changed.method = "inputMixerChanged";
    changed.channel.mixerName = kLatin1Name;
    changed.channel.mixId = "Line In";
    std::string text;
    EXPECT_NO_THROW(text = changed.ToJSON());
    EXPECT_TRUE(IsValidJson(text)) << text;
    EXPECT_EQ(nlohmann::json::parse(text)["params"]["mixerName"], kReplacedName);
    EXPECT_EQ(nlohmann::json::parse(text)["params"]["mixId"], "Line In");

    ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged output;
    output.method = "localMonitorOutputChanged";
    output.monitorMix = kLatin1Name;
    EXPECT_NO_THROW(text = output.ToJSON());
    // The exact text also fixes the notification's layout: jsonrpc, then method, then params, and
    // no id.
    EXPECT_EQ(text, R"({"jsonrpc":"2.0","method":"localMonitorOutputChanged","params":{"monitorMix":")" +
                        kReplacedName + R"("}})");

    ZRMXWebsocketServer_Response_getMonitorMixOutputList list;
    // The lone byte in the third entry is written as a single replacement character with nothing
    // else left over.
    list.monitorMixList = {"Speakers", kLatin1Name, "\xC3"};
    list.monitorMix = kLatin1Name;
    EXPECT_NO_THROW(text = list.ToJSON());
    EXPECT_TRUE(IsValidJson(text)) << text;
    const nlohmann::json written = nlohmann::json::parse(text);
    EXPECT_EQ(written["result"]["monitorMix"], kReplacedName);
    // Each list entry is written as an object with a "monitorMix" key, not as a bare string; valid
    // entries pass through as they are.
    EXPECT_EQ(written["result"]["monitorMixList"][0]["monitorMix"], "Speakers");
    EXPECT_EQ(written["result"]["monitorMixList"][1]["monitorMix"], kReplacedName);
    EXPECT_EQ(written["result"]["monitorMixList"][2]["monitorMix"], "\xEF\xBF\xBD");
}

// Every known class gets each bad text in all of its shared string members, its monitor list and,
// where present, its channel list. Only the validity of the written JSON is checked, not what the
// replaced text reads.
TEST(WebsocketMessageWriting, NoClassThrowsOrWritesInvalidUtf8)
{
    // Invalid sequences of several kinds: a stray continuation byte, a
    // truncated two-byte sequence, an overlong form, a surrogate and bytes
    // that never occur in UTF-8.
    const std::string badTexts[] = {"\x80", "ab\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "\xFE\xFF", kLatin1Name};
    for (const std::string& className : MessageClassNames())
    {
        for (const std::string& bad : badTexts)
        {
            SCOPED_TRACE(className);
            // A new message for each bad text keeps values from the previous round out of the
            // result.
            auto message = MakeMessage(className);
            for (std::string* member : {&message->jsonrpc, &message->method, &message->monitorMix, &message->switchState,
                                        &message->appId, &message->appName, &message->version,
                                        &message->channel.mixerName, &message->channel.mixId,
                                        &message->channel.bgColor, &message->channel.iconData})
                *member = bad;
            message->monitorMixList = {bad, bad};
            // ChannelsOf returns null for classes without a channel list; the others get two
            // copies of the channel that was just filled with the bad text.
            if (std::vector<ZRMXWebsocketChannelInfo>* channels = ChannelsOf(*message))
                channels->assign(2, message->channel);
            std::string text;
            EXPECT_NO_THROW(text = message->ToJSON());
            EXPECT_TRUE(IsValidJson(text)) << text;
        }
    }
}

// The expected text holds the raw bytes, so the writer must neither turn non-ASCII characters into
// escapes nor replace the U+FFFD that is already present.
TEST(WebsocketMessageWriting, ValidUtf8AndEscapesAreKeptByteForByte)
{
    // Two-, three- and four-byte characters and U+FFFD itself stay as they are.
    const std::string name = "Kopfh\xC3\xB6rer \xE2\x80\x93 \xF0\x9F\x8E\xA7 \xEF\xBF\xBD";
    ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged output;
    output.method = "localMonitorOutputChanged";
    output.monitorMix = name;
    EXPECT_EQ(output.ToJSON(),
              R"({"jsonrpc":"2.0","method":"localMonitorOutputChanged","params":{"monitorMix":")" + name + R"("}})");
}
} // namespace
