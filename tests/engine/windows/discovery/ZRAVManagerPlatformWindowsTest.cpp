/*
 * Tests the Windows platform hooks of the manager: how capture endpoints become source
 * descriptions, how the capabilities file filters them, which sink types the platform builds,
 * which observer subjects it creates, and its init, deinit and destroy path. SetUp resets the
 * simulated machine, starts COM, clears the capabilities and checks that Install registers the
 * Windows platform as the one ZRAVManagerPlatform::Get returns; TearDown reverses these steps.
 * Capture adds endpoints whose instance ids carry the VID and PID that the capabilities filter
 * reads.
 */
#include "ZRAVManagerPlatformWindows.h"

#include "ZRAVDeviceObserverSubjectWindowsDeviceManager.h"
#include "ZRAVDeviceObserverSubjectWindowsWASAPI.h"
#include "ZRAVDevicePropertiesWASAPI.h"
#include "ZRAVManager.h"
#include "ZRAVSinkPreview.h"
#include "support/BNDebugTestInit.h"
#include "support/DiscoveryTestSupport.h"

#include "SimMachine.h"
#include "WinCom.h"
#include "WinSync.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
using discovery_test::LogLines;

class ManagerPlatform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", "/nonexistent-mixora-test", 1);
        mixora::sim::ResetMachine();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        discovery_test::ClearCapabilities();
        // Install returns the very platform object that Get hands out afterwards.
        ASSERT_EQ(ZRAVManagerPlatform::Get(), &ZRAVManagerPlatformWindows::Install());
    }
    void TearDown() override
    {
        discovery_test::ClearCapabilities();
        mixora::sim::ResetMachine();
        MixoraPumpMessages();
        CoUninitialize();
    }

    // A capture endpoint of a USB device.
    static std::string Capture(const std::string& name, const std::string& instanceId, bool isDefault)
    {
        mixora::sim::EndpointConfig config;
        config.flow = eCapture;
        config.deviceDescription = name;
        // The listed source name combines both strings, for example "Other (Other Device)".
        config.interfaceName = name + " Device";
        config.instanceId = instanceId;
        const std::string id = mixora::sim::AddEndpoint(config);
        // Making an endpoint the default is what adds the second, type-3 entry to the list.
        if (isDefault)
            mixora::sim::SetDefaultEndpoint(eCapture, id);
        return id;
    }

    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
};

TEST_F(ManagerPlatform, DefaultEndpointIsListedTwice)
{
    // The default endpoint appears first as type 3 and then as type 2, with one objectID shared by
    // both entries.
    const std::string id = Capture("Camera Mic", "USB\\VID_1111&PID_2222&MI_02\\6&1", true);
    const std::vector<ZRAVSourceDescription> sources = manager->GetAvailableSourcesPlatformSpecific();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].sourceType, 3);
    EXPECT_EQ(sources[1].sourceType, 2);
    EXPECT_EQ(sources[0].objectID, sources[1].objectID);
    for (const ZRAVSourceDescription& source : sources)
    {
        // Both entries carry usage 2, the endpoint id as device path and the instance id as extra
        // text.
        EXPECT_EQ(source.usage, 2);
        EXPECT_EQ(source.devicePath, id);
        EXPECT_EQ(source.extraText, "USB\\VID_1111&PID_2222&MI_02\\6&1");
    }
}

TEST_F(ManagerPlatform, DevicesOfTheCapabilitiesFileAreLeftOut)
{
    // vendorID 4369 is 0x1111 and productID 8738 is 0x2222, matching VID_1111&PID_2222 in the
    // instance ids below.
    discovery_test::LoadCapabilities(R"({"deviceCapabilities": [
        {"name": "Known", "bus": 1, "vendorID": 4369, "productID": 8738}]})");
    // Not the default: left out, and nothing else is there.
    Capture("Known Mic", "USB\\VID_1111&PID_2222&MI_00\\1", false);
    // A known device that is not the default is dropped, leaving an empty list.
    EXPECT_TRUE(manager->GetAvailableSourcesPlatformSpecific().empty());
    // The default entry itself is never filtered; its second entry is.
    const std::string known = Capture("Known Default", "USB\\VID_1111&PID_2222&MI_01\\2", true);
    // An instance id with no VID or PID cannot match the file and is kept.
    Capture("No Ids", "SWD\\SOMETHING\\3", false);
    Capture("Other", "USB\\VID_3333&PID_4444\\4", false);
    const std::vector<ZRAVSourceDescription> sources = manager->GetAvailableSourcesPlatformSpecific();
    // Three entries remain: the known default once, then "No Ids" and "Other".
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].devicePath, known);
    EXPECT_EQ(sources[0].sourceType, 3);
    EXPECT_EQ(sources[1].name, "No Ids (No Ids Device)");
    EXPECT_EQ(sources[2].name, "Other (Other Device)");
}

