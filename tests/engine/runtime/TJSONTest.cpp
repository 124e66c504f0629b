/*
 * Tests the TJSON handle over a shared JSON tree. A std::string constructor parses text into an
 * array or object, while a character pointer always yields an object. The tests cover typed
 * setters and getters, writes of the wrong kind being ignored, handles on missing members, and
 * handles sharing one reference-counted root. They also cover deep copies through Clone, and the
 * export, tree-dump and log-dump output formats.
 */
#include "TJSON.h"

#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A default handle holds an empty object rather than nothing, so it is both defined and valid.
TEST(TJSON, DefaultHandleIsAnEmptyObject)
{
    TJSON json;
    EXPECT_TRUE(json.IsObject());
    EXPECT_TRUE(json.IsDefined());
    EXPECT_TRUE(json.IsValid());
    EXPECT_EQ(json.GetCount(), 0);
    EXPECT_EQ(json.ExportString(), "{}");
}

TEST(TJSON, Constructors)
{
    struct Case
    {
        TJSON json;
        CEJSONType type;
        const char* compact;
    };
    // Text that is neither an object nor an array, such as "42", yields an empty object, as does a
    // null character pointer; only the two-argument form with nullptr gives an undefined handle,
    // which exports as an empty string.
    const Case cases[] = {
        {TJSON(std::string(" \n[1,2]")), kCEJSONArray, "[1,2]"},
        {TJSON(std::string(R"({"a":1})")), kCEJSONObject, R"({"a":1})"},
        {TJSON(std::string("42")), kCEJSONObject, "{}"},
        // A character text is always read as an object.
        {TJSON("[1,2]"), kCEJSONObject, "{}"},
        {TJSON(R"( {"a":true})"), kCEJSONObject, R"({"a":true})"},
        {TJSON(static_cast<const char*>(nullptr)), kCEJSONObject, "{}"},
        {TJSON::CreateArray(), kCEJSONArray, "[]"},
        {TJSON(nullptr, true), kCEJSONUndefined, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.compact);
        EXPECT_EQ(c.json.GetType(), c.type);
        EXPECT_EQ(c.json.ExportString(), c.compact);
    }
}

// SetInt on an existing key replaces it, so the count stays 5; -9000000000 checks values beyond 32
// bits. GetKeys returns the keys sorted, not in the order they were set.
TEST(TJSON, SettersAndGettersRoundTrip)
{
    TJSON json;
    json.SetBool("bool", true);
    json.SetInt("int", -9000000000LL);
    json.SetDouble("double", 0.25);
    json.SetString("string", "t\xC3\xA9xt");
    json.SetDate("date", 1577836800000LL, -60);
    json.SetInt("int", 7); // replaces

    EXPECT_EQ(json.GetCount(), 5);
    EXPECT_TRUE(json.Get("bool").GetBool());
    EXPECT_EQ(json.Get("int").GetInt(), 7);
    EXPECT_TRUE(json.Get("int").IsInt());
    EXPECT_EQ(json.Get("double").GetDouble(), 0.25);
    EXPECT_EQ(json.Get("string").GetString(), "t\xC3\xA9xt");
    EXPECT_STREQ(json.Get("string").GetCString(), "t\xC3\xA9xt");
    int32_t offset = 0;
    EXPECT_EQ(json.Get("date").GetDate(&offset), 1577836800000LL);
    EXPECT_EQ(offset, -60);
    EXPECT_EQ(json.GetKeys(), (std::vector<std::string>{"bool", "date", "double", "int", "string"}));

    TJSON array = TJSON::CreateArray();
    array.AppendBool(false);
    array.AppendInt(1);
    array.AppendDouble(1.5);
    array.AppendString("s");
    EXPECT_EQ(array.ExportString(), R"([false,1,1.5,"s"])");
    EXPECT_EQ(array.GetAt(1).GetInt(), 1);
    array.RemoveAt(0);
    EXPECT_EQ(array.ExportString(), R"([1,1.5,"s"])");

    json.Remove("date");
    EXPECT_FALSE(json.Has("date"));
    EXPECT_TRUE(json.Has("int"));
}

// Object setters on an array and appends on an object are dropped without error, leaving the
// exported text unchanged.
TEST(TJSON, ChangesOfTheWrongKindChangeNothing)
{
    TJSON array = TJSON::CreateArray();
    array.AppendInt(1);
    array.SetInt("a", 2);
    array.SetString("b", "x");
    array.SetObject("c", TJSON());
    EXPECT_EQ(array.ExportString(), "[1]");

    TJSON object;
    object.AppendInt(3);
    object.Append(TJSON());
    EXPECT_EQ(object.ExportString(), "{}");

    // A handle on a missing member is undefined, reads as defaults, and
    // writes go nowhere.
    TJSON missing = object.Get("nothing");
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(missing.IsDefined());
    EXPECT_EQ(missing.GetString(), "");
    EXPECT_STREQ(missing.GetCString(), "");
    EXPECT_EQ(missing.GetInt(), 0);
    EXPECT_FALSE(missing.GetBool());
    EXPECT_EQ(missing.GetDouble(), 0.0);
    missing.SetString("k", "v");
    EXPECT_EQ(missing.GetCount(), 0);
    EXPECT_EQ(object.ExportString(), "{}");
    EXPECT_FALSE(array.GetAt(5).IsValid());

    // Null is defined but not valid.
    TJSON withNull(std::string(R"({"n":null})"));
    EXPECT_TRUE(withNull.Get("n").IsDefined());
    EXPECT_FALSE(withNull.Get("n").IsValid());
}

