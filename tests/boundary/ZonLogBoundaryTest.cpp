// The engine library and a program each have their own debug log: the
// engine exports none of the log's symbols, the two channel tables are
// independent, and both can append to one log file.

#include "ZonLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" int MixoraApi1_DebugLogCommand(const char* command);

ZON_LOG_CHANNEL("ZonLogBoundaryTest");

namespace
{

std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t length;
    while ((length = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, length);
    pclose(pipe);
    return output;
}

TEST(ZonLogBoundary, EngineExportsNoLogSymbols)
{
    const std::string symbols = RunCommand(std::string("nm -D -C --defined-only '") + MIXORA_ENGINE_LIBRARY + "'");
    ASSERT_NE(symbols.find("MixoraApi1_DebugLogCommand"), std::string::npos) << symbols;
    for (const char* name :
         {"dbgprintf_", "dbgcommand", "ZonLog_", "g_ZonLogChannels", "ZonLogUnitRegistration", "CZonScopeTrace"})
        EXPECT_EQ(symbols.find(name), std::string::npos) << name << " is exported:\n" << symbols;
}

TEST(ZonLogBoundary, ChannelTablesAreIndependent)
{
    // The engine registers its channels in a fixed order at load.
    EXPECT_EQ(MixoraApi1_DebugLogCommand("ZRMXBucketNormalizationService"), 0);
    EXPECT_EQ(MixoraApi1_DebugLogCommand("ZRAVManager"), 25);
    EXPECT_EQ(MixoraApi1_DebugLogCommand("ZRMXPowerStateObserverWindows"), 60);

    // None of them is in this program's table, and this program's channel
    // is not in the engine's.
    const int own = ZON_LOG_UNIT.copy.channel;
    ASSERT_GE(own, 0);
    for (const ZonLogChannel& entry : g_ZonLogChannels)
        EXPECT_TRUE(entry.name == nullptr || std::string(entry.name) == "ZonLogBoundaryTest") << entry.name;
    const int inEngine = MixoraApi1_DebugLogCommand("ZonLogBoundaryTest DBG:1");
    EXPECT_GE(inEngine, 61);
    EXPECT_FALSE(ZonLog_IsEnabled(own, ZON_LOG_DBG)); // switched in the engine only
    EXPECT_EQ(MixoraApi1_DebugLogCommand("ZonLogBoundaryTest"), inEngine);
}

TEST(ZonLogBoundary, EngineRegistersExactlyItsChannelsInOrder)
{
    const std::vector<std::string> channels = {
        "ZRMXBucketNormalizationService",
        "ZRMXManager",
        "ZRMXSettings",
        "ZRMXInputSelector",
        "ZRMXOutputSelector",
        "ZRMXMixerNodeSelector",
        "ZRMXApplicationSettings",
        "ZRMXMicrophoneSettings",
        "ZRMXMixerConfiguration",
        "ZRMXFirmwareUpdate",
        "ZRMXMicrophoneHelper",
        "ZRMXMicrophoneBase",
        "ZRMXMixerBase",
        "ZRMXOutputBase",
        "ZRMXMixerNodeBase",
        "ZRMXInputBase",
        "ZRMXDeviceObserverBase",
        "ZRMXPowerStateObserverBase",
        "ZRAVResult",
        "ZRAVObject",
        "ZRAVUnit",
        "ZRAVPipeline",
        "ZRAVLogging",
        "ZRAVThreadedBufferQueue",
        "ZRAVRingBuffer",
        "ZRAVManager",
        "ZRAVManager_Factories",
        "ZRAVEngineSettings",
        "ZRAVSource",
        "ZRAVDeviceCapabilitiesManager",
        "ZRAVSourceAudioTestGenerator",
        "ZRAVSourceTest",
        "ZRAVFilter",
        "ZRAVAudioMixerPCM",
        "ZRAVAudioConverter",
        "ZRAVFilterTemplate",
        "ZRAVAudioLevelmeter",
        "ZRAVProcessor",
        "ZRAVSink",
        "ZRAVSinkPreview",
        "ZRAVDeviceObserverSubject",
        "ZRAVDeviceFirmware",
        "PortableLibrary",
        "CZonThread",
        "TJSON",
        "CZonRingBuffer",
        "CZonVideoStatistics",
        "CZonAudioProcessor",
        "ZRAVAudioWASAPI",
        "ZRAVDevicePropertiesWASAPI",
        "ZRAVDeviceObserverSubjectWindowsDeviceManager",
        "ZRAVSourceAudioCaptureWASAPI",
        "ZRAVSinkAudioRendererWASAPI",
        "ZRAVSinkAudioRendererWaveform",
        "ZRMXFactory",
        "ZRMXMicrophone",
        "ZRMXInput",
        "ZRMXMixer",
        "ZRMXMixerNode",
        "ZRMXDeviceObserverWindows",
        "ZRMXPowerStateObserverWindows",
    };
    ASSERT_EQ(channels.size(), 61u);
    for (size_t i = 0; i < channels.size(); ++i)
        EXPECT_EQ(MixoraApi1_DebugLogCommand(channels[i].c_str()), static_cast<int>(i)) << channels[i];
    // Nothing else: this program's channel, registered in the engine's table
    // by its first channel command (here or in an earlier test), takes the
    // first entry after the list, and every further name the next one.
    EXPECT_EQ(MixoraApi1_DebugLogCommand("ZonLogBoundaryTest"), 61);
    // Components without a channel of their own in the list log on one of
    // their subsystem's, and none registers its own name: the pins (on their
    // unit's), the coefficient cache and the toss socket (the converter's),
    // the delay filter, the output unit and the endpoint observer.
    int next = 62;
    for (const char* name : {"ZRAVUnitPin", "CCoefficientsCache", "CSoundTossSocket", "ZRAVFilterDelay", "ZRMXOutput",
                             "ZRMXDeviceObserverWindowsWASAPI"})
        EXPECT_EQ(MixoraApi1_DebugLogCommand(name), next++) << name << " was registered by the engine";
}

TEST(ZonLogBoundary, BothInstancesAppendWholeLinesToOneFile)
{
    char pattern[] = "/tmp/zonlogsharedXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/shared.log";
    const std::vector<std::string> setup = {"notime", "noaddtag", "noaddlevel", "nofunctionname", "logfile " + path};
    for (const std::string& command : setup)
    {
        EXPECT_EQ(MixoraApi1_DebugLogCommand(command.c_str()), 0);
        EXPECT_EQ(dbgcommand(command.c_str()), 0);
    }

    // The engine's instance writes the message of each "nocallback" command.
    constexpr int kLines = 2000;
    std::thread engine(
        []
        {
            for (int i = 0; i < kLines; ++i)
                MixoraApi1_DebugLogCommand("nocallback");
        });
    const std::string padding(300, 'p'); // longer lines make torn writes likelier
    for (int i = 0; i < kLines; ++i)
        ZON_INF("Writer", "program line %d %s", i, padding.c_str());
    engine.join();

    const std::string blanks(20, ' ');
    const std::string engineLine = blanks + "removing callback";
    std::ifstream file(path);
    std::string line;
    int engineLines = 0;
    int programLines = 0;
    int nextProgramLine = 0;
    while (std::getline(file, line))
    {
        if (line == engineLine)
            ++engineLines;
        else if (line == blanks + "program line " + std::to_string(nextProgramLine) + " " + padding)
        {
            ++programLines;
            ++nextProgramLine;
        }
        else
            EXPECT_EQ(line, blanks + "using log file '" + path + "'");
    }
    EXPECT_EQ(engineLines, kLines);
    EXPECT_EQ(programLines, kLines);

    ZonLog_ResetToDefaults();
    for (const char* command : {"time", "addtag", "addlevel", "functionname", "oslog", "null", "oslog"})
        MixoraApi1_DebugLogCommand(command);
    EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}

} // namespace