TEST_F(ManagerPlatform, MissingCapabilitiesFileIsLoggedAtEveryListing)
{
    // Creates the capabilities manager before the log capture starts, so its creation writes
    // nothing into the lines counted below.
    ZRAVDeviceCapabilitiesManager::GetInstance();
    Capture("Mic", "USB\\VID_1111&PID_2222\\1", false);
    LogLines log;
    // No file in the current folder: the empty document loaded by the
    // fixture has no entries, so each listing tries again.
    ASSERT_FALSE(ZRAVDeviceCapabilitiesManager::GetInstance().HasCapabilities());
    EXPECT_EQ(manager->GetAvailableSourcesPlatformSpecific().size(), 1u);
    EXPECT_EQ(manager->GetAvailableSourcesPlatformSpecific().size(), 1u);
    // One line per listing, because the empty document gives no entries and each listing looks
    // again.
    EXPECT_EQ(log.With("GetAvailableSourcesPlatformSpecific()").size(), 2u);
}

TEST_F(ManagerPlatform, SinksOfTheWindowsTypesComeFromTheirMakers)
{
    for (int32_t type : {5, 6, 7})
        ASSERT_TRUE(manager->RegisterSinkMaker(type, [](const ZRAVSinkConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                               { return std::make_shared<ZRAVSinkPreview>(c); }));
    // Makers exist for 5, 6 and 7, yet only 5 and 6 produce a unit; 1, 7 and 99 give null.
    for (int32_t type : {1, 5, 6, 7, 99})
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = type;
        const bool expected = type == 5 || type == 6;
        EXPECT_EQ(manager->CreateSinkPlatformSpecific(configuration) != nullptr, expected) << type;
    }
    // The preview sink is still the factory's own.
    ZRAVSinkConfiguration preview;
    preview.sinkType = ZRAVSinkTypePreview;
    std::shared_ptr<ZRAVUnit> unit;
    // The preview type is built by the manager's own factory, not by a registered maker.
    EXPECT_TRUE(manager->MakeSink(preview, unit, nullptr, false).Succeeded());
    ZRAVSinkConfiguration other;
    other.sinkType = 7;
    // Type 7 has a maker but MakeSink still reports it as an unknown unit.
    EXPECT_EQ(manager->MakeSink(other, unit, nullptr, false).GetResultCode(), ZRAVResult::ErrUnknownUnit);
    // Unregistered so that later tests start without these makers.
    for (int32_t type : {5, 6, 7})
        manager->UnregisterSinkMaker(type);
}

TEST_F(ManagerPlatform, SubjectsInOrderWithTheirMasks)
{
    auto subjects = manager->CreateDeviceObserverSubjectsPlatformSpecific();
    // Exactly two subjects: the device manager first with mask 3, then WASAPI with mask 8.
    ASSERT_EQ(subjects.size(), 2u);
    auto deviceManager = std::dynamic_pointer_cast<ZRAVDeviceObserverSubjectWindowsDeviceManager>(subjects[0]);
    auto wasapi = std::dynamic_pointer_cast<ZRAVDeviceObserverSubjectWindowsWASAPI>(subjects[1]);
    ASSERT_TRUE(deviceManager);
    ASSERT_TRUE(wasapi);
    EXPECT_EQ(deviceManager->GetDeviceMask(), 3);
    EXPECT_EQ(wasapi->GetDeviceMask(), 8);
    EXPECT_NE(deviceManager->GetDeviceWindow(), nullptr);
    EXPECT_EQ(deviceManager->GetFriendlyName(), "Device Observer Subject (Windows Device Manager)");
    EXPECT_EQ(wasapi->GetFriendlyName(), "Device Observer Subject (WASAPI)");
    // No observer was added, so Deinit alone releases each subject.
    for (auto& subject : subjects)
        subject->Deinit();

    // Without COM on the thread the WASAPI subject is left out.
    std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>> plain;
    // This thread has no COM, so the WASAPI subject's Init fails and only the device-manager
    // subject is returned.
    std::thread other([&] { plain = manager->CreateDeviceObserverSubjectsPlatformSpecific(); });
    other.join();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRAVDeviceObserverSubjectWindowsDeviceManager>(plain[0]));
}

TEST_F(ManagerPlatform, InitReportsNoDataChangedAndDestroyEndsTheTraceRegistration)
{
    // Platform init reports OkNoDataChanged, not Ok.
    EXPECT_EQ(manager->InitManagerPlatformSpecific().GetResultCode(), ZRAVResult::OkNoDataChanged);
    LogLines log;
    manager->DeinitManagerPlatformSpecific();
    // Two log lines name DeinitManagerPlatformSpecific during one call.
    EXPECT_EQ(log.With("DeinitManagerPlatformSpecific").size(), 2u);

    ASSERT_TRUE(BNDebugTestInitThread(BNDebugTestConfig()));
    // Takes the debugger lines from thread setup so that only those of the destroy call are read
    // next.
    BNDebugTestTakeDebuggerLines();
    manager->DestroyPlatformSpecific();
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_FALSE(lines.empty());
    // The first line of the destroy call reports the process and thread reference counts dropping
    // from 1 to 0, and afterwards no thread count is kept for the process.
    EXPECT_NE(lines[0].find("Reference count - Process 1 -> 0 / Thread  1 -> 0"), std::string::npos) << lines[0];
    EXPECT_EQ(BNDEBUG_CountThreads(GetCurrentProcessId()), -1);
}
} // namespace