// SetObject and Append store the same tree rather than a copy, so a change made through any handle
// shows through all the others, including both array entries. Copies and assignments share the
// root: three handles give a count of 3, which the self-assignment leaves unchanged, and resetting
// one handle brings it to 2.
TEST(TJSON, HandlesShareTheirTree)
{
    TJSON inner;
    TJSON outer;
    outer.SetObject("inner", inner);
    inner.SetInt("x", 1);
    EXPECT_EQ(outer.Get("inner").Get("x").GetInt(), 1);
    outer.Get("inner").SetInt("y", 2);
    EXPECT_EQ(inner.GetCount(), 2);

    TJSON list = TJSON::CreateArray();
    list.Append(inner);
    list.Append(inner);
    inner.Remove("x");
    EXPECT_EQ(list.ExportString(), R"([{"y":2},{"y":2}])");
    EXPECT_TRUE(list.Contains(inner));
    EXPECT_FALSE(list.Contains(TJSON()));

    auto first = std::make_unique<TJSON>(std::string(R"({"a":[1,2]})"));
    TJSON second(*first);
    TJSON third;
    third = *first;
    TJSON& self = third; // assignment to itself, without the compiler noticing
    third = self;
    EXPECT_EQ(first->GetRoot(), second.GetRoot());
    EXPECT_EQ(first->GetRoot(), third.GetRoot());
    EXPECT_EQ(first->GetRoot()->GetRefCount(), 3);
    second.SetInt("b", 3);
    EXPECT_EQ(first->Get("b").GetInt(), 3);
    first.reset();
    EXPECT_EQ(second.GetRoot()->GetRefCount(), 2);
    EXPECT_EQ(third.ExportString(), R"({"a":[1,2],"b":3})");
}

TEST(TJSON, CloneIsDeep)
{
    TJSON json(std::string(R"({"a":[1,{"b":2.5}],"c":"\u00e9"})"));
    TJSON copy = json.Clone();
    EXPECT_NE(copy.GetRoot(), json.GetRoot());
    EXPECT_TRUE(copy.GetRoot()->Equals(json.GetRoot()));
    copy.Get("a").GetAt(1).SetInt("b", 5);
    EXPECT_EQ(json.Get("a").GetAt(1).Get("b").GetDouble(), 2.5);

    // The copy is what the writer and the parser make of the tree.
    json.SetDouble("whole", 2.0);
    // Worked case: 2.0 is written as 2 and parsed back as an int.
    EXPECT_TRUE(json.Clone().Get("whole").IsInt());

    TJSON array(std::string("[1,[2]]"));
    EXPECT_TRUE(array.Clone().IsArray());
    EXPECT_EQ(array.Clone().ExportString(), "[1,[2]]");
}

// Passing a level pointer selects the tab-indented form, and the level ends at 0 again. ExportTo
// appends after the buffer's existing "x=". SetKeyOrder puts the listed key first and leaves the
// rest after it.
TEST(TJSON, Exports)
{
    TJSON json(std::string(R"({"a":1,"b":[1,2]})"));
    int32_t level = 0;
    EXPECT_EQ(json.ExportString(&level), "{\n\t\"a\":1,\n\t\"b\":\n\t[\n\t\t1,\n\t\t2\n\t]\n}");
    EXPECT_EQ(level, 0);

    std::string text;
    json.Export(text, nullptr);
    EXPECT_EQ(text, R"({"a":1,"b":[1,2]})");

    auto buffer = std::make_shared<CEJSONParseBuffer>();
    buffer->Append("x=");
    json.ExportTo(buffer, nullptr);
    EXPECT_STREQ(buffer->GetText(), R"(x={"a":1,"b":[1,2]})");

    json.SetKeyOrder({"b"});
    EXPECT_EQ(json.ExportString(), R"({"b":[1,2],"a":1})");
}

// Array items are named '#index', nested members gain one tab per depth, object members print
// sorted ('a' before 'b' though 'b' was parsed first), and doubles print with six decimals.
TEST(TJSON, DumpTree)
{
    TJSON array(std::string("[1,2]"));
    testing::internal::CaptureStdout();
    array.DumpTree();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Array=2 \n\t'#0': Int=1 \n\t'#1': Int=2 \n");

    TJSON object(std::string(R"({"b":true,"a":{"s":"x","d":0.5}})"));
    testing::internal::CaptureStdout();
    object.DumpTree("root");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "'root': Object=2 \n\t'a': Object=2 \n\t\t'd': Double=0.500000 \n\t\t's': String='x' \n"
              "\t'b': Bool=1 \n");

    testing::internal::CaptureStdout();
    object.Get("missing").DumpTree("m");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "'m': <invalid>\n");
}

// The first call prints the tab-indented text to stdout and logs nothing. The second prints
// nothing and logs one line that names TJSON::ExportDump and holds the compact text.
TEST(TJSON, ExportDump)
{
    TJSON json(std::string(R"({"a":1})"));
    ZonLogCapture log;
    testing::internal::CaptureStdout();
    json.ExportDump(true, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{\n\t\"a\":1\n}\n");
    EXPECT_EQ(log.Count(), 0u);

    testing::internal::CaptureStdout();
    json.ExportDump(false, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Only().find("TJSON::ExportDump"), std::string::npos);
    EXPECT_NE(log.Only().find("\"a\":1"), std::string::npos);
}
