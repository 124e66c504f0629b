// Runs the shared collection of JSON parsing cases through the parser: valid
// documents must be read whole; for invalid ones the parser's lenient rules
// decide, and the list of those it reads whole is pinned so that a change
// is noticed.

#include "CEJSON.h"

#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The cases live outside the repository, in the folder named by the CMake
// cache variable MIXORA_JSON_CONFORMANCE_DIR.
const std::string kCaseDir = std::string(MIXORA_JSON_CONFORMANCE_DIR) + "/test_parsing";

std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(kCaseDir.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadCase(const std::string& name)
{
    std::ifstream file(kCaseDir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Outcome
{
    bool complete;
    std::string compact;
};

// Parses as the file import does: the text ends at its first zero byte.
Outcome Parse(const std::string& content)
{
    bool complete = false;
    CEJSON* value = CEJSON::CreateValue(content.c_str(), &complete);
    Outcome outcome{complete, value->ExportString(nullptr)};
    int32_t level = 0;
    value->ExportString(&level);
    value->Release();
    return outcome;
}

// Invalid documents that the parser reads whole (60), and why:
const std::set<std::string> kAcceptedInvalid = {
    // Trailing commas end an array without a message.
    "n_array_extra_comma.json",
    "n_array_number_and_comma.json",
    // A number token runs to the next blank, comma or closing parenthesis,
    // bracket or brace and is read as far as the C library's %lg reading
    // goes (leading plus and zeros, hexadecimal, inf and nan, missing digits,
    // trailing junk); nothing readable gives 0.
    "n_array_items_separated_by_semicolon.json",
    "n_array_just_minus.json",
    "n_number_++.json",
    "n_number_+1.json",
    "n_number_+Inf.json",
    "n_number_-01.json",
    "n_number_-1.0..json",
    "n_number_-2..json",
    "n_number_-NaN.json",
    "n_number_0.1.2.json",
    "n_number_0.3e+.json",
    "n_number_0.3e.json",
    "n_number_0.e1.json",
    "n_number_0_capital_E+.json",
    "n_number_0_capital_E.json",
    "n_number_0e+.json",
    "n_number_0e.json",
    "n_number_1.0e+.json",
    "n_number_1.0e-.json",
    "n_number_1.0e.json",
    "n_number_1eE2.json",
    "n_number_2.e+3.json",
    "n_number_2.e-3.json",
    "n_number_2.e3.json",
    "n_number_9.e+.json",
    "n_number_expression.json",
    "n_number_hex_1_digit.json",
    "n_number_hex_2_digits.json",
    "n_number_invalid+-.json",
    "n_number_invalid-negative-real.json",
    "n_number_invalid-utf-8-in-bigger-int.json",
    "n_number_invalid-utf-8-in-exponent.json",
    "n_number_invalid-utf-8-in-int.json",
    "n_number_minus_infinity.json",
    "n_number_minus_sign_with_trailing_garbage.json",
    "n_number_neg_int_starting_with_zero.json",
    "n_number_neg_real_without_int_part.json",
    "n_number_neg_with_garbage_at_end.json",
    "n_number_real_garbage_after_e.json",
    "n_number_real_with_invalid_utf8_after_e.json",
    "n_number_real_without_fractional_part.json",
    "n_number_with_alpha.json",
    "n_number_with_alpha_char.json",
    "n_number_with_leading_zero.json",
    "n_structure_number_with_trailing_garbage.json",
    // A key that is not a quoted string is read as a value under the empty
    // key; the number token takes the colon with it.
    "n_object_non_string_key.json",
    "n_object_non_string_key_but_huge_number_instead.json",
    // Unknown escapes disappear with their character, \u takes any character
    // as a hex digit (others count as 0), a lone surrogate becomes U+FFFD.
    "n_string_escape_x.json",
    "n_string_escaped_ctrl_char_tab.json",
    "n_string_escaped_emoji.json",
    "n_string_incomplete_surrogate_escape_invalid.json",
    "n_string_invalid_backslash_esc.json",
    "n_string_invalid_unicode_escape.json",
    "n_string_invalid_utf8_after_escape.json",
    "n_string_unicode_CapitalU.json",
    // Raw control characters inside strings are kept (and logged).
    "n_string_unescaped_newline.json",
    "n_string_unescaped_tab.json",
    // The text ends at its first zero byte.
    "n_multidigit_number_then_00.json",
};
// Without the cases the tests are skipped; MIXORA_REQUIRE_TEST_DATA=1 in the
// environment (as in CI) makes their absence a failure instead.
class CEJSONConformance : public testing::Test
{
protected:
    void SetUp() override
    {
        names = CaseNames();
        if (!names.empty())
            return;
        const char* require = std::getenv("MIXORA_REQUIRE_TEST_DATA");
        if (require != nullptr && std::string(require) == "1")
            FAIL() << "no cases in " << kCaseDir << " (CMake cache variable MIXORA_JSON_CONFORMANCE_DIR)";
        GTEST_SKIP() << "no cases in " << kCaseDir
                     << "; set the CMake cache variable MIXORA_JSON_CONFORMANCE_DIR to the folder of the JSON "
                        "conformance cases";
    }

    std::vector<std::string> names;
};
} // namespace

TEST_F(CEJSONConformance, EveryCaseIsReadSafelyAndValidOnesWhole)
{
    ZonLogCapture log;
    std::set<std::string> acceptedInvalid;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string content = ReadCase(name);
        const Outcome outcome = Parse(content);
        log.Clear();
        if (name[0] == 'y')
        {
            EXPECT_TRUE(outcome.complete);
            // The writer's text of it reads back whole, to the same text.
            const Outcome again = Parse(outcome.compact);
            EXPECT_TRUE(again.complete || outcome.compact.empty());
            EXPECT_EQ(again.compact, outcome.compact);
        }
        else if (name[0] == 'n' && outcome.complete)
        {
            acceptedInvalid.insert(name);
        }
    }
    std::vector<std::string> unexpected;
    std::set_difference(acceptedInvalid.begin(), acceptedInvalid.end(), kAcceptedInvalid.begin(),
                        kAcceptedInvalid.end(), std::back_inserter(unexpected));
    std::vector<std::string> noLonger;
    std::set_difference(kAcceptedInvalid.begin(), kAcceptedInvalid.end(), acceptedInvalid.begin(),
                        acceptedInvalid.end(), std::back_inserter(noLonger));
    EXPECT_TRUE(unexpected.empty()) << "newly accepted: " << testing::PrintToString(unexpected);
    EXPECT_TRUE(noLonger.empty()) << "no longer accepted: " << testing::PrintToString(noLonger);
    RecordProperty("AcceptedInvalid", static_cast<int>(acceptedInvalid.size()));
}

// The values read from valid documents are the ones a strict reader finds.
// Two cases differ on purpose: the escape of code 0 appends nothing.
TEST_F(CEJSONConformance, ValidDocumentsGiveTheirValues)
{
    const std::set<std::string> zeroEscapes = {"y_object_escaped_null_in_key.json", "y_string_null_escape.json"};
    for (const std::string& name : names)
    {
        if (name[0] != 'y' || zeroEscapes.count(name))
            continue;
        SCOPED_TRACE(name);
        const std::string content = ReadCase(name);
        const Outcome outcome = Parse(content);
        const nlohmann::json expected = nlohmann::json::parse(content);
        const nlohmann::json actual = nlohmann::json::parse(outcome.compact);
        EXPECT_EQ(actual, expected) << outcome.compact;
    }
}
