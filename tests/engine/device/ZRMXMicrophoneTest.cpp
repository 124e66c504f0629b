/*
 * Drives the microphone unit against a simulated USB audio driver. It checks that property reads
 * and writes reach the device's settings block, that a write is skipped when the device already
 * holds the value, and how meters, read-only keys and saved settings behave. The fixture adds a
 * device to the driver, refreshes the process-wide USB helper and creates a unit. The driver's Get
 * and Set request counts show how many block transfers each call made. Teardown destroys the unit
 * before the driver's list is emptied, then releases the cached microphone helper.
 */
#include "ZRMXMicrophone.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXUSBAudioHelper.h"

#include "KVObserverDelegate.h"
#include "MixoraUsbIds.h"
#include "ZRMXConstants.h"
#include "ZRMXMicrophoneSettings.h"

#include "support/UsbAudioDriverTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace mixora;

class ZRMXMicrophoneTest : public test::UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        test::UsbAudioDriverFixture::SetUp();
        // Syncs the process-wide helper with the driver's device list before any test adds a
        // device.
        Update();
        GetMicrophoneHelperForDevice(); // drops a helper left from before
    }
    void TearDown() override
    {
        // The unit goes first, while its device still exists in the driver. A running unit
        // switches metering off as it is destroyed.
        mMicrophone.reset();
        driver().MXDRV_Reset();
        Update();
        GetMicrophoneHelperForDevice(); // releases the helper: no devices now
        test::UsbAudioDriverFixture::TearDown();
    }
    static void Update() { ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false); }

    // A connected microphone of the model and a unit for it.
    uint32_t Connect(uint16_t productId = 110)
    {
        // Devices are refreshed before the unit is made, so the process-wide helper already lists
        // the new device when the unit is constructed.
        const uint32_t device = driver().Add(productId);
        Update();
        mMicrophone = std::make_shared<ZRMXMicrophone>("Tessel", ZRMXMicrophoneTypeNone);
        return device;
    }
    std::vector<uint8_t> Block(uint32_t device)
    {
        std::vector<uint8_t> bytes(32);
        // The driver returns how many bytes it copied. The vector shrinks to that count, which is
        // 14 for the default product.
        bytes.resize(driver().MXDRV_GetSettingsBlock(device, bytes.data(), 32));
        return bytes;
    }
    void SetBlock(uint32_t device, std::vector<uint8_t> bytes)
    {
        // Replaces the whole block on the simulated device, as if it had changed on the hardware.
        // The driver answers 1 on success.
        ASSERT_EQ(1, driver().MXDRV_SetSettingsBlock(device, bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    uint32_t Sets(uint32_t device)
    {
        uint32_t gets = 0, sets = 0;
        // One call fills both counters. This helper keeps the Set count, and Gets keeps the other.
        driver().MXDRV_GetSettingsRequestCounts(device, &gets, &sets);
        return sets;
    }
    uint32_t Gets(uint32_t device)
    {
        uint32_t gets = 0, sets = 0;
        driver().MXDRV_GetSettingsRequestCounts(device, &gets, &sets);
        return gets;
    }
    static int16_t Raw16(const std::vector<uint8_t>& b, size_t at)
    {
        // Reads the little-endian signed word at bytes at and at + 1. Gain, output volume and
        // direct monitor are stored this way.
        return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
    }

    std::shared_ptr<ZRMXMicrophone> mMicrophone;
};

// Counts the notifications of one key for one object.
class KeyCounter
{
public:
    KeyCounter(const std::shared_ptr<ZRAVObject>& object, std::string key) : mObject(object), mKey(std::move(key))
    {
        mDelegate.SetCallback(
            [this](void*, const std::string& id, ZRAVPropertyKVPair, KVCProperty*)
            {
                // Counts only notifications for the watched object's id. The id is taken before
                // AddObserver, so no notification arrives while it is still empty.
                if (id == mObjectId)
                    ++count;
            },
            nullptr);
        mObjectId = object->GetObjectID();
        object->AddObserver(KVOItem::FromRaw(&mDelegate), mKey);
    }
    // The object is held by shared_ptr, so it is still alive when the observer is removed here.
    ~KeyCounter() { mObject->RemoveObserver(KVOItem::FromRaw(&mDelegate), mKey); }
    int count = 0;

private:
    std::shared_ptr<ZRAVObject> mObject;
    std::string mKey;
    std::string mObjectId;
    KVObserverDelegate mDelegate;
};

TEST_F(ZRMXMicrophoneTest, GainWritesCompareWithAFreshReadOfTheDevice)
{
    const uint32_t device = Connect();
    std::vector<uint8_t> block(14, 0);
    block[1] = 0x14; // raw gain 5120: 0.5
    SetBlock(device, block);
    KeyCounter gainChanges(mMicrophone, kZRMXKeyMicrophoneGain);
    // The Set counts below are measured from this baseline, not from zero.
    const uint32_t before = Sets(device);

    // Equal to what the device holds: no Set request, no notification.
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneGain, 0.5);
    EXPECT_EQ(before, Sets(device));
    EXPECT_EQ(0, gainChanges.count);

    // Forced: one Set of the whole block.
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneGain, 0.5, true);
    EXPECT_EQ(before + 1, Sets(device));
    EXPECT_EQ(1, gainChanges.count);

    // A new value lands in the device and is notified once.
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneGain, 0.3);
    EXPECT_EQ(before + 2, Sets(device));
    EXPECT_EQ(2, gainChanges.count);
    // 0.3 × 10240 = 3072 in bytes 0 and 1 on the device.
    EXPECT_EQ(3072, Raw16(Block(device), 0));
    EXPECT_FLOAT_EQ(0.3f, static_cast<float>(mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneGain)));

    // 0.3 reads back as 0.30000001 in single precision, so it is written again.
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneGain, 0.3);
    EXPECT_EQ(before + 3, Sets(device));

    // Values outside the ratio range reach the device clamped.
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneGain, std::nan(""));
    const double afterNan = mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneGain);
    // NaN only has to land inside the range; the test does not fix which end it reaches.
    EXPECT_TRUE(afterNan >= 0.0 && afterNan <= 1.0) << afterNan;
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneGain, 1e300);
    // 1e300 clamps to 1.0, which is raw 10240.
    EXPECT_DOUBLE_EQ(1.0, mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneGain));

    // A value changed on the device is what the next read reports.
    block = Block(device);
    block[4] = 1;
    SetBlock(device, block);
    // Mute comes from byte 4 of a fresh block, so the change made behind the unit's back shows at
    // once.
    EXPECT_TRUE(mMicrophone->GetBoolProperty(kZRMXKeyMicrophoneMute));
}

