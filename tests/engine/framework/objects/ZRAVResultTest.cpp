// Result codes: names, success, foreign codes, texts, messages and logging.

#include "ZRAVResult.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/FrameworkLogCapture.h"

namespace
{

// Each row pairs a code with its expected name and success. The rows show success for every
// positive code listed, including the unnamed 5, and failure for 0 and each negative code.
// Unlisted gaps such as 5, -19, -99 and -301 all read "UNKNOWN", so the named negative codes are
// not one contiguous range.
TEST(ZRAVResultCodes, NamesAndSuccessOfEveryCode)
{
    const struct
    {
        int code;
        const char* name;
        bool succeeded;
    } cases[] = {
        {ZRAVResult::Ok, "Ok", true},
        {ZRAVResult::OkNoDataChanged, "OkNoDataChanged", true},
        {ZRAVResult::OkFileNotFound, "OkFileNotFound", true},
        {ZRAVResult::OkButIncomplete, "OkButIncomplete", true},
        {5, "UNKNOWN", true},
        {ZRAVResult::ErrCustom, "ErrCustom", false},
        {ZRAVResult::ErrUnknown, "ErrUnknown", false},
        {ZRAVResult::ErrNullPointer, "ErrNullPointer", false},
        {ZRAVResult::ErrNotImplemented, "ErrNotImplemented", false},
        {ZRAVResult::ErrInvalidCast, "ErrInvalidCast", false},
        {ZRAVResult::ErrNotInitialized, "ErrNotInitialized", false},
        {ZRAVResult::ErrInsufficientMemory, "ErrInsufficientMemory", false},
        {ZRAVResult::ErrInvalidState, "ErrInvalidState", false},
        {ZRAVResult::ErrInvalidParameter, "ErrInvalidParameter", false},
        {ZRAVResult::ErrInvalidFormat, "ErrInvalidFormat", false},
        {ZRAVResult::ErrEncoder, "ErrEncoder", false},
        {ZRAVResult::ErrVideoScaler, "ErrVideoScaler", false},
        {ZRAVResult::ErrNoData, "ErrNoData", false},
        {ZRAVResult::ErrNotFound, "ErrNotFound", false},
        {ZRAVResult::ErrConversionFailed, "ErrConversionFailed", false},
        {-15, "ErrNotSupported", false},
        {-16, "ErrTimeOut", false},
        {-17, "ErrOutOfRange", false},
        {-18, "ErrResourceNotAvail", false},
        {-19, "UNKNOWN", false},
        {-99, "UNKNOWN", false},
        {-100, "ErrCouldNotOpenFile", false},
        {-101, "ErrInvalidPath", false},
        {-200, "ErrUnknownUnit", false},
        {-300, "ErrInvalidOperation", false},
        {-301, "UNKNOWN", false},
    };
    for (const auto& c : cases)
    {
        const ZRAVResult result(c.code);
        // The static lookup and the member form must agree, so a name table change shows up in
        // both.
        EXPECT_EQ(ZRAVResult::GetResultCodeString(c.code), c.name) << c.code;
        EXPECT_EQ(result.GetResultCodeString(), c.name) << c.code;
        EXPECT_EQ(result.Succeeded(), c.succeeded) << c.code;
        EXPECT_EQ(result.Failed(), !c.succeeded) << c.code;
        EXPECT_EQ(result.GetResultCode(), c.code);
        // For example, -13 must print as "ZRAVResult -13: ErrNotFound", the same form the log
        // tests below expect inside parentheses.
        EXPECT_EQ(result.toString(), "ZRAVResult " + std::to_string(c.code) + ": " + c.name);
    }
}

// A default result carries code 0, which the table above names ErrCustom and counts as a failure,
// with no custom type and custom code 0.
TEST(ZRAVResultCodes, DefaultResultFailsAsErrCustom)
{
    const ZRAVResult result;
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.GetResultCode(), 0);
    EXPECT_EQ(result.GetCustomResultType(), ZRAVResultCustomTypeNone);
    EXPECT_EQ(result.GetCustomResultCode(), 0);
    EXPECT_EQ(result.toString(), "ZRAVResult 0: ErrCustom");
    EXPECT_EQ(result.GetMessageW(), "ZRAVResult 0: ErrCustom");
}

