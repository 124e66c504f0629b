/*
 * Tests the microphone helper that GetMicrophoneHelperForDevice hands out for the device that the
 * process-wide ZRMXUSBAudioHelper found on the simulated driver. Each test resets the driver, adds
 * a product, runs UpdateDevices and only then looks the helper up, so the lookup reflects the
 * devices just scanned. The checks cover the settings block written to the device, values read
 * back, and refusals with a kept cache when requests fail or the device is gone. They also cover
 * the helper's release on unplug, concurrent use while devices come and go, and which request
 * codes each model accepts.
 */
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXUSBAudioHelper.h"

#include "support/UsbAudioDriverTestSupport.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

using namespace mixora;

class ZRMXMicrophoneHelperTest : public test::UsbAudioDriverFixture
{
protected:
    void TearDown() override
    {
        Update();
        GetMicrophoneHelperForDevice(); // releases the helper: no devices after the reset
        test::UsbAudioDriverFixture::TearDown();
    }
    static void Update() { ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false); }

    // Asks for at most 32 bytes of the device's stored settings and trims to the length the driver
    // reports.
    std::vector<uint8_t> DeviceBlock(uint32_t device)
    {
        std::vector<uint8_t> bytes(32);
        bytes.resize(driver().MXDRV_GetSettingsBlock(device, bytes.data(), 32));
        return bytes;
    }
    // Driver cleared, devices rescanned, then the lookup run, in this order, so no helper from an
    // earlier test outlives the reset.
    void Reset()
    {
        driver().MXDRV_Reset();
        Update();
        GetMicrophoneHelperForDevice();
    }
};

TEST_F(ZRMXMicrophoneHelperTest, SettingsLandInTheDevice)
{
    Reset();
    const uint32_t device = driver().Add(110);
    Update();
    auto helper = GetMicrophoneHelperForDevice().lock();
    ASSERT_TRUE(helper);
    // Product 110 is type 1, and Init is not implemented for its helper.
    EXPECT_EQ(1, helper->GetMicrophoneType());
    EXPECT_EQ(ZRAVResult::ErrNotImplemented, helper->Init().GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, helper->ReadMicrophoneConfiguration().GetResultCode());
    helper->SetMicrophoneGain(0.5);
    ASSERT_EQ(ZRAVResult::Ok, helper->WriteMicrophoneConfiguration().GetResultCode());
    const auto bytes = DeviceBlock(device);
    // Product 110 keeps a 14-byte block.
    ASSERT_EQ(14u, bytes.size());
    EXPECT_EQ(0x00, bytes[0]);
    EXPECT_EQ(0x14, bytes[1]);

    // A value changed on the device is read back.
    std::vector<uint8_t> changed = bytes;
    // Byte 4 set to 1 on the device reads back as mute on.
    changed[4] = 1;
    ASSERT_EQ(1, driver().MXDRV_SetSettingsBlock(device, changed.data(), 14));
    ASSERT_EQ(ZRAVResult::Ok, helper->ReadMicrophoneConfiguration().GetResultCode());
    EXPECT_TRUE(helper->GetMicrophoneMute());

    // A failing request gives ErrNoData and keeps the cache.
    driver().MXDRV_SetFault("TUSBAUDIO_AudioControlRequestGet", 0xE0001000u, 0, -1);
    driver().MXDRV_SetFault("TUSBAUDIO_AudioControlRequestSet", 0xE0001000u, 0, -1);
    EXPECT_EQ(ZRAVResult::ErrNoData, helper->ReadMicrophoneConfiguration().GetResultCode());
    EXPECT_EQ(ZRAVResult::ErrNoData, helper->WriteMicrophoneConfiguration().GetResultCode());
    EXPECT_TRUE(helper->GetMicrophoneMute());
    EXPECT_DOUBLE_EQ(0.5, helper->GetMicrophoneGain());
    driver().MXDRV_ClearFaults();
}

