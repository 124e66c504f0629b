#include "ZRMXUSBAudioHelper.h"

#include "support/FirmwareTestSupport.h"
#include "support/UsbAudioDriverTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace mixora;

class ZRMXUSBAudioHelperTest : public test::UsbAudioDriverFixture
{
};

// With no device the update still succeeds. With one device the helper opens it. With two it opens
// neither, but it still reports a normal-mode microphone.
TEST_F(ZRMXUSBAudioHelperTest, NoDeviceOneDeviceTwoDevices)
{
    ZRMXUSBAudioHelper helper;
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    EXPECT_FALSE(helper.IsMicrophoneConnected(false));
    EXPECT_FALSE(helper.IsMicrophoneConnected(true));
    // Seeded with 7 so the test shows that a failing GetCurrentSampleRate resets its output to 0.
    uint32_t rate = 7;
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, helper.GetCurrentSampleRate(rate).GetResultCode());
    EXPECT_EQ(0u, rate);

    // With this device added, IsMicrophoneConnected(false) turns true and the update-mode query
    // stays false, so 114 is taken as a normal-mode device.
    driver().Add(114, 0x0123);
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    EXPECT_NE(0u, helper.GetDeviceHandle());
    const ZRMXUSBAudioDeviceInfo info = helper.GetDeviceInfo();
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(114, info.productId);
    EXPECT_EQ(0x0123, info.revision);
    // The one device opened is list entry 0.
    EXPECT_EQ(0, info.index);
    EXPECT_TRUE(helper.IsMicrophoneConnected(false));
    EXPECT_FALSE(helper.IsMicrophoneConnected(true));
    EXPECT_FALSE(helper.GetProductName().empty());

    // Opening again while open is refused and changes nothing.
    const TUsbAudioHandle handle = helper.GetDeviceHandle();
    EXPECT_EQ(ZRAVResult::ErrInvalidOperation, helper.OpenDevice(0).GetResultCode());
    EXPECT_EQ(handle, helper.GetDeviceHandle());

    // This device is added with the default revision 0x0102 and counted. Once two devices are
    // counted the helper leaves both closed, so the handle is 0 and rate queries give
    // ErrNotInitialized again.
    driver().Add(110);
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    EXPECT_EQ(2u, helper.GetCountedDevices());
    EXPECT_EQ(0u, helper.GetDeviceHandle());
    EXPECT_TRUE(helper.IsMicrophoneConnected(false));
    EXPECT_FALSE(helper.IsMicrophoneConnected(true));
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, helper.GetCurrentSampleRate(rate).GetResultCode());
    // The product name outlives the closed device.
    EXPECT_FALSE(helper.GetProductName().empty());
}

// A device added with counted = false is left out of GetCountedDevices, so 113 is the device
// opened. Only the update-mode query then reports a microphone.
TEST_F(ZRMXUSBAudioHelperTest, FirmwareModeAndUncountedDevices)
{
    ZRMXUSBAudioHelper helper;
    driver().Add(113);
    driver().Add(110, 0x0102, false);
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    EXPECT_EQ(1u, helper.GetCountedDevices());
    EXPECT_EQ(113, helper.GetDeviceInfo().productId);
    EXPECT_TRUE(helper.IsMicrophoneConnected(true));
    EXPECT_FALSE(helper.IsMicrophoneConnected(false));

    // A second counted device index does not exist: Ok with nothing open.
    helper.CloseDevice();
    // An index past the counted devices returns Ok but leaves the handle at 0 and the device info
    // invalid.
    EXPECT_EQ(ZRAVResult::Ok, helper.OpenDevice(1).GetResultCode());
    EXPECT_EQ(0u, helper.GetDeviceHandle());
    helper.CloseDevice(); // "No open device", nothing changes
    EXPECT_FALSE(helper.GetDeviceInfo().valid);
}