// The custom type, not the code, decides success here. For type 2 the whole 64-bit code counts, so
// 0x100000000 fails even though its low half is zero. For type 1, 0x180000000 has low half
// 0x80000000, which is negative, and fails; 0x100000001 has low half 1 and succeeds. Types 0, 5
// and -1 fail even with code 0.
TEST(ZRAVResultForeign, SuccessByCustomType)
{
    const struct
    {
        int32_t type;
        int64_t code;
        bool succeeded;
    } cases[] = {
        {1, 0, true},
        {1, 1, true},
        {1, 0x7FFFFFFF, true},
        {1, -2147024891, false},
        // Only the low 32 bits of an HRESULT count.
        {1, 0x180000000LL, false},
        {1, 0x100000001LL, true},
        {2, 0, true},
        {2, 5, false},
        {2, 0x100000000LL, false},
        {3, 0, true},
        {3, -1, false},
        {4, 0, true},
        {4, 2, false},
        {0, 0, false},
        {5, 0, false},
        {-1, 0, false},
    };
    for (const auto& c : cases)
    {
        const ZRAVResult result(static_cast<ZRAVResultCustomType>(c.type), c.code);
        EXPECT_EQ(result.Succeeded(), c.succeeded) << c.type << " " << c.code;
        // A foreign result leaves the framework code at 0; only the custom fields change.
        EXPECT_EQ(result.GetResultCode(), 0);
        EXPECT_EQ(result.GetCustomResultCode(), c.code);
    }
}

// 0x80070005L is 2147942405 as a 64-bit long. Keeping the low 32 bits as signed gives 2147942405 -
// 4294967296 = -2147024891, the value checked below.
TEST(ZRAVResultForeign, FromHresultAndWinErrorKeepTheLow32BitsSignExtended)
{
    ZRAVResult denied;
    denied.FromHresult(0x80070005L);
    EXPECT_TRUE(denied.Failed());
    EXPECT_EQ(denied.GetCustomResultType(), ZRAVResultCustomTypeHresult);
    EXPECT_EQ(denied.GetCustomResultCode(), -2147024891);

    // On LP64 a long has 64 bits; the high half is not part of the code.
    ZRAVResult wide;
    wide.FromHresult(0x7FFFFFFF80070005L);
    EXPECT_EQ(wide.GetCustomResultCode(), -2147024891);

    // FromHresult replaces the earlier ErrNotFound. The code drops to 0, yet the result succeeds,
    // because success now follows the HRESULT value 1, not the code.
    ZRAVResult falseHr(ZRAVResult::ErrNotFound);
    falseHr.FromHresult(1);
    EXPECT_TRUE(falseHr.Succeeded());
    EXPECT_EQ(falseHr.GetResultCode(), 0);

    ZRAVResult none;
    // Windows error 0 succeeds and any other value fails, as the access case with 5 shows next.
    none.FromWinError(0);
    EXPECT_TRUE(none.Succeeded());
    EXPECT_EQ(none.GetCustomResultType(), ZRAVResultCustomTypeWinError);

    ZRAVResult access;
    access.FromWinError(5);
    EXPECT_TRUE(access.Failed());
    EXPECT_EQ(access.GetCustomResultCode(), 5);
}

// HRESULTs print as eight uppercase hex digits and Windows errors in decimal, each followed by the
// system description. MainConcept codes print in decimal with no description, and unknown custom
// types give an empty text.
TEST(ZRAVResultText, FormsByCustomType)
{
    const struct
    {
        ZRAVResult result;
        const char* text;
    } cases[] = {
        // System descriptions lose their trailing line break.
        {ZRAVResult(ZRAVResultCustomTypeHresult, -2147024891), "HRESULT 0x80070005: Access was denied."},
        {ZRAVResult(ZRAVResultCustomTypeHresult, 0x80004005), "HRESULT 0x80004005: The operation failed for an "
                                                              "unspecified reason."},
        {ZRAVResult(ZRAVResultCustomTypeWinError, 5), "Windows Error 5: Access was denied."},
        {ZRAVResult(ZRAVResultCustomTypeWinError, 0), "Windows Error 0: The operation completed successfully."},
        // Codes the system does not know have an empty description.
        {ZRAVResult(ZRAVResultCustomTypeHresult, 0x8FFF1234), "HRESULT 0x8FFF1234: "},
        {ZRAVResult(ZRAVResultCustomTypeWinError, 987654), "Windows Error 987654: "},
        {ZRAVResult(ZRAVResultCustomTypeMainConcept, 0), "MainConcept Result 0"},
        {ZRAVResult(ZRAVResultCustomTypeMainConcept, -7), "MainConcept Result -7"},
        {ZRAVResult(static_cast<ZRAVResultCustomType>(4), 0), ""},
        {ZRAVResult(static_cast<ZRAVResultCustomType>(-2), 0), ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result.toString(), c.text);
        // With no message set, GetMessageW falls back to the same text as toString.
        EXPECT_EQ(c.result.GetMessageW(), c.text);
    }

    // Converting through FromHresult gives exactly the text of the constructor that takes the
    // sign-extended code.
    ZRAVResult denied;
    denied.FromHresult(0x80070005L);
    EXPECT_EQ(denied.toString(), "HRESULT 0x80070005: Access was denied.");
}