TEST_F(ZRMXMicrophoneTest, EveryReadWriteKeyReachesItsBlockField)
{
    const uint32_t device = Connect();
    const uint32_t before = Sets(device);
    mMicrophone->SetBoolProperty(kZRMXKeyMicrophoneMute, true);
    mMicrophone->SetBoolProperty(kZRMXKeyMicrophoneClipGuard, true);
    mMicrophone->SetBoolProperty(kZRMXKeyMicrophoneLowCut, true);
    // Output mute is forwarded and written like the other settings.
    mMicrophone->SetBoolProperty(kZRMXKeyMicrophoneOutputMute, true);
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneDirectMonitorVolume, 0.25);
    mMicrophone->SetIntProperty(kZRMXKeyMicrophoneVolumeSelect, ZRMXMicrophoneInterface::kVolumeSelectTypeVolume);
    mMicrophone->SetMicrophoneAllLEDOff(true);
    // Each of the seven setters, including SetMicrophoneAllLEDOff, issued exactly one Set.
    EXPECT_EQ(before + 7, Sets(device));

    const std::vector<uint8_t> block = Block(device);
    ASSERT_EQ(14u, block.size());
    EXPECT_EQ(1, block[4]);
    EXPECT_EQ(1, block[5]);
    EXPECT_EQ(1, block[6]);
    EXPECT_EQ(1, block[9]);
    // 0.25 stores (1 - 0.25) × 25600 = 19200.
    EXPECT_EQ(19200, Raw16(block, 10));
    // kVolumeSelectTypeVolume lands in byte 12 as 2 on this model, and the int property reads it
    // back the same way.
    EXPECT_EQ(2, block[12]);
    EXPECT_EQ(1, block[13]);

    EXPECT_TRUE(mMicrophone->GetBoolProperty(kZRMXKeyMicrophoneOutputMute));
    EXPECT_DOUBLE_EQ(0.25, mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneDirectMonitorVolume));
    EXPECT_EQ(2, mMicrophone->GetIntProperty(kZRMXKeyMicrophoneVolumeSelect));
    EXPECT_TRUE(mMicrophone->GetMicrophoneAllLEDOff());
}

