/*
 * Defines the help keys, the background-start switch and the product name constants, plus the
 * helper that puts the display name into texts. The helper replaces the placeholder on a copy of
 * the text.
 */
#include "ZRMXAppConstants.h"

const QString kZRMXHelpKeyNoMicrophoneHelp = QStringLiteral("mixora_help_no_microphone_help");
const QString kZRMXHelpKeyNoMicrophoneWebsite = QStringLiteral("mixora-help-no-microphone-website");
const QString kZRMXHelpKeyGuideOBS = QStringLiteral("mixora_help_3rd_party_sw_guide_obs");
const QString kZRMXHelpKeyGuideStreamlabsOBS = QStringLiteral("mixora_help_3rd_party_sw_guide_slobs");
const QString kZRMXHelpKeyGuideTwitchStudio = QStringLiteral("mixora_help_3rd_party_sw_guide_twitch_studio");
const QString kZRMXHelpKeyGuideXSplitBroadcaster = QStringLiteral("mixora_help_3rd_party_sw_guide_xsplit_bc");

const std::string kZRMXSwitchRunInBackground = "-runinbk";

const QString kZRMXProductDisplayName = QStringLiteral("Mixora");
const QString kZRMXProductNamePlaceholder = QStringLiteral("{0}");

QString ZRMXReplaceProductNamePlaceholder(const QString& text)
{
    // The replace works on a copy so the caller's text stays unchanged; for example "Welcome to
    // {0}" becomes "Welcome to Mixora", and a text without the placeholder comes back as it was.
    QString result = text;
    return result.replace(kZRMXProductNamePlaceholder, kZRMXProductDisplayName, Qt::CaseSensitive);
}