TEST(ZRAVResultMessage, FormattedMessagesAndTheirLimit)
{
    // The constructor formats its message printf-style from the trailing arguments.
    const ZRAVResult formatted(ZRAVResult::ErrNotFound, "unit %s has no pin %d", "mixer", 3);
    EXPECT_EQ(formatted.GetMessageW(), "unit mixer has no pin 3");
    // GetMessage and GetMessageW return the same string here.
    EXPECT_EQ(formatted.GetMessage(), formatted.GetMessageW());

    const ZRAVResult foreign(ZRAVResultCustomTypeWinError, 2, "open %s", "a.json");
    EXPECT_EQ(foreign.GetMessageW(), "open a.json");

    // The 600 formatted characters come back cut to 511, so long messages are truncated, not
    // rejected.
    const std::string longText(600, 'x');
    const ZRAVResult cut(ZRAVResult::ErrUnknown, "%s", longText.c_str());
    EXPECT_EQ(cut.GetMessageW(), std::string(511, 'x'));

    // Outside text goes in as an argument: its percent signs stay text.
    const ZRAVResult outside(ZRAVResult::ErrInvalidPath, "path %s", "/tmp/%s%n%d");
    EXPECT_EQ(outside.GetMessageW(), "path /tmp/%s%n%d");
}

// A null format is allowed and means "no message".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST(ZRAVResultMessage, NullFormatLeavesTheMessageAlone)
{
    // The format is passed through a variable, not a literal, which is why the format-security and
    // nonliteral warnings are switched off around this test.
    const char* noFormat = nullptr;
    // A null format leaves no message, so the code's own text shows instead.
    const ZRAVResult plain(ZRAVResult::ErrNoData, noFormat);
    EXPECT_EQ(plain.GetMessageW(), "ZRAVResult -12: ErrNoData");

    ZRAVResult kept(ZRAVResult::ErrNoData, "first");
    // A conversion with a null format, or with no format at all as on the next call, keeps the
    // earlier message. Only a real format replaces it.
    kept.FromHresult(0x80004005L, noFormat);
    EXPECT_EQ(kept.GetMessageW(), "first");
    kept.FromWinError(3);
    EXPECT_EQ(kept.GetMessageW(), "first");
    kept.FromWinError(3, "second %d", 2);
    EXPECT_EQ(kept.GetMessageW(), "second 2");
}
#pragma GCC diagnostic pop

// Assigning an int replaces the code and resets the custom type to None. It keeps the custom code
// -5 and the message, which the logging test below relies on.
TEST(ZRAVResultAssign, IntAssignmentKeepsMessageAndCustomCode)
{
    ZRAVResult result(ZRAVResultCustomTypeHresult, -5, "device gone");
    result = ZRAVResult::ErrInvalidState;
    EXPECT_EQ(result.GetResultCode(), ZRAVResult::ErrInvalidState);
    EXPECT_EQ(result.GetCustomResultType(), ZRAVResultCustomTypeNone);
    EXPECT_EQ(result.GetCustomResultCode(), -5);
    EXPECT_EQ(result.GetMessageW(), "device gone");
    // == and != also accept a plain int code on the right.
    EXPECT_TRUE(result == ZRAVResult::ErrInvalidState);
    EXPECT_TRUE(result != ZRAVResult::Ok);
}