// The values that can change on the device come from one read of its block,
// each as its property answers it; the first models have no polarization,
// the third model keeps it in byte 12.
TEST_F(ZRMXMicrophoneTest, TheHardwareValuesComeFromOneReadOfTheBlockAsThePropertiesAnswerThem)
{
    for (const uint16_t productId : {kProductIdModel1, kProductIdModel3})
    {
        const uint32_t device = Connect(productId);
        std::vector<uint8_t> block = Block(device);
        block[0] = 0x00;
        block[1] = 0x0C; // gain 0.3
        block[4] = 1;    // mute
        block[6] = 1;    // low cut
        block[7] = 0x00;
        block[8] = 0xF4; // output volume -3072
        block[10] = 0x00;
        block[11] = 0x19; // direct monitor 0.75
        block[12] = 40;   // the third model's polarization 0.4
        SetBlock(device, block);

        // From here, GetMicrophoneHardwareValues costs one Get for all seven fields. The seven
        // single-property reads after it cost one Get each.
        const uint32_t before = Gets(device);
        const ZRMXMicrophoneHardwareValues values = mMicrophone->GetMicrophoneHardwareValues();
        EXPECT_EQ(before + 1, Gets(device)) << productId;
        EXPECT_EQ(mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneGain), values.gain) << productId;
        EXPECT_EQ(mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneOutputVolume), values.outputVolume) << productId;
        EXPECT_EQ(mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneDirectMonitorVolume), values.directMonitorVolume)
            << productId;
        EXPECT_EQ(mMicrophone->GetDoubleProperty(kZRMXKeyMicrophonePolarization), values.polarization) << productId;
        EXPECT_EQ(mMicrophone->GetBoolProperty(kZRMXKeyMicrophoneLowCut), values.lowCut) << productId;
        EXPECT_EQ(mMicrophone->GetBoolProperty(kZRMXKeyMicrophoneClipGuard), values.clipGuard) << productId;
        EXPECT_EQ(mMicrophone->GetBoolProperty(kZRMXKeyMicrophoneMute), values.mute) << productId;
        // 1 Get for the struct plus 7 for the property reads gives 8.
        EXPECT_EQ(before + 8, Gets(device)) << productId;
        EXPECT_FLOAT_EQ(0.3f, static_cast<float>(values.gain)) << productId;
        // 0x1900 is 6400, which reads as 1 - 6400 / 25600 = 0.75 on both models.
        EXPECT_DOUBLE_EQ(0.75, values.directMonitorVolume) << productId;
        // On model 1, byte 12 is volume select, so the 40 written there gives a polarization of 0.
        // Model 3 reads 40 as 0.4.
        EXPECT_FLOAT_EQ(productId == kProductIdModel3 ? 0.4f : 0.0f, static_cast<float>(values.polarization))
            << productId;
        // Byte 5 was left as the fresh device had it, so clip guard reads false.
        EXPECT_TRUE(values.mute && values.lowCut && !values.clipGuard) << productId;

        // The device is removed and the helper released, so the next model connects as a new
        // device.
        driver().MXDRV_RemoveDevice(device);
        Update();
        GetMicrophoneHelperForDevice();
    }
}

TEST_F(ZRMXMicrophoneTest, ReadOnlyKeysIgnoreWritesAndTheCustomNameStaysOffTheDevice)
{
    const uint32_t device = Connect();
    ZRMX_Settings::ZRMXInputSelector selector;
    selector.SetName("Mixora Tessel");
    selector.SetFWVersion(0x125);
    mMicrophone->SetInputSelector(selector);
    const uint32_t before = Sets(device);

    // Both writes target read-only keys and are ignored. The selector's name still answers as the
    // default name.
    mMicrophone->SetDoubleProperty(kZRMXKeyMicrophoneVULevelChannel1, 0.9);
    mMicrophone->SetStringProperty(kZRMXKeyMicrophoneDefaultName, "Other");
    EXPECT_TRUE(mMicrophone->IsReadOnlyProperty(kZRMXKeyMicrophoneVULevelChannel2));
    EXPECT_EQ("Mixora Tessel", mMicrophone->GetStringProperty(kZRMXKeyMicrophoneDefaultName));
    // The unit has not been started, so the VU level is 0, not the 0.9 that was written.
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneVULevelChannel1)); // not running

    // The custom name is kept in the unit's input selector; the check of Sets below shows no
    // request reached the device.
    mMicrophone->SetStringProperty(kZRMXKeyMicrophoneCustomName, "Desk");
    EXPECT_EQ("Desk", mMicrophone->GetStringProperty(kZRMXKeyMicrophoneCustomName));
    EXPECT_EQ("Desk", mMicrophone->GetInputSelector().GetCustomName());
    EXPECT_EQ("Mixora Tessel", mMicrophone->GetStringProperty(kZRMXKeyMicrophoneDefaultName));
    EXPECT_EQ(before, Sets(device));

    // The firmware value 0x125 set above prints as 1.2.5, one part per hex digit.
    EXPECT_EQ("1.2.5", mMicrophone->GetFirmwareVersion().ToString());
    // No serial number was provided, so it reads as empty.
    EXPECT_EQ("", mMicrophone->GetSerialNumber());
}

