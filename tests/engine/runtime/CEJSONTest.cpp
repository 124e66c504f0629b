/*
 * Pins the behaviour of the CEJSON value tree: its lenient parser, its compact and laid-out
 * exports, conversions between kinds, member reference counting and the UTF-8 byte counter. Every
 * value handed out by CreateObject, CreateArrayObject, CreateValue, Get or GetAt carries a
 * reference the caller must drop, which Ref does at scope end. ExportString writes the compact
 * form for a null level and the tab-indented form for a pointer to a level starting at 0.
 * ZonLogCapture collects the log lines a parse writes, so tests can check which problems are
 * reported and how often.
 */
#include "CEJSON.h"

#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
// Owns one reference for the test's scope.
struct Ref
{
    explicit Ref(CEJSON* value) : value(value) {}
    // Values returned for a missing key or index are released the same way, so each accessor
    // result needs its own Ref.
    ~Ref() { value->Release(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    CEJSON* operator->() const { return value; }
    CEJSON* value;
};

std::string Compact(const CEJSON* value)
{
    return value->ExportString(nullptr);
}

std::string LaidOut(const CEJSON* value)
{
    int32_t level = 0;
    // Level 0 starts with no indent; each nesting level adds a tab, as LaidOutForm shows.
    return value->ExportString(&level);
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& text : texts)
    {
        if (text.find(part) != std::string::npos)
            return true;
    }
    return false;
}
} // namespace

TEST(CEJSONParse, ReadsMembersOfEveryKind)
{
    Ref root(CEJSON::CreateObject(R"({"a": 1, "b": [true, null, 2.5], "c": "x\u00e9"})"));
    ASSERT_TRUE(root->IsObject());
    EXPECT_EQ(root->GetCount(), 3);

    Ref a(root->Get("a"));
    EXPECT_TRUE(a->IsInt());
    EXPECT_EQ(a->GetInt(), 1);

    Ref b(root->Get("b"));
    ASSERT_TRUE(b->IsArray());
    ASSERT_EQ(b->GetCount(), 3);
    Ref b0(b->GetAt(0));
    Ref b1(b->GetAt(1));
    Ref b2(b->GetAt(2));
    EXPECT_TRUE(b0->IsBool());
    EXPECT_TRUE(b0->GetBool());
    EXPECT_TRUE(b1->IsNull());
    // A JSON null is a valid value; only undefined values, such as a missing member, are invalid.
    EXPECT_TRUE(b1->IsValid());
    EXPECT_TRUE(b2->IsDouble());
    EXPECT_EQ(b2->GetDouble(), 2.5);

    Ref c(root->Get("c"));
    EXPECT_TRUE(c->IsString());
    EXPECT_EQ(c->GetString(), "x\xC3\xA9");
}