// While an upgrade runs, UpdateDevices(false) is refused with ErrInvalidState and only marked
// pending, and the device stays open. UpdateDevices(true) still returns Ok.
TEST_F(ZRMXUSBAudioHelperTest, UpdateDuringUpgradeIsDelayed)
{
    ZRMXUSBAudioHelper helper;
    driver().Add(110);
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    // A download that does not move on by itself.
    const MXDRV_DfuBehaviour stalled{0, TUSBAUDIO_DFU_SUCCEEDED, 0, 1};
    driver().MXDRV_SetDfuBehaviour(&stalled);
    const test::TemporaryFolder folder;
    // Writes a 64-byte DFU file with version 0x123 into a scratch folder that is removed at the
    // end of the scope.
    const std::string firmware = folder.Write("update.dfu", test::FirmwareFile(64, 0x123));
    helper.SetFirmwareFile(firmware);
    ASSERT_EQ(ZRAVResult::Ok, helper.StartFimrwareUpgrade().GetResultCode());
    EXPECT_TRUE(helper.IsUpgradeRunning());
    // During the upgrade no microphone is reported in either mode.
    EXPECT_FALSE(helper.IsMicrophoneConnected(false));
    EXPECT_FALSE(helper.IsMicrophoneConnected(true));
    EXPECT_EQ(ZRAVResult::ErrInvalidState, helper.UpdateDevices(false).GetResultCode());
    EXPECT_TRUE(helper.IsUpdatePending());
    EXPECT_NE(0u, helper.GetDeviceHandle());
    EXPECT_EQ(ZRAVResult::Ok, helper.UpdateDevices(true).GetResultCode());
    // Closing the device stops the upgrade first.
    helper.CloseDevice();
    EXPECT_FALSE(helper.IsUpgradeRunning());
    EXPECT_FALSE(helper.IsUpdatePending());
    EXPECT_EQ(0, driver().MXDRV_GetDfuState(nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, driver().MXDRV_GetFirmwareImage(nullptr, 0));
    // Clears the stalled behaviour set above.
    driver().MXDRV_SetDfuBehaviour(nullptr);
}

// The channel map needs no device. GetChannelInfo maps a channel name to its number and id, and an
// unknown name yields the default-constructed value.
TEST_F(ZRMXUSBAudioHelperTest, ChannelMap)
{
    ZRMXUSBAudioHelper helper;
    EXPECT_EQ((ZRMXVirtualChannelInfo{-1, "pcm_in_01_v_02_sd3"}), helper.GetChannelInfo("Mixora Monitor"));
    EXPECT_EQ((ZRMXVirtualChannelInfo{8, "pcm_in_01_c_00_sd1"}), helper.GetChannelInfo("Mixora Mic In"));
    EXPECT_EQ(ZRMXVirtualChannelInfo{}, helper.GetChannelInfo("Nothing"));
    // The first flag set picks the 8 playback entries out of the 12 listed. With the second flag
    // set, either direction gives 4.
    EXPECT_EQ(12u, helper.GetChannelList(false, false).size());
    const auto playback = helper.GetChannelList(true, false);
    ASSERT_EQ(8u, playback.size());
    EXPECT_EQ("pcm_out_01_v_14_sd9", playback[7].channelId);
    EXPECT_EQ(4u, helper.GetChannelList(false, true).size());
    EXPECT_EQ(4u, helper.GetChannelList(true, true).size());
    EXPECT_EQ("pcm_out_01_v_06_sd5", helper.GetChannelList(true, true)[3].channelId);
}

// Vendor and product markers match regardless of letter case. A path without the vid_ prefix is
// rejected, and so is one with the vendor value only in the product position.
TEST(ZRMXUSBAudioHelperPathTest, MakerDevicePath)
{
    EXPECT_TRUE(ZRMXUSBAudioHelper::IsMakerDevicePath("usb#VID_FFF1&PID_006E#pcm_out_01_v_08_sd6"));
    EXPECT_TRUE(ZRMXUSBAudioHelper::IsMakerDevicePath("usb#vid_fff1&pid_006e"));
    EXPECT_FALSE(ZRMXUSBAudioHelper::IsMakerDevicePath("usb#fff1&pid_006e"));
    EXPECT_FALSE(ZRMXUSBAudioHelper::IsMakerDevicePath("usb#vid_1234&pid_fff1"));
}

TEST_F(ZRMXUSBAudioHelperTest, SampleRates)
{
    ZRMXUSBAudioHelper helper;
    std::vector<uint32_t> rates{1};
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, helper.GetSupportedSampleRates(rates).GetResultCode());
    EXPECT_TRUE(rates.empty());
    const uint32_t device = driver().Add(110);
    const uint32_t listed[] = {44100, 48000};
    driver().MXDRV_SetSampleRates(device, listed, 2, 48000);
    ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, helper.GetSupportedSampleRates(rates).GetResultCode());
    EXPECT_EQ((std::vector<uint32_t>{44100, 48000}), rates);
    EXPECT_EQ(ZRAVResult::Ok, helper.SetSampleRate(44100).GetResultCode());
    uint32_t rate = 0;
    EXPECT_EQ(ZRAVResult::Ok, helper.GetCurrentSampleRate(rate).GetResultCode());
    EXPECT_EQ(44100u, rate);
    EXPECT_EQ(ZRAVResult::ErrNoData, helper.SetSampleRate(12345).GetResultCode());
}

