/*
 * Checks how the USB audio helper builds its endpoint and channel lists from a simulated machine
 * and matches endpoint paths to the driver's channels by vendor id and channel id. It also covers
 * writing the test executable's path as the icon of the driver's endpoints, and enumerating a
 * connected microphone. The fixture loads the built-in scenario with the driver registered, starts
 * without administrator rights and empties the driver's device list; each test adds the device it
 * needs. Teardown refreshes the process-wide helper against the empty list and releases the
 * microphone helper before the machine is reset.
 */
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXUSBAudioHelper.h"

#include "MixoraUsbIds.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "support/UsbAudioDriverTestSupport.h"

#include "WinLoader.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace mixora;

// The built-in scenario (the driver's twelve endpoints, one more render and
// one more capture device) with the driver's device list emptied.
class ZRMXUSBAudioHelperEndpointsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test here needs the simulated driver loaded.
        ASSERT_TRUE(test::MachineDriver().Loaded());
        sim::LoadDefaultScenario();
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        sim::SetAdministrator(false);
        driver().MXDRV_Reset();
    }
    void TearDown() override
    {
        sim::SetAdministrator(false);
        driver().MXDRV_Reset();
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        GetMicrophoneHelperForDevice();
        sim::ResetMachine();
    }
    static test::UsbAudioDriverControl& driver() { return test::MachineDriver(); }

    static std::string EndpointIdFor(const std::string& channelId)
    {
        // Render endpoints are searched before capture ones. The first endpoint whose interface
        // path contains the channel id wins, and an empty string means none matched.
        for (EDataFlow flow : {eRender, eCapture})
            for (const std::string& id : sim::EndpointIds(flow))
                if (sim::GetEndpoint(id)->interfacePath.find(channelId) != std::string::npos)
                    return id;
        return std::string();
    }
    static std::string ExecutablePath()
    {
        WCHAR buffer[260] = {};
        // A null module handle gives the running test executable's path, which is what the icon
        // writes are compared against.
        const DWORD length = GetModuleFileNameW(nullptr, buffer, 260);
        return std::string(buffer, buffer + length);
    }
};

TEST_F(ZRMXUSBAudioHelperEndpointsTest, TheTwelveEndpointsInChannelOrderWithTheirNodes)
{
    driver().Add(110);
    ZRMXUSBAudioHelper helper;
    // Before UpdateDevices there is no endpoint list, so the empty name, which stands for all
    // channels, answers false.
    EXPECT_FALSE(helper.IsVirtualDeviceInitialized(""));
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());

    const std::vector<ZRAVDeviceDescriptor> endpoints = helper.GetEndpointList();
    const std::vector<ZRMXVirtualChannelInfo> channels = helper.GetChannelList(false, false);
    ASSERT_EQ(12u, endpoints.size());
    // Render first (eight playback channels and the headphones), then the
    // three capture channels, each matched by its channel id.
    const std::vector<size_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11};
    for (size_t k = 0; k < endpoints.size(); ++k)
    {
        const ZRMXVirtualChannelInfo& channel = channels[order[k]];
        SCOPED_TRACE(channel.channelId);
        EXPECT_NE(std::string::npos, endpoints[k].deviceInterfacePath.find(channel.channelId));
        EXPECT_TRUE(ZRMXUSBAudioHelper::IsMakerDevicePath(endpoints[k].deviceInterfacePath));
        // Each endpoint's reserved field carries the mixer node id of its channel.
        EXPECT_EQ(channel.mixerNodeId, endpoints[k].reserved);
        EXPECT_EQ(k < 9 ? ZRAVDeviceDescriptor::kFlowRender : ZRAVDeviceDescriptor::kFlowCapture,
                  endpoints[k].flow);
    }
    EXPECT_TRUE(helper.IsVirtualDeviceInitialized(""));
    EXPECT_TRUE(helper.IsVirtualDeviceInitialized("Mixora Mic In"));
    EXPECT_TRUE(helper.IsVirtualDeviceInitialized("Mixora Stream"));

    // With true there are 8 render endpoints and no capture endpoints. With false, 3 capture
    // endpoints are returned.
    EXPECT_EQ(8u, helper.GetVirtualDeviceEndpoints(true, eRender).size());
    EXPECT_TRUE(helper.GetVirtualDeviceEndpoints(true, eCapture).empty());
    EXPECT_EQ(3u, helper.GetVirtualDeviceEndpoints(false, eCapture).size());
}

