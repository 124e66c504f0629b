#pragma once

// The routines of the program's entry (main): the switches, the close-all
// request, the engine's start and the UI language. GUI thread.

#include "ZRAVResult.h"

#include <string>

extern const std::string kZRMXSwitchCloseAllInstances;
extern const std::string kZRMXSwitchUninstall;
extern const std::string kZRMXSwitchTestMode;

// Honours the switches in the order they stand; false when this start is
// over ("-close_all_instances", "-uninstall").
bool parseArguments(int argc, char** argv, bool otherInstanceRunning, bool& runInBackground, bool& testMode);
// Tells the running instance to quit (command 2).
void closeAllInstances(int argc, char** argv);
// Starts the engine with the log file and hands its GUI-thread work to the
// GUI thread.
ZRAVResult initializeEngine(const std::string& logFilePath);
// The UI language of the stored application settings, empty when unknown.
std::string localizationLanguage();