TEST_F(ZRMXMicrophoneTest, WithoutAMicrophoneGettersAnswerZeroAndNothingIsSent)
{
    // No Connect call here, so no unit is backed by a device.
    mMicrophone = std::make_shared<ZRMXMicrophone>("Tessel", ZRMXMicrophoneTypeModel2);
    mMicrophone->SetHardwareId("USB\\VID_FFF1&PID_0070");
    EXPECT_FALSE(mMicrophone->IsMicrophoneConnected());
    EXPECT_FALSE(mMicrophone->GetBoolProperty(kZRMXKeyMicrophoneMute));
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneGain));
    EXPECT_EQ(0, mMicrophone->GetIntProperty(kZRMXKeyMicrophoneVolumeSelect));
    mMicrophone->SetMicrophoneGain(0.7); // nothing to send it to
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, mMicrophone->ReadMicrophoneConfiguration().GetResultCode());
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, mMicrophone->WriteMicrophoneConfiguration().GetResultCode());
    EXPECT_EQ(ZRAVResult::ErrNotInitialized,
              mMicrophone->UpdateConfigurationBySettings(ZRMX_Settings::ZRMXMicrophoneSettings(), true)
                  .GetResultCode());
    // The stored values still answer.
    EXPECT_EQ(ZRMXMicrophoneTypeModel2, mMicrophone->GetMicrophoneType());
    EXPECT_EQ("USB\\VID_FFF1&PID_0070", mMicrophone->GetHardwareId());
    std::string id = "an id of an earlier microphone, longer than this one";
    // The copy replaces the whole target, including the tail of the longer earlier value.
    mMicrophone->CopyHardwareId(id);
    EXPECT_EQ("USB\\VID_FFF1&PID_0070", id);
    const ZRMXMicrophoneHardwareValues none = mMicrophone->GetMicrophoneHardwareValues();
    // The sum of the four doubles is 0 only when all of them read 0.
    EXPECT_EQ(0.0, none.gain + none.outputVolume + none.directMonitorVolume + none.polarization);
    EXPECT_FALSE(none.lowCut || none.clipGuard || none.mute);
    // Without a microphone the unit initialises without a meter client.
    EXPECT_EQ(ZRAVResult::Ok, mMicrophone->Init().GetResultCode());
    EXPECT_EQ(ZRAVResult::Ok, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetMicrophoneVULevelChannel1());
}

TEST_F(ZRMXMicrophoneTest, MetersFollowTheDriverAndMoveAgainAfterStopAndStart)
{
    const uint32_t device = Connect();
    // A meter value of -3000 reads as a level of 0.5 once the unit runs.
    ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, -3000));

    // Not running: 0, whatever the meter says.
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneVULevelChannel1));
    ASSERT_EQ(ZRAVResult::Ok, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_TRUE(mMicrophone->IsAudioUnitRunning());
    // Starting opens a meter client, and the driver counts one metering enable.
    EXPECT_EQ(1, driver().MXDRV_GetMeteringEnables(device));
    EXPECT_DOUBLE_EQ(0.5, mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneVULevelChannel1));
    EXPECT_DOUBLE_EQ(0.5, mMicrophone->GetDoubleProperty(kZRMXKeyMicrophoneVULevelChannel2));

    struct Case
    {
        int16_t meter;
        double level;
    };
    // Level is 1 + meter / 6000, clamped to [0, 1]. So -1500 gives 0.75, -6000 and -7000 give 0,
    // and 0 and 600 give 1.
    for (const Case& c : {Case{0, 1.0}, Case{-7000, 0.0}, Case{-6000, 0.0}, Case{600, 1.0}, Case{-1500, 0.75}})
    {
        ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, c.meter));
        EXPECT_DOUBLE_EQ(c.level, mMicrophone->GetMicrophoneVULevelChannel1()) << c.meter;
        EXPECT_DOUBLE_EQ(c.level, mMicrophone->GetMicrophoneVULevelChannel2()) << c.meter;
    }

    // Stopped: metering off, the unit reads 0.
    ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, -3000));
    EXPECT_TRUE(mMicrophone->AudioUnitStop());
    // A second stop answers false because the unit is no longer running.
    EXPECT_FALSE(mMicrophone->AudioUnitStop());
    EXPECT_EQ(0, driver().MXDRV_GetMeteringEnables(device));
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetMicrophoneVULevelChannel1());

    // Started again without Deinit: the client is opened again.
    ASSERT_EQ(ZRAVResult::Ok, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_EQ(1, driver().MXDRV_GetMeteringEnables(device));
    EXPECT_DOUBLE_EQ(0.5, mMicrophone->GetMicrophoneVULevelChannel1());
    ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, 0));
    EXPECT_DOUBLE_EQ(1.0, mMicrophone->GetMicrophoneVULevelChannel2());

    // A second start while running changes nothing.
    EXPECT_EQ(ZRAVResult::Ok, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    // The enable count stays at 1, so no second client was opened.
    EXPECT_EQ(1, driver().MXDRV_GetMeteringEnables(device));

    // Destroying a running unit switches metering off.
    mMicrophone.reset();
    EXPECT_EQ(0, driver().MXDRV_GetMeteringEnables(device));
}