TEST_F(ZRMXUSBAudioHelperEndpointsTest, ElevenEndpointsAreNotInitialised)
{
    driver().Add(110);
    ZRMXUSBAudioHelper helper;
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    ASSERT_TRUE(sim::RemoveEndpoint(EndpointIdFor("pcm_in_01_v_00_sd2")));
    // The lists alone are rebuilt; the device stays open.
    const TUsbAudioHandle handle = helper.GetDeviceHandle();
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(true).GetResultCode());
    EXPECT_EQ(handle, helper.GetDeviceHandle());
    EXPECT_EQ(11u, helper.GetEndpointList().size());
    // The empty name needs every channel, so one missing endpoint makes it false. A channel still
    // present, such as the monitor, stays initialised.
    EXPECT_FALSE(helper.IsVirtualDeviceInitialized(""));
    EXPECT_FALSE(helper.IsVirtualDeviceInitialized("Mixora Stream"));
    EXPECT_TRUE(helper.IsVirtualDeviceInitialized("Mixora Monitor"));
}

TEST_F(ZRMXUSBAudioHelperEndpointsTest, EndpointsOfAnotherMakerDoNotCount)
{
    driver().Add(110);
    // The vendor id of the path is what marks the driver's endpoints.
    const std::string id = EndpointIdFor("pcm_out_01_v_08_sd6");
    ASSERT_FALSE(id.empty());
    sim::EndpointConfig config = *sim::GetEndpoint(id);
    char vid[16];
    // The scenario's paths carry the vendor id in lower case, so that is the form find locates.
    std::snprintf(vid, sizeof vid, "vid_%04x", static_cast<unsigned>(kMakerUsbVendorId));
    const size_t at = config.interfacePath.find(vid);
    ASSERT_NE(std::string::npos, at);
    config.interfacePath.replace(at, std::strlen(vid), "vid_1234");
    ASSERT_TRUE(sim::RemoveEndpoint(id));
    // The endpoint returns with only its vendor id changed. Its channel id still matches, but the
    // path no longer counts as the maker's.
    ASSERT_FALSE(sim::AddEndpoint(config).empty());
    ZRMXUSBAudioHelper helper;
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    EXPECT_EQ(11u, helper.GetEndpointList().size());
    EXPECT_FALSE(helper.IsVirtualDeviceInitialized("Mixora SFX"));
}

TEST(ZRMXUSBAudioHelperVirtualDeviceTest, PathsOfTheChannelLists)
{
    sim::ResetMachine();
    // This helper is built before the driver is registered, so its channel map stays empty.
    ZRMXUSBAudioHelper helper; // no driver: the map is empty
    sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
    ZRMXUSBAudioHelper withDriver;
    const ZRMXUSBAudioHelper* withMap = &withDriver;
    char vid[16];
    // The upper-case VID form is accepted as a maker path too, as the checks below show.
    std::snprintf(vid, sizeof vid, "VID_%04X", static_cast<unsigned>(kMakerUsbVendorId));
    const std::string maker = std::string("usb#") + vid + "&pid_006e#pcm_out_01_v_08_sd6";
    ASSERT_FALSE(withMap->GetChannelInfo("Mixora SFX").channelId.empty());
    EXPECT_TRUE(withMap->IsVirtualDevice(maker, false, false, ""));
    // The same maker path is refused when the third argument is true.
    EXPECT_FALSE(withMap->IsVirtualDevice(maker, false, true, ""));
    EXPECT_TRUE(withMap->IsVirtualDevice(maker, true, false, "Mixora SFX"));
    // The path's channel id belongs to the SFX channel, so naming the music channel fails.
    EXPECT_FALSE(withMap->IsVirtualDevice(maker, false, false, "Mixora Music"));
    EXPECT_FALSE(withMap->IsVirtualDevice("usb#vid_1234&pid_006e#pcm_out_01_v_08_sd6", false, false, ""));
    // The vendor is right, but no channel id from the map appears in the path.
    EXPECT_FALSE(withMap->IsVirtualDevice(std::string("usb#") + vid + "#other", false, false, ""));
    // Without the map every channel id is empty and any maker path matches.
    EXPECT_TRUE(helper.IsVirtualDevice(std::string("usb#") + vid + "#other", false, false, "Mixora Music"));
    sim::ResetMachine();
}

