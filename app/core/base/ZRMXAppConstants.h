#pragma once

// Constants that only the program adds to the product vocabulary of
// ZRMXConstants.h (which the program includes as the engine does). Each is a
// static object of the program, constructed at static initialisation.

#include "ZRMXConstants.h"

#include <QString>
#include <string>

// Help keys, turned into web addresses by the update manager.
extern const QString kZRMXHelpKeyNoMicrophoneHelp;    // support page when no microphone is found
extern const QString kZRMXHelpKeyNoMicrophoneWebsite; // web site page when no microphone is found
extern const QString kZRMXHelpKeyGuideOBS;
extern const QString kZRMXHelpKeyGuideStreamlabsOBS;
extern const QString kZRMXHelpKeyGuideTwitchStudio;
extern const QString kZRMXHelpKeyGuideXSplitBroadcaster;

// The command-line switch that starts the program in the background (also
// written into the start-with-Windows command line).
extern const std::string kZRMXSwitchRunInBackground;

// The product's display name, and the placeholder that texts use for it.
extern const QString kZRMXProductDisplayName;
extern const QString kZRMXProductNamePlaceholder;

// The text with every occurrence of the placeholder (case-sensitive)
// replaced by the product's display name.
QString ZRMXReplaceProductNamePlaceholder(const QString& text);
