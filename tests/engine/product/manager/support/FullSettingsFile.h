#pragma once

// Puts the full settings file (microphone settings of type 3) where the
// manager looks for "Settings.json" under a roaming application-data folder.

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace mixora::test
{

inline void PlaceFullSettingsFile(const std::string& appDataFolder)
{
    const std::string settingsFolder = appDataFolder + "/Tervane/Mixora";
    ASSERT_EQ(0, ::mkdir((appDataFolder + "/Tervane").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(settingsFolder.c_str(), 0700));
    std::ifstream in(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::ofstream(settingsFolder + "/Settings.json", std::ios::binary) << bytes.str();
}

} // namespace mixora::test