TEST(ZRAVResultAssign, CopyAssignAndCompare)
{
    const ZRAVResult source(ZRAVResultCustomTypeWinError, 5, "one");
    ZRAVResult copy(source);
    EXPECT_EQ(copy.GetMessageW(), "one");
    EXPECT_TRUE(copy == source);

    ZRAVResult assigned;
    assigned = source;
    EXPECT_EQ(assigned.GetCustomResultCode(), 5);
    EXPECT_EQ(assigned.GetMessageW(), "one");

    // Self-assignment goes through a reference, so the message must survive being copied onto
    // itself.
    ZRAVResult& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetMessageW(), "one");

    // Messages are not compared; code, custom type and custom code are.
    EXPECT_TRUE(ZRAVResult(-13, "a") == ZRAVResult(-13, "b"));
    // != is checked as the exact negation of == with differing messages.
    EXPECT_FALSE(ZRAVResult(-13) != ZRAVResult(-13, "b"));
    EXPECT_TRUE(ZRAVResult(ZRAVResultCustomTypeWinError, 5) != ZRAVResult(ZRAVResultCustomTypeHresult, 5));
    EXPECT_TRUE(ZRAVResult(ZRAVResultCustomTypeWinError, 5) != ZRAVResult(ZRAVResultCustomTypeWinError, 6));
}

// Every way of passing a result on gives the same code, custom code and
// message, with and without a message, and leaves the source as it was (a
// moved-from result included). A message formatted to nothing counts as
// none, and an assignment replaces the message the target had.
TEST(ZRAVResultAssign, CopiesAndMovesKeepCodesAndMessages)
{
    // Each way of handing a result over is tried against every source row.
    enum class Pass
    {
        CopyConstruct,
        CopyAssign,
        MoveConstruct,
        MoveAssign,
        ReturnedByValue,
    };
    const struct
    {
        const char* name;
        ZRAVResult source;
        const char* message;
    } sources[] = {
        {"plain success", ZRAVResult(ZRAVResult::Ok), "ZRAVResult 1: Ok"},
        {"plain failure", ZRAVResult(ZRAVResult::ErrInvalidFormat), "ZRAVResult -9: ErrInvalidFormat"},
        {"failure with message", ZRAVResult(ZRAVResult::ErrNotFound, "pin %d", 4), "pin 4"},
        {"success with message", ZRAVResult(ZRAVResult::OkNoDataChanged, "kept %s", "as is"), "kept as is"},
        {"empty message", ZRAVResult(ZRAVResult::ErrNoData, "%s", ""), "ZRAVResult -12: ErrNoData"},
        {"foreign with message", ZRAVResult(ZRAVResultCustomTypeWinError, 2, "open %s", "x"), "open x"},
        {"foreign without", ZRAVResult(ZRAVResultCustomTypeMainConcept, 7), "MainConcept Result 7"},
    };
    const Pass passes[] = {Pass::CopyConstruct, Pass::CopyAssign, Pass::MoveConstruct, Pass::MoveAssign,
                           Pass::ReturnedByValue};
    // passOn returns a copy of its argument by value.
    auto passOn = [](const ZRAVResult& value) { return value; };
    for (const auto& c : sources)
        for (const Pass pass : passes)
        {
            // A fresh local copy per pass keeps the moves below from touching the table row
            // c.source.
            ZRAVResult source = c.source;
            // An assigned-to target had a message of its own, which must not
            // survive.
            ZRAVResult assigned(ZRAVResult::ErrUnknown, "old");
            // The lambda returns by value, so every pass builds target through one more copy or
            // move after the pass itself.
            auto passed = [&]() -> ZRAVResult
            {
                switch (pass)
                {
                case Pass::CopyConstruct:
                {
                    const ZRAVResult made(source);
                    return made;
                }
                case Pass::CopyAssign:
                    assigned = source;
                    return assigned;
                case Pass::MoveConstruct:
                {
                    const ZRAVResult made(std::move(source));
                    return made;
                }
                case Pass::MoveAssign:
                    assigned = std::move(source);
                    return assigned;
                // ReturnedByValue breaks out of the switch so the shared return after it handles
                // that case.
                case Pass::ReturnedByValue:
                    break;
                }
                return passOn(source);
            };
            const ZRAVResult target = passed();
            // Names the failing row and the pass index (0 to 4, in enum order) in failure output.
            const std::string where = std::string(c.name) + ", pass " + std::to_string(static_cast<int>(pass));
            EXPECT_EQ(target.GetResultCode(), c.source.GetResultCode()) << where;
            EXPECT_EQ(target.GetCustomResultType(), c.source.GetCustomResultType()) << where;
            EXPECT_EQ(target.GetCustomResultCode(), c.source.GetCustomResultCode()) << where;
            EXPECT_EQ(target.Succeeded(), c.source.Succeeded()) << where;
            EXPECT_EQ(target.GetMessageW(), c.message) << where;
            // Comparison ignores messages, so this checks only code, custom type and custom code.
            EXPECT_TRUE(target == c.source) << where;
            // The source, moved from or not, still reads the same.
            EXPECT_EQ(source.GetResultCode(), c.source.GetResultCode()) << where;
            EXPECT_EQ(source.GetMessageW(), c.message) << where;
        }
}