TEST_F(ZRMXMicrophoneTest, TheBaseUnitReportsHalfOnBothMeters)
{
    Connect();
    auto base = std::make_shared<ZRMXMicrophoneBase>("Tessel", ZRMXMicrophoneTypeModel1);
    EXPECT_DOUBLE_EQ(0.5, base->GetDoubleProperty(kZRMXKeyMicrophoneVULevelChannel1));
    EXPECT_DOUBLE_EQ(0.5, base->GetDoubleProperty(kZRMXKeyMicrophoneVULevelChannel2));
    // The input base's start: running, but not implemented.
    EXPECT_EQ(ZRAVResult::ErrNotImplemented, base->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    // Start marks the unit running even though it answers ErrNotImplemented, so the stop below
    // still answers true.
    EXPECT_TRUE(base->IsAudioUnitRunning());
    EXPECT_TRUE(base->AudioUnitStop());
    EXPECT_FALSE(base->IsAudioUnitRunning());
}

TEST_F(ZRMXMicrophoneTest, AFailedMeterClientLeavesTheUnitUninitialisedUntilTheNextStart)
{
    const uint32_t device = Connect();
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty", 0xE0001000u, 0, -1);
    // While the fault is set, Init cannot open the meter client and answers ErrNotInitialized.
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, mMicrophone->Init().GetResultCode());
    // A start after the failure marks the unit running and answers Init's result.
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_TRUE(mMicrophone->IsAudioUnitRunning());
    // With no client, the level stays 0 even though the unit runs.
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetMicrophoneVULevelChannel1());
    mMicrophone->AudioUnitStop();

    driver().MXDRV_ClearFaults();
    ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, -3000));
    // After the faults are cleared, this start runs Init again and opens the client, so -3000
    // reads as 0.5.
    EXPECT_EQ(ZRAVResult::Ok, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    EXPECT_DOUBLE_EQ(0.5, mMicrophone->GetMicrophoneVULevelChannel1());
}

TEST_F(ZRMXMicrophoneTest, AFailedMeterFetchNeverReadsTheEmptyRequest)
{
    // The meter request starts out as zeros, which are 0 dB: only data the
    // driver delivered is a level.
    const uint32_t device = Connect();
    ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, -3000));
    ASSERT_EQ(ZRAVResult::Ok, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    // The next two meter fetches fail. The two reads that follow answer 0, and the third fetches
    // -3000 and answers 0.5.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:301", TSTATUS_DEVICE_REMOVED, 0, 2);
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetMicrophoneVULevelChannel1()) << "nothing fetched yet";
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetMicrophoneVULevelChannel2()) << "nothing fetched yet";
    EXPECT_DOUBLE_EQ(0.5, mMicrophone->GetMicrophoneVULevelChannel1());

    // Once data came, a failed fetch keeps the last data.
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:301", TSTATUS_DEVICE_REMOVED, 0, 1);
    ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, 0));
    // One fetch fails and keeps the last level, 0.5. The next read fetches the new meter of 0 and
    // answers 1.0.
    EXPECT_DOUBLE_EQ(0.5, mMicrophone->GetMicrophoneVULevelChannel1());
    EXPECT_DOUBLE_EQ(1.0, mMicrophone->GetMicrophoneVULevelChannel1());

    // A stop and start opens a new client, which has fetched nothing.
    EXPECT_TRUE(mMicrophone->AudioUnitStop());
    ASSERT_EQ(ZRAVResult::Ok, mMicrophone->AudioUnitStart(ZRAVTimestamp::Now()).GetResultCode());
    driver().MXDRV_SetFault("TUSBAUDIO_GetDspProperty:301", TSTATUS_DEVICE_REMOVED, 0, 1);
    // The new client has no data yet, so its failed fetch answers 0, not the earlier 1.0.
    EXPECT_DOUBLE_EQ(0.0, mMicrophone->GetMicrophoneVULevelChannel1());
    EXPECT_DOUBLE_EQ(1.0, mMicrophone->GetMicrophoneVULevelChannel1());
}