// With the 5.4 build bound, the helper still opens the device. It refuses every sample-rate call
// with ErrNotSupported, clears the outputs, and never reaches TUSBAUDIO_SetSampleRate in the
// driver.
TEST_F(ZRMXUSBAudioHelperTest, SampleRatesNeedApiFivePointFive)
{
    // The 5.4 build has its own device list.
    static test::UsbAudioDriverControl* older = new test::UsbAudioDriverControl(MIXORA_USB_AUDIO_DRIVER_54);
    ASSERT_TRUE(older->Loaded());
    // The 5.4 build keeps its own device list, which the fixture does not reset, so it is reset
    // here before use and again at the end.
    older->MXDRV_Reset();
    // This registration takes the place of the fixture's, as the version checks below confirm, so
    // the helper binds to the 5.4 build.
    sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER_54);
    older->Add(110);
    {
        // The inner scope destroys the helper before the final reset of the 5.4 build.
        ZRMXUSBAudioHelper helper;
        ASSERT_TRUE(helper.Api().IsApiVersionAtLeast(5, 4));
        ASSERT_FALSE(helper.Api().IsApiVersionAtLeast(5, 5));
        ASSERT_EQ(ZRAVResult::Ok, helper.UpdateDevices(false).GetResultCode());
        ASSERT_NE(0u, helper.GetDeviceHandle());
        std::vector<uint32_t> rates{1};
        EXPECT_EQ(ZRAVResult::ErrNotSupported, helper.GetSupportedSampleRates(rates).GetResultCode());
        EXPECT_TRUE(rates.empty());
        uint32_t rate = 7;
        EXPECT_EQ(ZRAVResult::ErrNotSupported, helper.GetCurrentSampleRate(rate).GetResultCode());
        EXPECT_EQ(0u, rate);
        EXPECT_EQ(ZRAVResult::ErrNotSupported, helper.SetSampleRate(44100).GetResultCode());
        EXPECT_EQ(0u, older->MXDRV_GetCallCount("TUSBAUDIO_SetSampleRate"));
        helper.CloseDevice();
    }
    older->MXDRV_Reset();
}

// This test has no fixture, so after ResetMachine no driver is registered. UpdateDevices gives
// ErrNotFound, no microphone is reported, and even the channel map returns the default value.
TEST(ZRMXUSBAudioHelperUnboundTest, WithoutTheDriverNothingIsConnected)
{
    sim::ResetMachine();
    ZRMXUSBAudioHelper helper;
    EXPECT_EQ(ZRAVResult::ErrNotFound, helper.UpdateDevices(false).GetResultCode());
    EXPECT_FALSE(helper.IsMicrophoneConnected(false));
    EXPECT_FALSE(helper.IsMicrophoneConnected(true));
    EXPECT_EQ(ZRMXVirtualChannelInfo{}, helper.GetChannelInfo("Mixora Mic In"));
}

} // namespace