// A copy keeps its message when the original is changed or goes away.
TEST(ZRAVResultAssign, ACopyOutlivesAndIgnoresItsOriginal)
{
    // copy is filled inside the block. Its original is then changed twice and destroyed, and copy
    // must still hold the first message.
    ZRAVResult copy;
    {
        ZRAVResult original(ZRAVResult::ErrInvalidPath, "path %s", "/a");
        copy = original;
        original = ZRAVResult(ZRAVResult::ErrNotFound, "other");
        EXPECT_EQ(original.GetMessageW(), "other");
        original.FromWinError(5, "third");
        EXPECT_EQ(original.GetMessageW(), "third");
    }
    EXPECT_EQ(copy.GetResultCode(), ZRAVResult::ErrInvalidPath);
    EXPECT_EQ(copy.GetMessageW(), "path /a");
}

// Fixture whose capture collects framework log output while each test runs. ResultLines picks out
// the lines for the two given channel texts.
class ZRAVResultLog : public ::testing::Test
{
protected:
    std::vector<std::string> ResultLines() { return capture.LinesWith({"ZRAVResult", "ZRAVResult::LogInternal"}); }

    FrameworkLogCapture capture;
};

// A successful result logs nothing through LogError. A failing one writes one ERR line holding the
// formatted text, then the result text in parentheses, then a newline.
TEST_F(ZRAVResultLog, LogErrorWritesFailuresOnlyAtErr)
{
    ZRAVResult(ZRAVResult::Ok).LogError("never %d", 1);
    EXPECT_TRUE(ResultLines().empty());

    ZRAVResult(ZRAVResult::ErrNotFound).LogError("Open(%s)", "x.json");
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERR "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Open(x.json) (ZRAVResult -13: ErrNotFound)\n"), std::string::npos) << lines[0];
}

// Log also writes successes, at inf level, in the same text-then-parentheses form.
TEST_F(ZRAVResultLog, LogWritesSuccessesAtInf)
{
    ZRAVResult(ZRAVResult::OkNoDataChanged).Log("Init %d", 2);
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("inf "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Init 2 (ZRAVResult 2: OkNoDataChanged)\n"), std::string::npos) << lines[0];
}

// The int assignment keeps "driver said 9" (see the assignment test above). Log prints that
// message in place of the result text, at ERR because the new code fails.
TEST_F(ZRAVResultLog, MessageReplacesTheResultText)
{
    ZRAVResult result(ZRAVResult::ErrUnknown, "driver said %d", 9);
    result = ZRAVResult::ErrInvalidState;
    result.Log("Start");
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERR "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Start (driver said 9)\n"), std::string::npos) << lines[0];
}

// The percent signs in the argument reach the log unchanged, so logged text is not formatted a
// second time.
TEST_F(ZRAVResultLog, OutsideTextIsNotAFormat)
{
    ZRAVResult(ZRAVResult::ErrInvalidPath).LogError("path %s", "C:\\%s%n");
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("path C:\\%s%n (ZRAVResult -101: ErrInvalidPath)"), std::string::npos) << lines[0];
}

TEST_F(ZRAVResultLog, ChannelLevelSwitchesTheLineOff)
{
    // Level 0 for the ZRAVResult channel's ERR output suppresses the line. Setting it back to 1
    // lets the next one through.
    dbgcommand("ZRAVResult ERR:0");
    ZRAVResult(ZRAVResult::ErrUnknown).LogError("hidden");
    EXPECT_TRUE(ResultLines().empty());
    dbgcommand("ZRAVResult ERR:1");
    ZRAVResult(ZRAVResult::ErrUnknown).LogError("shown");
    EXPECT_EQ(ResultLines().size(), 1u);
}

} // namespace
