#pragma once

// The program's preferences: a copy of the engine's application settings
// (handed back to the engine by the main view model when it saves), and the
// start with login, kept in line with the open-automatically flag. GUI
// thread.
//
// Start with login is the string value "Mixora" under the current user's
// key "Software\Microsoft\Windows\CurrentVersion\Run" of the registry,
// whose command starts the program in the background. Its existence is the
// setting: it is written when enabled and absent, removed when disabled and
// present, and never rewritten.

#include "ZRMXApplicationSettings.h"

#include <QString>
#include <string>

class PreferencesModel
{
public:
    PreferencesModel();

    void reload();
    bool isLoaded() const { return mLoaded; }

    bool checkForUpdates() const;
    void setCheckForUpdates(bool check);
    // Also brings the start-with-login value in line with the flag.
    bool openAutomatically();
    void setOpenAutomatically(bool open);
    QString softwareVersionText() const;

    ZRMX_Settings::ZRMXApplicationSettings settings() const { return mSettings; }

    // The command of the start-with-login value for an executable: the
    // quoted path and the background switch.
    static QString autostartCommand(const std::string& executablePath);
    static void applyAutostart(bool enable);

private:
    ZRMX_Settings::ZRMXApplicationSettings mSettings;
    bool mLoaded = false;
};
