// Reading requests: text that cannot be read leaves the record alone, and a
// record survives being copied and moved.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ZRAVResult.h"
#include "ZRMXWebsocketServerMessages.h"
#include "ZRMXWebsocketServer_Request_SetInputMixer.h"

namespace
{
// These values differ from any value the tests read, so a read that touched the record would show.
// Each call returns a new record, so one loop round cannot leak into the next.
ZRMXWebsocketServer_Request_SetInputMixer FilledRequest()
{
    ZRMXWebsocketServer_Request_SetInputMixer request;
    request.id = 4;
    request.channel.mixId = "Music";
    request.channel.localVolumeIn = 30;
    request.monitorMixList = {"Speakers"};
    return request;
}

TEST(WebsocketMessageReading, InvalidUtf8InTheTextIsRefusedAndChangesNothing)
{
    // Each text holds bytes that are not valid UTF-8: the first inside a string in params, the
    // other two inside the method name.
    const std::string texts[] = {
        "{\"jsonrpc\":\"2.0\",\"method\":\"setInputMixer\",\"id\":1,\"params\":{\"mixId\":\"Kopfh\xF6rer\"}}",
        "{\"jsonrpc\":\"2.0\",\"method\":\"set\xC3\",\"id\":1}",
        "{\"jsonrpc\":\"2.0\",\"method\":\"set\xED\xA0\x80\",\"id\":1}",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        ZRMXWebsocketServer_Request_SetInputMixer request = FilledRequest();
        ZRAVResult result;
        // Reading must report bad text through its result and never throw. The result is assigned
        // inside the macro, so the checks below still see it.
        EXPECT_NO_THROW(result = request.FromJSON(text));
        EXPECT_EQ(result.GetResultCode(), ZRAVResult::ErrInvalidParameter);
        // The fields keep their earlier values, so the text is refused before any field is
        // written.
        EXPECT_EQ(request.id, 4);
        EXPECT_EQ(request.channel.mixId, "Music");
        EXPECT_EQ(request.channel.localVolumeIn, 30);
    }
}

TEST(WebsocketMessageReading, TextAfterANulByteIsNotIgnored)
{
    // The text is read by its length: a NUL byte anywhere makes it no JSON
    // document, so neither the part before it nor the part after is read.
    using namespace std::string_literals;
    const std::string first = R"({"jsonrpc":"2.0","id":1,"params":{"mixId":"Game"}})";
    const std::string second = R"({"jsonrpc":"2.0","id":2})";
    // The "s" suffix makes each NUL a std::string of length one; a plain "\0" literal would add
    // nothing when joined. The three texts put the NUL between two documents, after one, and
    // before one.
    for (const std::string& text : {first + "\0"s + second, first + "\0"s, "\0"s + first})
    {
        SCOPED_TRACE(text.size());
        ZRMXWebsocketServer_Request_SetInputMixer request = FilledRequest();
        EXPECT_EQ(request.FromJSON(text).GetResultCode(), ZRAVResult::ErrInvalidParameter);
        EXPECT_EQ(request.id, 4);
        EXPECT_EQ(request.channel.mixId, "Music");
        // The general message class follows the same rule as the single request.
        ZRMXWebsocketServerMessages envelope;
        EXPECT_EQ(envelope.FromJSON(text).GetResultCode(), ZRAVResult::ErrInvalidParameter);
    }
    ZRMXWebsocketServer_Request_SetInputMixer request = FilledRequest();
    // Without the NUL the same first document reads, so the refusals above come from the NUL byte
    // alone.
    ASSERT_TRUE(request.FromJSON(first).Succeeded()) << "the first document alone is a request";
    EXPECT_EQ(request.channel.mixId, "Game");
}

TEST(WebsocketMessageReading, ReadingSucceedsWithOk)
{
    ZRMXWebsocketServerMessages envelope;
    const ZRAVResult result = envelope.FromJSON(R"({"jsonrpc":"2.0","method":"getSwitchState","id":7})");
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.GetResultCode(), ZRAVResult::Ok);
}

// The params value nests 20000 arrays deep. The read still succeeds, and mixId ends empty rather
// than keeping "Music", so a successful read resets fields the text does not carry.
TEST(WebsocketMessageReading, DeeplyNestedParamsAreReadWithoutFailing)
{
    const std::string nested = std::string(20000, '[') + std::string(20000, ']');
    ZRMXWebsocketServer_Request_SetInputMixer request = FilledRequest();
    const ZRAVResult result = request.FromJSON(R"({"jsonrpc":"2.0","id":2,"params":)" + nested + "}");
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(request.id, 2);
    EXPECT_EQ(request.channel.mixId, "");
}

TEST(WebsocketMessageReading, RecordsAreCopiedAndMovedWhole)
{
    const ZRMXWebsocketServer_Request_SetInputMixer original = FilledRequest();
    ZRMXWebsocketServer_Request_SetInputMixer copy = original;
    ZRMXWebsocketServer_Request_SetInputMixer moved;
    moved = std::move(copy);
    EXPECT_EQ(moved.id, 4);
    EXPECT_EQ(moved.channel.mixId, "Music");
    EXPECT_EQ(moved.channel.localVolumeIn, 30);
    EXPECT_EQ(moved.monitorMixList, original.monitorMixList);
    EXPECT_EQ(moved.jsonrpc, "2.0");
    // Neither jsonrpc nor dumpIndent is set by FilledRequest, so these checks show that defaults
    // survive a copy followed by a move-assignment.
    EXPECT_EQ(moved.dumpIndent, -1);
}
} // namespace
