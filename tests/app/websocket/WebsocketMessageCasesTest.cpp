// The shared table of message cases: request texts and the values read from
// them, filled records and the exact texts written from them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/WebsocketMessageFactory.h"
#include "ZRAVResult.h"

namespace
{
using WebsocketTestSupport::FillMessage;
using WebsocketTestSupport::MakeMessage;
using WebsocketTestSupport::SnapshotMessage;

// Loads the case file once, on the first call, and hands every later call the same object. Parsing
// is told not to throw, so a missing file or broken text yields a discarded value instead of an
// exception; each test asserts is_object before it touches any key.
const nlohmann::json& Cases()
{
    static const nlohmann::json cases = [] {
        // The path is the source-tree macro joined to a literal at compile time, so the cases are
        // read from the sources and not the build directory. Binary mode passes the bytes through
        // unchanged.
        std::ifstream file(MIXORA_SOURCE_DIR "/tests/app/websocket/data/messageCases.json", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        // With no callback and exceptions off, text that is not JSON, including the empty text of
        // an unopened file, gives a discarded value whose is_object is false.
        return nlohmann::json::parse(text.str(), nullptr, false);
    }();
    return cases;
}

TEST(WebsocketMessageCases, CaseFileIsReadable)
{
    // This assert must come first: at() on a discarded or non-object value would throw instead of
    // failing the test.
    ASSERT_TRUE(Cases().is_object()) << "messageCases.json is missing or not JSON";
    EXPECT_FALSE(Cases().at("read").empty());
    EXPECT_FALSE(Cases().at("write").empty());
}

// On success the record must equal a fresh one filled only from "expect", so whatever "before" set
// must not survive a read. On failure it must equal its own snapshot from before the read.
TEST(WebsocketMessageCases, RequestTextsReadAsListed)
{
    ASSERT_TRUE(Cases().is_object());
    for (const nlohmann::json& testCase : Cases().at("read"))
    {
        const std::string name = testCase.at("name").get<std::string>();
        const std::string className = testCase.at("class").get<std::string>();
        SCOPED_TRACE(name + " (" + className + ")");
        auto message = MakeMessage(className);
        ASSERT_NE(message, nullptr) << "unknown class";
        if (testCase.contains("before"))
        {
            // FillMessage returns an empty string when every field in the case was applied; any
            // other text shows up in the assert's output.
            ASSERT_EQ(FillMessage(*message, testCase.at("before")), "");
        }
        const nlohmann::json before = SnapshotMessage(*message);

        const ZRAVResult result = message->FromJSON(testCase.at("text").get<std::string>());

        EXPECT_EQ(result.GetResultCodeString(), testCase.at("result").get<std::string>());
        nlohmann::json expected;
        if (result.Succeeded())
        {
            auto fresh = MakeMessage(className);
            ASSERT_EQ(FillMessage(*fresh, testCase.at("expect")), "");
            expected = SnapshotMessage(*fresh);
        }
        else
        {
            expected = before;
        }
        // Dumps are compared as text so a mismatch prints both records. Object keys come out
        // sorted, so the order in which fields were filled does not matter.
        EXPECT_EQ(SnapshotMessage(*message).dump(), expected.dump());
    }
}

TEST(WebsocketMessageCases, RecordsWriteTheListedText)
{
    ASSERT_TRUE(Cases().is_object());
    for (const nlohmann::json& testCase : Cases().at("write"))
    {
        const std::string name = testCase.at("name").get<std::string>();
        const std::string className = testCase.at("class").get<std::string>();
        SCOPED_TRACE(name + " (" + className + ")");
        auto message = MakeMessage(className);
        ASSERT_NE(message, nullptr) << "unknown class";
        ASSERT_EQ(FillMessage(*message, testCase.at("record")), "");

        // The comparison is byte for byte, so key order, spacing and escaping in the listed text
        // all count.
        EXPECT_EQ(message->ToJSON(), testCase.at("text").get<std::string>());
    }
}
} // namespace
