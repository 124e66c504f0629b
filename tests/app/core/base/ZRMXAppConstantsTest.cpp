/*
 * Pins the help keys, the background switch, the product's display name and its placeholder to
 * exact texts. It also checks that ZRMXReplaceProductNamePlaceholder puts the product name in
 * place of each "{0}".
 */
#include "ZRMXAppConstants.h"

#include <gtest/gtest.h>

TEST(ZRMXAppConstants, Values)
{
    EXPECT_EQ(QStringLiteral("mixora_help_no_microphone_help"), kZRMXHelpKeyNoMicrophoneHelp);
    EXPECT_EQ(QStringLiteral("mixora-help-no-microphone-website"), kZRMXHelpKeyNoMicrophoneWebsite);
    EXPECT_EQ(QStringLiteral("mixora_help_3rd_party_sw_guide_obs"), kZRMXHelpKeyGuideOBS);
    EXPECT_EQ(QStringLiteral("mixora_help_3rd_party_sw_guide_slobs"), kZRMXHelpKeyGuideStreamlabsOBS);
    EXPECT_EQ(QStringLiteral("mixora_help_3rd_party_sw_guide_twitch_studio"), kZRMXHelpKeyGuideTwitchStudio);
    EXPECT_EQ(QStringLiteral("mixora_help_3rd_party_sw_guide_xsplit_bc"), kZRMXHelpKeyGuideXSplitBroadcaster);
    EXPECT_EQ("-runinbk", kZRMXSwitchRunInBackground);
    EXPECT_EQ(QStringLiteral("Mixora"), kZRMXProductDisplayName);
    EXPECT_EQ(QStringLiteral("{0}"), kZRMXProductNamePlaceholder);
}

TEST(ZRMXAppConstants, EveryPlaceholderBecomesTheProductName)
{
    EXPECT_EQ(QStringLiteral("Mixora is powered by Qt."),
              ZRMXReplaceProductNamePlaceholder(QStringLiteral("{0} is powered by Qt.")));
    // Every occurrence is replaced, not just the first, while any other index such as "{1}" stays
    // as written.
    EXPECT_EQ(QStringLiteral("Mixora and Mixora"), ZRMXReplaceProductNamePlaceholder(QStringLiteral("{0} and {0}")));
    EXPECT_EQ(QStringLiteral("no {1} here"), ZRMXReplaceProductNamePlaceholder(QStringLiteral("no {1} here")));
}