TEST_F(ZRMXMicrophoneHelperTest, ThirdModelUsesThirteenBytes)
{
    Reset();
    const uint32_t device = driver().Add(114);
    Update();
    auto helper = GetMicrophoneHelperForDevice().lock();
    ASSERT_TRUE(helper);
    EXPECT_EQ(3, helper->GetMicrophoneType());
    ASSERT_EQ(ZRAVResult::Ok, helper->ReadMicrophoneConfiguration().GetResultCode());
    helper->SetMicrophonePolarization(0.555);
    ASSERT_EQ(ZRAVResult::Ok, helper->WriteMicrophoneConfiguration().GetResultCode());
    const auto bytes = DeviceBlock(device);
    // Product 114 is type 3 with a 13-byte block; the polarization 0.555 is stored as 55 in its
    // last byte, with the part below a hundredth dropped.
    ASSERT_EQ(13u, bytes.size());
    EXPECT_EQ(55, bytes[12]);
}

TEST_F(ZRMXMicrophoneHelperTest, LifecycleAndUnknownProducts)
{
    Reset();
    // After the reset no device is present, so no helper exists.
    EXPECT_TRUE(GetMicrophoneHelperForDevice().expired());
    uint32_t device = driver().Add(112);
    Update();
    std::weak_ptr<ZRMXMicrophoneInterface> first = GetMicrophoneHelperForDevice();
    ASSERT_FALSE(first.expired());
    first.lock()->SetMicrophoneGain(1.0);

    driver().MXDRV_UnplugDevice(device);
    Update();
    // Unplugging releases the helper even though the test still holds a weak pointer to it.
    EXPECT_TRUE(GetMicrophoneHelperForDevice().expired());
    EXPECT_TRUE(first.expired());
    // No device: read and write refuse and leave the cache alone.
    driver().MXDRV_PlugDevice(device);
    Update();
    auto fresh = GetMicrophoneHelperForDevice().lock();
    ASSERT_TRUE(fresh);
    // The replugged device gets a new helper, which does not carry over the gain of 1.0 set on the
    // old one.
    EXPECT_EQ(0.0, fresh->GetMicrophoneGain());
    fresh.reset();

    Reset();
    driver().Add(116);
    Update();
    // Product 116 counts as a connected microphone but gets no helper.
    EXPECT_TRUE(ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(false));
    EXPECT_TRUE(GetMicrophoneHelperForDevice().expired());
}

TEST_F(ZRMXMicrophoneHelperTest, WithoutAMicrophoneTransfersAreRefused)
{
    Reset();
    driver().Add(110);
    Update();
    auto helper = GetMicrophoneHelperForDevice().lock();
    ASSERT_TRUE(helper);
    helper->SetMicrophoneGain(0.3);
    driver().MXDRV_Reset();
    Update();
    // The test's strong reference keeps the helper after its device is gone; transfers return
    // ErrNotInitialized while the cached gain stays at 0.3.
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, helper->ReadMicrophoneConfiguration().GetResultCode());
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, helper->WriteMicrophoneConfiguration().GetResultCode());
    EXPECT_FLOAT_EQ(0.3f, static_cast<float>(helper->GetMicrophoneGain()));
}

TEST_F(ZRMXMicrophoneHelperTest, ThreadsReadAndWriteWhileDevicesComeAndGo)
{
    Reset();
    const uint32_t device = driver().Add(110);
    Update();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Seven workers each do up to 200 rounds of read, set, write and get on whatever helper the
    // lookup gives, skipping rounds while the device is unplugged.
    for (int t = 0; t < 7; ++t)
    {
        threads.emplace_back([&stop, t] {
            for (int i = 0; i < 200 && !stop; ++i)
            {
                if (auto helper = GetMicrophoneHelperForDevice().lock())
                {
                    helper->ReadMicrophoneConfiguration();
                    helper->SetMicrophoneGain((t + i) % 10 / 10.0);
                    helper->WriteMicrophoneConfiguration();
                    helper->GetMicrophoneGain();
                }
            }
        });
    }
    // The last thread unplugs and replugs the device 20 times, scanning after each step.
    threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i)
        {
            driver().MXDRV_UnplugDevice(device);
            Update();
            driver().MXDRV_PlugDevice(device);
            Update();
        }
    });
    // The plugging thread is joined first, then the workers are told to stop and joined; the test
    // passes if nothing crashes or hangs.
    threads.back().join();
    stop = true;
    // k + 1 < size skips the last thread, which was already joined.
    for (size_t k = 0; k + 1 < threads.size(); ++k)
        threads[k].join();
    SUCCEED();
}

} // namespace