TEST_F(ZRMXMicrophoneTest, SavedSettingsAreWrittenInOneBlockWithTheLightsOn)
{
    const uint32_t device = Connect();
    std::vector<uint8_t> block(14, 0);
    block[1] = 0x28;  // raw gain 10240: 1.0
    block[13] = 1;    // all lights off
    block[12] = 3;    // volume select stays
    SetBlock(device, block);

    ZRMX_Settings::ZRMXMicrophoneSettings settings;
    settings.SetGain(0.5);
    settings.SetOutputVolume(1.0);
    settings.SetDirectMonitorVolume(0.25);
    settings.SetClipGuard(true);
    settings.SetLowCut(true);
    settings.SetPolarization(0.5);
    settings.SetMute(true);       // not applied
    settings.SetOutputMute(true); // not applied

    // Type 0: gain and output volume stay as the device has them.
    settings.SetType(ZRMXMicrophoneTypeNone);
    uint32_t before = Sets(device);
    EXPECT_EQ(ZRAVResult::Ok, mMicrophone->UpdateConfigurationBySettings(settings, true).GetResultCode());
    // Every applied field goes out in a single Set of the whole block.
    EXPECT_EQ(before + 1, Sets(device));
    block = Block(device);
    EXPECT_EQ(10240, Raw16(block, 0));
    // Output volume keeps the device's 0 rather than the settings' 1.0. Direct monitor 0.25 is
    // written as 19200.
    EXPECT_EQ(0, Raw16(block, 7));
    EXPECT_EQ(19200, Raw16(block, 10));
    EXPECT_EQ(1, block[5]);
    EXPECT_EQ(1, block[6]);
    // Saving turns the lights on: byte 13 goes from 1 to 0.
    EXPECT_EQ(0, block[13]);
    // Volume select is not part of the saved settings, so the device's 3 survives.
    EXPECT_EQ(3, block[12]);
    // Mute and output mute stay 0 even though the settings set both.
    EXPECT_EQ(0, block[4]);
    EXPECT_EQ(0, block[9]);

    // A known type with applyGainAndVolume: gain and output volume too.
    block[13] = 1;
    SetBlock(device, block);
    settings.SetType(ZRMXMicrophoneTypeModel1);
    before = Sets(device);
    EXPECT_EQ(ZRAVResult::Ok, mMicrophone->UpdateConfigurationBySettings(settings, true).GetResultCode());
    EXPECT_EQ(before + 1, Sets(device));
    block = Block(device);
    // Gain 0.5 is now written as 0.5 × 10240 = 5120.
    EXPECT_EQ(5120, Raw16(block, 0));
    EXPECT_EQ(0, block[13]);
    // Output volume 1.0 is raw 0, which reads back as 1.0.
    EXPECT_DOUBLE_EQ(1.0, mMicrophone->GetMicrophoneOutputVolume());

    // Without applyGainAndVolume they stay.
    settings.SetGain(0.25);
    EXPECT_EQ(ZRAVResult::Ok, mMicrophone->UpdateConfigurationBySettings(settings, false).GetResultCode());
    // The gain stays 5120; 0.25 would have been 2560.
    EXPECT_EQ(5120, Raw16(Block(device), 0));

    // A failed write is the result.
    driver().MXDRV_SetFault("TUSBAUDIO_AudioControlRequestSet", 0xE0001000u, 0, -1);
    // The failing Set request makes the save answer ErrNoData.
    EXPECT_EQ(ZRAVResult::ErrNoData, mMicrophone->UpdateConfigurationBySettings(settings, true).GetResultCode());
    driver().MXDRV_ClearFaults();
}

} // namespace
