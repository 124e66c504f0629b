/*
 * Tests the translation loading by running a peer program as a child process with a chosen
 * language argument and locale environment, then reading what it prints. The peer's first line,
 * "code=<language>", names the language it ended up with, and every later line is log output.
 * LoadIn turns that output into a Load, and Logged searches the log. The tests cover a direct
 * match, the fallback from a region code to a bare language, the fallback to English, the system
 * locale for an empty language, and the rule that a string failing isValidLanguageCode reaches no
 * file.
 */
#include "ZRQTTranslationManager.h"

#include "support/PeerProcess.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using mixora::test::PeerProcess;

namespace
{

// Output of one peer run. code stays empty when the first line lacks the "code=" prefix, so no
// expectation about a language can pass by accident.
struct Load
{
    std::string code;
    std::vector<std::string> lines;

    // Matches a substring anywhere in any log line, not a whole line, so a short text such as
    // "stray" catches every mention of it.
    bool Logged(const std::string& text) const
    {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Loads the translations in the peer program, beside which lie the
// translation files made at build time (Translations/de.qm, and a stray
// stray.qm outside that folder).
Load LoadIn(const std::string& language, const std::string& locale)
{
    PeerProcess peer(MIXORA_TEST_PEER, {"language", language}, {"LC_ALL=" + locale, "LANG=" + locale});
    Load load;
    std::vector<std::string> lines = peer.ReadAllLines();
    // rfind with position 0 only tests the prefix, and substr(5) drops the five characters of
    // "code=": "code=de" gives "de", and the remaining lines become the log.
    if (!lines.empty() && lines[0].rfind("code=", 0) == 0)
    {
        load.code = lines[0].substr(5);
        load.lines.assign(lines.begin() + 1, lines.end());
    }
    // All output is read before the peer is waited on, so each test sees the complete log.
    peer.Wait();
    return load;
}

} // namespace

TEST(ZRQTTranslationManagerTest, ABuiltTranslationLoadsAndNamesItsLanguage)
{
    const Load german = LoadIn("de", "C");
    EXPECT_EQ("de", german.code);
    EXPECT_FALSE(german.Logged("Could not load the 'de' localization"));

    // de_DE falls back to de.qm.
    EXPECT_EQ("de", LoadIn("de_DE", "C").code);
}

TEST(ZRQTTranslationManagerTest, WithoutATranslationTheLanguageIsEnglish)
{
    const Load french = LoadIn("fr", "C");
    EXPECT_EQ("en", french.code);
    EXPECT_TRUE(french.Logged("Could not load the 'fr' localization"));

    const Load english = LoadIn("en", "C");
    EXPECT_EQ("en", english.code);
    EXPECT_FALSE(english.Logged("Could not load the 'en' localization"));
    // English needs no app translation, so its load error must be absent, but no Qt translation
    // for 'en' exists, so that message is expected.
    EXPECT_TRUE(english.Logged("Could not load the Qt 'en' localization"));
}

TEST(ZRQTTranslationManagerTest, AnEmptyLanguageTakesTheSystemLocale)
{
    EXPECT_EQ("de", LoadIn("", "de_DE.UTF-8").code);
}

TEST(ZRQTTranslationManagerTest, ALanguageThatIsNoCodeNamesNoFile)
{
    // "../stray" would load stray.qm from outside the translations folder.
    const Load stray = LoadIn("../stray", "de_DE.UTF-8");
    EXPECT_EQ("de", stray.code);
    EXPECT_FALSE(stray.Logged("stray"));
}

TEST(ZRQTTranslationManagerTest, LanguageCodes)
{
    const struct
    {
        const char* language;
        bool valid;
    } cases[] = {
        {"de", true},         {"de_DE", true},      {"pt-BR", true},   {"zh-Hant-TW", true}, {"gsw", true},
        {"en_US_POSIX", true}, {"", false},          {"d", false},      {"deut", false},      {"../stray", false},
        {"de/../x", false},   {"de_", false},       {"de_D", false},   {"de_DEUTSCHLD", false}, {"de DE", false},
        {"/tmp/de", false},   {"de_DE.UTF-8", false},
    };
    // The peer is not involved here; the check is made in-process against the table above.
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, ZRQTTranslationManager::isValidLanguageCode(c.language)) << c.language;
}