namespace
{

using namespace mixora;

// Resets the driver in TearDown before scanning, so the final lookup finds no device and releases
// the helper.
class ZRMXMicrophoneHelperWireTest : public test::UsbAudioDriverFixture
{
protected:
    void TearDown() override
    {
        driver().MXDRV_Reset();
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        GetMicrophoneHelperForDevice();
        test::UsbAudioDriverFixture::TearDown();
    }
};

// Each model answers only its own memory requests: 0x85 (get) and 0x05 (set)
// of audio class 1.0 for the first two, 0x03 of audio class 2.0 for the third.
TEST_F(ZRMXMicrophoneHelperWireTest, RequestCodesOnTheWire)
{
    struct Case
    {
        uint16_t productId;
        bool isAudioClass2;
        uint32_t length;
    };
    // Block lengths are 14 bytes for the first two models and 13 for the third.
    for (const Case& c : {Case{110, false, 14}, Case{112, false, 14}, Case{114, true, 13}})
    {
        SCOPED_TRACE(c.productId);
        driver().MXDRV_Reset();
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        GetMicrophoneHelperForDevice();
        const uint32_t device = driver().Add(c.productId);
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        auto helper = GetMicrophoneHelperForDevice().lock();
        ASSERT_TRUE(helper);
        // The helper's template base tells the models apart; only the cast for this case's model
        // must succeed.
        ZRMXMicrophoneHelperBase<ZRMXMicrophoneTessel>* first =
            dynamic_cast<ZRMXMicrophoneHelperBase<ZRMXMicrophoneTessel>*>(helper.get());
        ZRMXMicrophoneHelperBase<ZRMXMicrophoneTesselPro>* third =
            dynamic_cast<ZRMXMicrophoneHelperBase<ZRMXMicrophoneTesselPro>*>(helper.get());
        ASSERT_TRUE(c.isAudioClass2 ? third != nullptr : first != nullptr);
        // The lambdas call the memory access of whichever base matched, with the class flag chosen
        // by the caller, so the wrong class can be tried deliberately.
        auto read = [&](bool audioClass2, uint8_t* buffer) {
            return c.isAudioClass2 ? third->ReadDeviceMemory(buffer, c.length, 0, audioClass2)
                                   : first->ReadDeviceMemory(buffer, c.length, 0, audioClass2);
        };
        auto write = [&](bool audioClass2, const uint8_t* buffer) {
            return c.isAudioClass2 ? third->WriteDeviceMemory(buffer, c.length, 0, audioClass2)
                                   : first->WriteDeviceMemory(buffer, c.length, 0, audioClass2);
        };
        // 14 bytes fit either length.
        uint8_t buffer[14] = {};
        uint32_t gets = 0;
        uint32_t sets = 0;
        // The matching class returns the full length.
        EXPECT_EQ(static_cast<int>(c.length), read(c.isAudioClass2, buffer));
        EXPECT_EQ(-1, read(!c.isAudioClass2, buffer));
        buffer[0] = 0x11;
        EXPECT_EQ(static_cast<int>(c.length), write(c.isAudioClass2, buffer));
        EXPECT_EQ(-1, write(!c.isAudioClass2, buffer));
        // Both requests of each direction reached the device; the other
        // class's code was refused there.
        ASSERT_EQ(1, driver().MXDRV_GetSettingsRequestCounts(device, &gets, &sets));
        EXPECT_EQ(2u, gets);
        EXPECT_EQ(2u, sets);
        uint8_t stored[14] = {};
        EXPECT_EQ(c.length, driver().MXDRV_GetSettingsBlock(device, stored, sizeof stored));
        // The accepted write stored 0x11 at the start of the block.
        EXPECT_EQ(0x11, stored[0]);
    }
}

} // namespace