TEST_F(ZRMXUSBAudioHelperEndpointsTest, IconPathIsWrittenOnceAndNeedsAdministratorRights)
{
    driver().Add(110);
    ZRMXUSBAudioHelper helper;
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    const std::string executable = ExecutablePath();
    ASSERT_FALSE(executable.empty());

    // Without administrator rights the store refuses the write.
    const ZRAVResult refused = helper.SetIconForVirtualDevices();
    // The refused write fails the result and leaves every endpoint's icon unchanged.
    EXPECT_FALSE(refused.Succeeded());
    for (const ZRAVDeviceDescriptor& endpoint : helper.GetEndpointList())
        EXPECT_NE(executable, sim::GetEndpoint(endpoint.devicePath)->iconPath);

    sim::SetAdministrator(true);
    // The result is that of the last write: the store's success.
    const ZRAVResult written = helper.SetIconForVirtualDevices();
    EXPECT_TRUE(written.Succeeded());
    // At least one write happened, so the result is not OkNoDataChanged.
    EXPECT_NE(ZRAVResult::OkNoDataChanged, written.GetResultCode());
    for (const ZRAVDeviceDescriptor& endpoint : helper.GetEndpointList())
        EXPECT_EQ(executable, sim::GetEndpoint(endpoint.devicePath)->iconPath);
    // The other devices' endpoints keep their icons.
    for (EDataFlow flow : {eRender, eCapture})
        for (const std::string& id : sim::EndpointIds(flow))
        {
            if (!ZRMXUSBAudioHelper::IsMakerDevicePath(sim::GetEndpoint(id)->interfacePath))
            {
                EXPECT_NE(executable, sim::GetEndpoint(id)->iconPath);
            }
        }

    // Every endpoint has the path already: nothing is written.
    sim::SetAdministrator(false);
    // Rights are not needed here: with every path already in place, the call answers
    // OkNoDataChanged.
    EXPECT_EQ(ZRAVResult::OkNoDataChanged, helper.SetIconForVirtualDevices().GetResultCode());
}

TEST_F(ZRMXUSBAudioHelperEndpointsTest, IconPathIsLeftAloneUntilTheDevicesAreReady)
{
    driver().Add(110);
    ASSERT_TRUE(sim::RemoveEndpoint(EndpointIdFor("pcm_out_01_v_14_sd9")));
    ZRMXUSBAudioHelper helper;
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    sim::SetAdministrator(true);
    // With one render endpoint missing, nothing is written even for an administrator, and the
    // result is OkNoDataChanged.
    EXPECT_EQ(ZRAVResult::OkNoDataChanged, helper.SetIconForVirtualDevices().GetResultCode());
    for (const ZRAVDeviceDescriptor& endpoint : helper.GetEndpointList())
        EXPECT_NE(ExecutablePath(), sim::GetEndpoint(endpoint.devicePath)->iconPath);
}

TEST_F(ZRMXUSBAudioHelperEndpointsTest, EnumerateMicrophonesGivesTheConnectedMicrophone)
{
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    // The singleton outlives single tests. If it was created before the driver was registered, its
    // map is empty and the test cannot match a microphone.
    if (usb.GetChannelInfo("Mixora Mic In").channelId.empty())
        GTEST_SKIP() << "the process-wide helper was made without the driver";
    // The second argument is the firmware version, read back below as 0x0123.
    driver().Add(114, 0x0123);
    ASSERT_EQ(ZRAVResult::Ok, usb.UpdateDevices(false).GetResultCode());
    const auto microphones = ZRMXMicrophoneHelper<ZRMXMicrophoneTesselPro>::EnumerateMicrophones();
    ASSERT_EQ(1u, microphones.size());
    const ZRMX_Settings::ZRMXInputSelector& selector = microphones[0];
    EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, selector.GetType());
    EXPECT_EQ(usb.GetProductName(), selector.GetName());
    EXPECT_FALSE(selector.GetName().empty());
    EXPECT_EQ(114u, selector.GetProductId());
    // Both ids are the capture channel's id from the driver's channel list.
    EXPECT_EQ("pcm_in_01_c_00_sd1", selector.GetHardwareId());
    EXPECT_EQ("pcm_in_01_c_00_sd1", selector.GetInputID());
    EXPECT_EQ(0, selector.GetMixerNodeId());
    EXPECT_EQ(0x0123, selector.GetFWVersion());

    // A microphone in firmware-update mode, or none, gives nothing.
    driver().MXDRV_Reset();
    driver().Add(113);
    ASSERT_EQ(ZRAVResult::Ok, usb.UpdateDevices(false).GetResultCode());
    EXPECT_TRUE(ZRMXMicrophoneHelper<ZRMXMicrophoneTessel>::EnumerateMicrophones().empty());
    driver().MXDRV_Reset();
    ASSERT_EQ(ZRAVResult::Ok, usb.UpdateDevices(false).GetResultCode());
    // With no device, the list is empty as well.
    EXPECT_TRUE(ZRMXMicrophoneHelper<ZRMXMicrophoneTesselPro>::EnumerateMicrophones().empty());
}

} // namespace