TEST(CEJSONParse, Numbers)
{
    struct Case
    {
        const char* text;
        CEJSONType type;
        int64_t integer;
        double real;
    };
    const int64_t min = std::numeric_limits<int64_t>::min();
    // 9223372036854775808 is 2^63: its 64 bits are kept and read back as the int64 minimum.
    // 18446744073709551615 (2^64 - 1) becomes -1, and 2^64 no longer fits, so it turns into a
    // double.
    const Case cases[] = {
        {"9223372036854775807", kCEJSONInt, std::numeric_limits<int64_t>::max(), 0},
        {"-9223372036854775808", kCEJSONInt, min, 0},
        // Above the signed range the bits are kept.
        {"9223372036854775808", kCEJSONInt, min, 0},
        {"18446744073709551615", kCEJSONInt, -1, 0},
        {"18446744073709551616", kCEJSONDouble, 0, 18446744073709551616.0},
        // Read as a double that is exactly the smallest integer.
        {"-9223372036854775809", kCEJSONInt, min, 0},
        {"1e3", kCEJSONInt, 1000, 0},
        {"1.0", kCEJSONDouble, 0, 1.0},
        {"+5", kCEJSONInt, 5, 0},
        {"-0", kCEJSONInt, 0, 0},
        {"-2.5E-3", kCEJSONDouble, 0, -0.0025},
        {"0.1", kCEJSONDouble, 0, 0.1},
        {"1e400", kCEJSONDouble, 0, HUGE_VAL},
        {"1.5xyz", kCEJSONDouble, 0, 1.5},
        {"-", kCEJSONInt, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each token is wrapped in an array, so the token ends at the bracket; every case,
        // including 1.5xyz and a lone minus, is expected to parse complete.
        const std::string text = std::string("[") + c.text + "]";
        bool complete = false;
        Ref array(CEJSON::CreateArrayObject(text.c_str(), &complete));
        EXPECT_TRUE(complete);
        ASSERT_EQ(array->GetCount(), 1);
        Ref value(array->GetAt(0));
        EXPECT_EQ(value->GetType(), c.type);
        if (c.type == kCEJSONInt)
        {
            EXPECT_EQ(value->GetInt(), c.integer);
        }
        else
        {
            EXPECT_EQ(value->GetDouble(), c.real);
        }
    }
}

TEST(CEJSONParse, NumberTokensLongerThanAnyScratchAreReadWhole)
{
    // 1.000...0005 with 200 zeros, and a 300-digit integer part.
    const std::string tiny = "1." + std::string(200, '0') + "5";
    const std::string huge = "7" + std::string(299, '1') + ".25";
    const std::string negative = "-" + std::string(100, '9');
    for (const std::string& token : {tiny, huge, negative})
    {
        SCOPED_TRACE(token);
        const std::string text = R"({"n":)" + token + R"(,"after":true})";
        bool complete = false;
        Ref root(CEJSON::CreateObject(text.c_str(), &complete));
        EXPECT_TRUE(complete);
        Ref n(root->Get("n"));
        EXPECT_TRUE(n->IsDouble());
        // strtod on the same token gives the expected double, so the parser must read every digit
        // rather than a prefix; reading after shows that the token ended at the comma.
        EXPECT_EQ(n->GetDouble(), std::strtod(token.c_str(), nullptr));
        Ref after(root->Get("after"));
        EXPECT_TRUE(after->GetBool());
    }
}

TEST(CEJSONParse, Literals)
{
    struct Case
    {
        const char* text;
        bool complete;
        int count;
        const char* compact;
    };
    const Case cases[] = {
        {"[TRUE, FALSE, NULL]", true, 3, "[true,false,null]"},
        {"[true, false, null]", true, 3, "[true,false,null]"},
        // Compared over the word's length only.
        {"[trueX]", false, 1, "[true]"},
        // A word that does not match gives no value and stops quietly.
        {"[1, tru}", false, 1, "[1]"},
        {"[nul]", false, 0, "[]"},
        {"[True]", false, 0, "[]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ZonLogCapture log;
        // Setting complete to the opposite of the expectation proves that the parser writes the
        // flag in both outcomes.
        bool complete = !c.complete;
        Ref array(CEJSON::CreateArrayObject(c.text, &complete));
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(array->GetCount(), c.count);
        EXPECT_EQ(Compact(array.value), c.compact);
    }
}

TEST(CEJSONParse, WordMismatchStopsWithoutMessage)
{
    ZonLogCapture log;
    Ref root(CEJSON::CreateObject(R"({"a":1,"b":tru},"c":2)"));
    // Only a is kept and nothing is logged: the word mismatch at b ends the parse quietly, unlike
    // the bad-token cases below.
    EXPECT_EQ(Compact(root.value), R"({"a":1})");
    EXPECT_EQ(log.Count(), 0u);
}

TEST(CEJSONParse, StringEscapes)
{
    struct Case
    {
        const char* text;
        std::string value;
    };
    const Case cases[] = {
        {R"(["a\/b"])", "a/b"},
        {R"(["a\qb"])", "ab"},
        {R"(["\"\\\b\n\r\t"])", "\"\\\b\n\r\t"},
        {R"(["\f"])", "\f"},
        {R"(["\u0041\u00e9\u20AC"])", "A\xC3\xA9\xE2\x82\xAC"},
        // Code 0 appends nothing.
        {R"(["a\u0000b"])", "ab"},
        // Non-hex characters count as 0.
        {R"(["\u00zA"])", "\n"},
        // A surrogate pair is one character; a lone half is U+FFFD.
        {R"(["\uD834\uDD1E"])", "\xF0\x9D\x84\x9E"},
        {R"(["\uD834x"])", "\xEF\xBF\xBD"
                           "x"},
        {R"(["\uDD1E\uD834"])", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\"]", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
        {"[\"a\x7F"
         "b\"]",
         "a\x7F"
         "b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        bool complete = false;
        Ref array(CEJSON::CreateArrayObject(c.text, &complete));
        EXPECT_TRUE(complete);
        Ref value(array->GetAt(0));
        EXPECT_EQ(value->GetString(), c.value);
    }
}

TEST(CEJSONParse, RawControlCharacterIsKeptAndLogged)
{
    ZonLogCapture log;
    Ref array(CEJSON::CreateArrayObject("[\"a\tb\"]"));
    Ref value(array->GetAt(0));
    EXPECT_EQ(value->GetString(), "a\tb");
    // The raw tab reaches the log through the byte counter's failure message, while the string
    // still keeps it.
    EXPECT_TRUE(AnyContains(log.Texts(), "TJSON_CountUtf8Bytes() FAILED for"));
}

TEST(CEJSONParse, StringCutOffByTheEndOfTheText)
{
    bool complete = true;
    Ref array(CEJSON::CreateArrayObject(R"(["abc)", &complete));
    EXPECT_FALSE(complete);
    ASSERT_EQ(array->GetCount(), 1);
    Ref value(array->GetAt(0));
    // The string cut off by the end of the text keeps ab, one character less than the text holds.
    EXPECT_EQ(value->GetString(), "ab");

    for (const char* text : {R"(["ab\)", R"(["ab\u12)", R"({"key)"})
    {
        SCOPED_TRACE(text);
        Ref root(CEJSON::CreateValue(text, &complete));
        EXPECT_FALSE(complete);
    }
}

TEST(CEJSONParse, ProblemsKeepWhatWasReadBefore)
{
    struct Case
    {
        const char* text;
        const char* compact;
        const char* message;
    };
    // Each case keeps the members read before the problem and, where a message is given, checks
    // its text in the log. A trailing comma inside an object leaves the parse incomplete, while
    // [1,] at top level is complete (see TopLevelKinds).
    const Case cases[] = {
        {R"({"a":1,"b":2,)", R"({"a":1,"b":2})", nullptr},
        {R"({"a":1,"b" 2,"c":3})", R"({"a":1})", "missing ':'\n"},
        {R"({"a":1 "b":2})", R"({"a":1})", "unexpected char '\"'\n"},
        {R"({"a":1,"b":})", R"({"a":1})", nullptr},
        {R"({"a":1,"b":#})", R"({"a":1})", "bad token '#'\n"},
        // A problem inside a nested container ends the whole parse, so no
        // member moves to another level.
        {R"({"a":{"b":,"c":2},"d":3})", R"({"a":{}})", "bad token ','\n"},
        {R"({"a":[1,,2],"d":3})", R"({"a":[1]})", "bad token ','\n"},
        {R"({"a":[1 2],"d":3})", R"({"a":[1]})", nullptr},
        {R"({"a":{"x":1,},"d":3})", R"({"a":{"x":1}})", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ZonLogCapture log;
        bool complete = true;
        Ref root(CEJSON::CreateObject(c.text, &complete));
        EXPECT_FALSE(complete);
        EXPECT_EQ(Compact(root.value), c.compact);
        if (c.message)
        {
            EXPECT_TRUE(AnyContains(log.Texts(), c.message));
        }
    }
}

TEST(CEJSONParse, EmptyKeyIsAMember)
{
    bool complete = false;
    Ref root(CEJSON::CreateObject(R"({"":1,"a":{"":[]}})", &complete));
    EXPECT_TRUE(complete);
    EXPECT_EQ(root->GetCount(), 2);
    Ref empty(root->Get(""));
    EXPECT_EQ(empty->GetInt(), 1);
    // The writer's text of it reads back the same.
    const std::string text = Compact(root.value);
    // The empty key is written as "" and sorts before a, so the export matches the input text
    // exactly.
    EXPECT_EQ(text, R"({"":1,"a":{"":[]}})");
    Ref again(CEJSON::CreateObject(text.c_str()));
    EXPECT_TRUE(again->Equals(root.value));
}

TEST(CEJSONParse, TopLevelKinds)
{
    struct Case
    {
        const char* text;
        CEJSONType objectEntry;
        CEJSONType arrayEntry;
        CEJSONType anyValue;
        bool complete;
    };
    // CreateObject and CreateArrayObject always return their own kind whatever the text, while
    // CreateValue returns the kind it found, or undefined for empty text or a lone bracket. Text
    // after the value, as in [1] x, marks the parse incomplete.
    const Case cases[] = {
        {"  {\"a\":1}  ", kCEJSONObject, kCEJSONArray, kCEJSONObject, true},
        {"\n[1,2]\t", kCEJSONObject, kCEJSONArray, kCEJSONArray, true},
        {"[]", kCEJSONObject, kCEJSONArray, kCEJSONArray, true},
        {"[1,]", kCEJSONObject, kCEJSONArray, kCEJSONArray, true},
        {"{}", kCEJSONObject, kCEJSONArray, kCEJSONObject, true},
        {"42", kCEJSONObject, kCEJSONArray, kCEJSONInt, true},
        {"\"s\"", kCEJSONObject, kCEJSONArray, kCEJSONString, true},
        {"null", kCEJSONObject, kCEJSONArray, kCEJSONNull, true},
        {"", kCEJSONObject, kCEJSONArray, kCEJSONUndefined, false},
        {"]", kCEJSONObject, kCEJSONArray, kCEJSONUndefined, false},
        {"[1] x", kCEJSONObject, kCEJSONArray, kCEJSONArray, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Ref object(CEJSON::CreateObject(c.text));
        EXPECT_EQ(object->GetType(), c.objectEntry);
        Ref array(CEJSON::CreateArrayObject(c.text));
        EXPECT_EQ(array->GetType(), c.arrayEntry);
        bool complete = !c.complete;
        Ref value(CEJSON::CreateValue(c.text, &complete));
        EXPECT_EQ(value->GetType(), c.anyValue);
        EXPECT_EQ(complete, c.complete);
    }
    // A null text gives an empty object rather than no value.
    Ref fromNull(CEJSON::CreateObject(nullptr));
    EXPECT_TRUE(fromNull->IsObject());
    EXPECT_EQ(fromNull->GetCount(), 0);
}

TEST(CEJSONParse, NestingDepthIsLimited)
{
    struct Case
    {
        int depth;
        bool complete;
    };
    // kCEJSONMaxDepth nested containers parse whole and one more marks the parse incomplete, for
    // arrays and objects alike.
    for (const Case& c : {Case{kCEJSONMaxDepth, true}, Case{kCEJSONMaxDepth + 1, false}})
    {
        SCOPED_TRACE(c.depth);
        const std::string arrays = std::string(c.depth, '[') + std::string(c.depth, ']');
        bool complete = !c.complete;
        Ref array(CEJSON::CreateArrayObject(arrays.c_str(), &complete));
        EXPECT_EQ(complete, c.complete);

        std::string objects;
        for (int i = 0; i < c.depth; ++i)
            objects += "{\"k\":";
        // For depth 2 this builds {"k":{"k":1}}.
        objects += "1" + std::string(c.depth, '}');
        complete = !c.complete;
        Ref object(CEJSON::CreateObject(objects.c_str(), &complete));
        EXPECT_EQ(complete, c.complete);
    }

    // Far deeper input ends the parse instead of the stack; what was read
    // is kept.
    ZonLogCapture log;
    const std::string deep(200000, '[');
    bool complete = true;
    Ref array(CEJSON::CreateArrayObject(deep.c_str(), &complete));
    EXPECT_FALSE(complete);
    int depth = 0;
    const CEJSON* level = array.value;
    // Walks down the chain of one-item arrays until the innermost, empty one; the steps are one
    // fewer than the arrays kept, so kCEJSONMaxDepth arrays survive the cut.
    while (level->IsArray() && level->GetCount() == 1)
    {
        level = static_cast<const CEJSONArray*>(level)->PeekAt(0);
        ++depth;
    }
    EXPECT_EQ(depth, kCEJSONMaxDepth - 1);
    EXPECT_TRUE(AnyContains(log.Texts(), "nesting deeper than 512 levels"));
}

TEST(CEJSONWrite, Scalars)
{
    struct Case
    {
        CEJSON* value;
        const char* text;
    };
    const Case cases[] = {
        {new CEJSONNull(), "null"},
        {new CEJSONBool(true), "true"},
        {new CEJSONBool(false), "false"},
        {new CEJSONInt(-3), "-3"},
        {new CEJSONInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {new CEJSONDouble(0.1), "0.10000000000000001"},
        {new CEJSONDouble(2.0), "2"},
        {new CEJSONDouble(1e300), "1.0000000000000001e+300"},
        {new CEJSONDouble(-2.5e-7), "-2.4999999999999999e-07"},
        {new CEJSONString("a/b"), R"("a\/b")"},
        {new CEJSONString("q\"b\\s"), R"("q\"b\\s")"},
        {new CEJSONString("\b\t\n\r\f\x1F"), R"("\b\t\n\r\u000C\u001F")"},
        {new CEJSONString("\xC3\xA9\xE2\x82\xAC"), "\"\xC3\xA9\xE2\x82\xAC\""},
        // Bytes that start no whole sequence are dropped.
        {new CEJSONString("a\x80"
                          "b\xC3"
                          "c\xE2\x82"),
         R"("abc")"},
        {new CEJSONString(std::string("a\0b", 3)), R"("a")"},
        {new CEJSON(), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Compact(c.value), c.text);
        c.value->Release();
    }
}

TEST(CEJSONWrite, NumbersAreWrittenAndReadInTheCLocaleWhateverTheProcessLocale)
{
    // A locale whose decimal separator is a comma; built when none is
    // installed.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the C library may overwrite the string that setlocale returns on its next
    // call.
    const std::string saved = previous ? previous : "C";
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    bool switched = false;
    for (const char* name : names)
        switched = switched || std::setlocale(LC_ALL, name) != nullptr;
    std::string directory;
    if (!switched)
    {
        char pattern[] = "/tmp/cejson-locale-XXXXXX";
        if (mkdtemp(pattern))
        {
            directory = pattern;
            // When none is installed, localedef builds one into a temporary folder, and LOCPATH
            // makes setlocale look for it there.
            const std::string command = "localedef -i de_DE -f UTF-8 " + directory + "/de_DE.UTF-8 >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0)
            {
                setenv("LOCPATH", directory.c_str(), 1);
                switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            }
        }
    }
    if (!switched)
        GTEST_SKIP() << "no locale with a decimal comma available";
    char probe[32];
    // Proves the switched locale really formats with a comma, so the checks below exercise
    // something.
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");

    Ref root(CEJSON::CreateObject(R"({"d":2.75,"e":-1.5e-3,"t":"3.5"})"));
    Ref d(root->Get("d"));
    Ref e(root->Get("e"));
    Ref t(root->Get("t"));
    EXPECT_EQ(d->GetDouble(), 2.75);
    EXPECT_EQ(e->GetDouble(), -0.0015);
    // A string member is converted with the same C-locale reading, so "3.5" gives 3.5.
    EXPECT_EQ(t->GetDouble(), 3.5);
    EXPECT_EQ(Compact(root.value), R"({"d":2.75,"e":-0.0015,"t":"3.5"})");

    // Restores the saved locale so that later tests in the process are not affected.
    std::setlocale(LC_ALL, saved.c_str());
    if (!directory.empty())
    {
        unsetenv("LOCPATH");
        std::system(("rm -rf " + directory).c_str());
    }
}

TEST(CEJSONWrite, MemberOrder)
{
    Ref object(CEJSON::CreateObject(R"({"b":1,"a":2,"B":3,"ab":4})"));
    // By default keys sort by byte value, so upper-case B comes before lower-case a.
    EXPECT_EQ(Compact(object.value), R"({"B":3,"a":2,"ab":4,"b":1})");
    object->SetKeyOrder({"b", "zz"});
    // Listed keys that exist go first and an unknown one such as zz is ignored; the rest follow in
    // the default order.
    EXPECT_EQ(Compact(object.value), R"({"b":1,"B":3,"a":2,"ab":4})");
    // The list decides membership, not the order inside the group.
    object->SetKeyOrder({"b", "ab"});
    EXPECT_EQ(Compact(object.value), R"({"ab":4,"b":1,"B":3,"a":2})");
    object->SetKeyOrder({});
    // An empty list restores the default order.
    EXPECT_EQ(Compact(object.value), R"({"B":3,"a":2,"ab":4,"b":1})");
}

TEST(CEJSONWrite, UndefinedValuesAreLeftOut)
{
    struct Case
    {
        std::vector<int> items; // 0 stands for an undefined value
        const char* compact;
        const char* laidOut;
    };
    const Case cases[] = {
        {{1, 0, 2}, "[1,2]", "[\n\t1,\n\t2\n]"},
        {{0, 1}, "[1]", "[\n\t1\n]"},
        {{1, 0}, "[1]", "[\n\t1\n]"},
        {{0, 0}, "[]", "[\n\t]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.compact);
        Ref array(new CEJSONArray());
        for (int item : c.items)
            array->Append(item ? static_cast<CEJSON*>(new CEJSONInt(item)) : new CEJSON(), true);
        EXPECT_EQ(Compact(array.value), c.compact);
        EXPECT_EQ(LaidOut(array.value), c.laidOut);
        bool complete = false;
        // Reparsing the compact text shows that no dangling comma is left where an undefined item
        // was skipped.
        Ref again(CEJSON::CreateArrayObject(Compact(array.value).c_str(), &complete));
        EXPECT_TRUE(complete);
    }

    Ref object(new CEJSONObject());
    object->Set("a", new CEJSON(), true);
    object->Set("b", new CEJSONInt(1), true);
    object->Set("c", new CEJSON(), true);
    EXPECT_EQ(Compact(object.value), R"({"b":1})");
}

TEST(CEJSONWrite, LaidOutForm)
{
    Ref root(CEJSON::CreateObject(R"({"a":1,"b":[1,2]})"));
    // A container that is a member's value starts on its own line at the member's indent; an empty
    // object laid out keeps a newline and a tab before its brace.
    EXPECT_EQ(LaidOut(root.value), "{\n\t\"a\":1,\n\t\"b\":\n\t[\n\t\t1,\n\t\t2\n\t]\n}");
    Ref nested(CEJSON::CreateArrayObject(R"([[1],{}])"));
    EXPECT_EQ(LaidOut(nested.value), "[\n\t[\n\t\t1\n\t],\n\t{\n\t\t}\n]");
    Ref empty(new CEJSONObject());
    EXPECT_EQ(LaidOut(empty.value), "{\n\t}");
    EXPECT_EQ(Compact(empty.value), "{}");

    // The laid-out form reads back to the same tree.
    bool complete = false;
    Ref again(CEJSON::CreateObject(LaidOut(root.value).c_str(), &complete));
    EXPECT_TRUE(complete);
    EXPECT_TRUE(again->Equals(root.value));
}

TEST(CEJSONWrite, CompactExportHasNoBlankOutsideStrings)
{
    Ref root(CEJSON::CreateObject("{ \"a b\" : [ 1 , 2.5 ,\n\"x y\" ] ,\r\n\t\"c\" : { \"d\" : null } }"));
    EXPECT_EQ(Compact(root.value), R"({"a b":[1,2.5,"x y"],"c":{"d":null}})");
}

TEST(CEJSONValues, ConversionsBetweenKinds)
{
    struct Case
    {
        CEJSON* value;
        bool asBool;
        int64_t asInt;
        double asDouble;
    };
    // GetInt gives 3 for 2.5, -2 for -2.7, 0 for NaN, and the int64 maximum for 1e300. Strings are
    // read from their leading number, so 12abc gives 12 and x gives 0, and the string 0.5 reads as
    // false.
    const Case cases[] = {
        {new CEJSONBool(true), true, 1, 1.0},
        {new CEJSONInt(-7), true, -7, -7.0},
        {new CEJSONDouble(2.5), true, 3, 2.5},
        {new CEJSONDouble(-2.7), true, -2, -2.7},
        {new CEJSONDouble(NAN), true, 0, NAN},
        {new CEJSONDouble(1e300), true, std::numeric_limits<int64_t>::max(), 1e300},
        {new CEJSONDouble(0.0), false, 0, 0.0},
        {new CEJSONString("12abc"), true, 12, 12.0},
        {new CEJSONString("0.5"), false, 0, 0.5},
        {new CEJSONString("x"), false, 0, 0.0},
        {new CEJSONNull(), false, 0, 0.0},
        {new CEJSON(), false, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Compact(c.value));
        EXPECT_EQ(c.value->GetBool(), c.asBool);
        EXPECT_EQ(c.value->GetInt(), c.asInt);
        if (std::isnan(c.asDouble))
        {
            EXPECT_TRUE(std::isnan(c.value->GetDouble()));
        }
        else
        {
            EXPECT_EQ(c.value->GetDouble(), c.asDouble);
        }
        // GetString is empty for every kind except a string.
        EXPECT_EQ(c.value->GetString().empty(), !c.value->IsString());
        c.value->Release();
    }
}

TEST(CEJSONValues, Dates)
{
    struct Case
    {
        int64_t value;
        int32_t offset;
        const char* text;
    };
    // The offset is written with a sign and at least four digits, and 123456 keeps all six;
    // GetDate returns the value and writes the offset back.
    const Case cases[] = {
        {1577836800000, -60, "/Date(1577836800000-0060)/"},
        {1577836800000, 120, "/Date(1577836800000+0120)/"},
        {0, 0, "/Date(0+0000)/"},
        {5, 123456, "/Date(5+123456)/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Ref date(new CEJSONString(CEJSONString::FormatDate(c.value, c.offset)));
        EXPECT_EQ(date->GetString(), c.text);
        int32_t offset = 99;
        EXPECT_EQ(date->GetDate(&offset), c.value);
        EXPECT_EQ(offset, c.offset);
    }
    struct Read
    {
        const char* text;
        int64_t value;
        int32_t offset;
    };
    // A date without an offset reports 0; text that is not a date returns 0 and leaves the
    // caller's offset at 7.
    const Read reads[] = {
        {"/Date(1234)/", 1234, 0},
        {"(42", 0, 7},
        {"no date", 0, 7},
    };
    for (const Read& r : reads)
    {
        SCOPED_TRACE(r.text);
        Ref date(new CEJSONString(r.text));
        int32_t offset = 7;
        EXPECT_EQ(date->GetDate(&offset), r.value);
        EXPECT_EQ(offset, r.offset);
    }
    Ref number(new CEJSONInt(5));
    // A value that is not a string returns 0.
    EXPECT_EQ(number->GetDate(), 0);
}

TEST(CEJSONValues, ContainersShareAndReleaseValues)
{
    CEJSON* shared = new CEJSONInt(1);
    {
        Ref first(new CEJSONObject());
        Ref second(new CEJSONArray());
        first->Set("k", shared, false);
        second->Append(shared, false);
        // 3 is the test's own reference plus one each from the object and the array, because Set
        // and Append with false add a reference.
        EXPECT_EQ(shared->GetRefCount(), 3);

        // Replacing a member releases the old value.
        first->Set("k", new CEJSONInt(2), true);
        EXPECT_EQ(shared->GetRefCount(), 2);
        // An index past the end changes nothing.
        second->RemoveAt(5);
        EXPECT_EQ(second->GetCount(), 1);
        second->RemoveAt(0);
        EXPECT_EQ(shared->GetRefCount(), 1);

        // Scalars hold nothing: adopted values are released, others ignored.
        Ref scalar(new CEJSONInt(3));
        scalar->Set("x", new CEJSONInt(4), true);
        // A scalar ignores a value it was not handed, so shared stays at 1.
        scalar->Append(shared, false);
        EXPECT_EQ(shared->GetRefCount(), 1);
        EXPECT_EQ(scalar->GetCount(), 0);

        first->Set("s", shared, false);
        first->Remove("s");
        first->Remove("missing");
        // Removing s releases it and removing a missing key does nothing, which leaves only k
        // holding the int 2.
        EXPECT_EQ(first->GetCount(), 1);
    }
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();

    // A value seen through two containers is the same value.
    Ref inner(new CEJSONArray());
    Ref left(new CEJSONObject());
    Ref right(new CEJSONArray());
    left->Set("list", inner.value, false);
    right->Append(inner.value, false);
    // Appended after both containers took inner, yet both exports show it: the containers share
    // the value rather than copy it.
    inner->Append(new CEJSONBool(true), true);
    EXPECT_EQ(Compact(left.value), R"({"list":[true]})");
    EXPECT_EQ(Compact(right.value), R"([[true]])");
}

TEST(CEJSONValues, KeysAndMissingEntries)
{
    Ref object(CEJSON::CreateObject(R"({"b":1,"a":2,"B":3,"\u00e9":4})"));
    // In byte order the escaped key comes last, because its first UTF-8 byte is above every ASCII
    // letter.
    EXPECT_EQ(object->GetKeys(), (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
    EXPECT_TRUE(object->Has("a"));
    EXPECT_FALSE(object->Has("c"));
    // A missing member still comes back as an undefined value that must be released.
    Ref missing(object->Get("c"));
    EXPECT_FALSE(missing->IsValid());
    EXPECT_EQ(missing->GetType(), kCEJSONUndefined);
    Ref array(CEJSON::CreateArrayObject("[1]"));
    // Negative and past-the-end indexes alike give an invalid value.
    for (int index : {-1, 1, 100})
    {
        Ref item(array->GetAt(index));
        EXPECT_FALSE(item->IsValid());
    }
    Ref scalar(new CEJSONInt(1));
    EXPECT_TRUE(scalar->GetKeys().empty());
    Ref notMember(scalar->Get("a"));
    EXPECT_FALSE(notMember->IsValid());
}

TEST(CEJSONValues, Equality)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool equal;
    };
    // Object member order does not matter but array order does, and int 1 differs from double 1.0
    // by kind.
    const Case cases[] = {
        {R"({"a":[1,{"b":null}],"c":"x"})", R"({"c":"x","a":[1,{"b":null}]})", true},
        {R"({"a":[1,{"b":null}]})", R"({"a":[1,{"b":false}]})", false},
        {R"({"a":1})", R"({"a":1.0})", false},
        {R"({"a":1})", R"({"a":1,"b":2})", false},
        {R"({"a":1,"b":2})", R"({"a":1})", false},
        {R"({"a":1})", R"({"b":1})", false},
        {R"([1,2])", R"([2,1])", false},
        {R"([])", R"({})", false},
        {R"({"a":"x"})", R"({"a":"x"})", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        Ref a(CEJSON::CreateValue(c.a));
        Ref b(CEJSON::CreateValue(c.b));
        EXPECT_EQ(a->Equals(b.value), c.equal);
        EXPECT_EQ(b->Equals(a.value), c.equal);
        EXPECT_EQ(a->NotEquals(b.value), !c.equal);
    }
    Ref nan(new CEJSONDouble(NAN));
    // NaN is not equal to itself, as in IEEE comparison.
    EXPECT_FALSE(nan->Equals(nan.value));
    Ref undefined(new CEJSON());
    Ref other(new CEJSON());
    EXPECT_TRUE(undefined->Equals(other.value));
    // A null pointer never compares equal.
    EXPECT_FALSE(undefined->Equals(nullptr));

    Ref array(CEJSON::CreateArrayObject(R"([1,"two",[3]])"));
    Ref two(new CEJSONString("two"));
    Ref three(CEJSON::CreateArrayObject("[3]"));
    Ref four(new CEJSONInt(4));
    // Contains compares by value, so the separately built [3] is found.
    EXPECT_TRUE(array->Contains(two.value));
    EXPECT_TRUE(array->Contains(three.value));
    EXPECT_FALSE(array->Contains(four.value));
}

TEST(CEJSONText, CountUtf8Bytes)
{
    struct Case
    {
        const char* text;
        int count;
    };
    // Pinned cases: the count covers the leading run of multibyte sequences, and an ASCII byte
    // ends it (9 for the case ending in x, 0 when the text starts with one). A sequence cut off at
    // the end is left out (2), while a stray continuation or an invalid lead byte gives 0.
    const Case cases[] = {
        {"\xC3\xA9", 2},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5x", 9},
        {"\xC3\xA9\xC3", 2},
        {"\xC3\xA9\x80", 0},
        {"\xE2\x82", 0},
        {"\x80\xC3\xA9", 0},
        {"\xF8\x80\x80\x80\x80", 0},
        // Looser than the strict check: overlong forms pass.
        {"\xC0\x80", 2},
        {"a\xC3\xA9", 0},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(TJSON_CountUtf8Bytes(c.text), c.count);
    }
}

TEST(CEJSONParse, StrayBytesLogABoundedExcerptAFewTimesPerParse)
{
    // Each stray byte used to log the whole rest of the text, which made a
    // parse quadratic in its input.
    ZonLogCapture log;
    // 10000 copies of a five-byte unit make a 50000-byte string, each copy holding a tab and a
    // stray byte; the second string starts with a control byte.
    std::string text = "[\"";
    for (int i = 0; i < 10000; ++i)
        text += "ab\tc\x80";
    text += "\", \"\x01 second string\"]";
    Ref array(CEJSON::CreateArrayObject(text.c_str()));
    ASSERT_EQ(array->GetCount(), 2);
    Ref first(array->GetAt(0));
    Ref second(array->GetAt(1));
    std::string expected;
    for (int i = 0; i < 10000; ++i)
        expected += "ab\tc\x80";
    EXPECT_EQ(first->GetString(), expected);
    EXPECT_EQ(second->GetString(), "\x01 second string");

    const std::vector<std::string> texts = log.Texts();
    // Between one and eight lines, each under 400 bytes, so neither the number nor the size of the
    // log lines grows with the text.
    EXPECT_GE(texts.size(), 1u);
    EXPECT_LE(texts.size(), 8u);
    // The excerpt starts at the first tab and runs on for only a few bytes.
    EXPECT_TRUE(AnyContains(texts, "TJSON_CountUtf8Bytes() FAILED for \tc\x80" "ab"));
    for (const std::string& line : texts)
        EXPECT_LT(line.size(), 400u) << line.substr(0, 200);

    // The next parse logs again.
    log.Clear();
    // The limit on log lines applies per parse, so a fresh parse reports its raw control character
    // again.
    Ref again(CEJSON::CreateArrayObject("[\"a\tb\"]"));
    EXPECT_TRUE(AnyContains(log.Texts(), "TJSON_CountUtf8Bytes() FAILED for"));
}
