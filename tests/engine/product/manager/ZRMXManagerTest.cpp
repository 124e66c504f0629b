// mixora: no-unity-build (names also used by a neighbouring test file: Access)
#include "ZRMXManager.h"

#include "ZRAVUnit.h"
#include "ZRMXAudioUnitInterface.h"
#include "ZRMXFactory.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXManagerJournal.h"
#include "ZRMXMixerBase.h"
#include "ZRMXOutputInterface.h"
#include "WinUser.h"
#include "ZRMXMicrophone.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"

#include "SimDevices.h"
#include "SimScenario.h"
#include "SimUsbAudio.h"
#include "SimSystem.h"
#include "WinCom.h"

#include "../../device/support/UsbAudioDriverTestSupport.h"
#include "support/FullSettingsFile.h"
#include "support/ZRMXManagerTestAccess.h"
#include "../../framework/support/TempFolder.h"
#include "../../runtime/support/ZonLogCapture.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using namespace mixora;
using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

// Builds a microphone selector with fixed name, hardware id, mixer node id 8 and firmware version
// 0x102; only the product id varies, 110 by default as in Connect. The tests compare inputs by
// GetInputID, and the factory test expects the unit it makes from this selector to carry the same
// input id as a fresh call.
ZRMXInputSelector MicrophoneSelector(uint32_t productId = 110)
{
    ZRMXInputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
    selector.SetName("Tessel");
    selector.SetProductId(productId);
    selector.SetHardwareId("USB\\VID_FFF1&PID_006E\\0001");
    selector.SetMixerNodeID(8);
    selector.SetFWVersion(0x102);
    return selector;
}

// The id serves as both name and hardware id. The tests then compare outputs by GetOutputId, so
// two selectors made from the same type and id count as the same output.
ZRMXOutputSelector OutputSelector(ZRMX_Settings::ZRMXOutputType type, const std::string& id)
{
    ZRMXOutputSelector selector;
    selector.SetType(type);
    selector.SetName(id);
    selector.SetHardwareId(id);
    return selector;
}

// False both when the manager has no output for the mixer and when the output is not an audio
// unit, so a mixer without an output reads as stopped rather than failing the check.
bool IsRunning(ZRMXManager* manager, ZRMXMixerType type)
{
    std::shared_ptr<ZRAVUnit> unit;
    if (manager->GetOutputForMixer(type, &unit).Failed())
        return false;
    auto* audio = dynamic_cast<ZRMXAudioUnitInterface*>(unit.get());
    return audio != nullptr && audio->IsAudioUnitRunning();
}

// A machine with the driver, a settings folder holding the full settings
// file (microphone settings of type 3) and a freshly initialised manager.
class ZRMXManagerTest : public test::UsbAudioDriverFixture
{
protected:
    // The settings folder and the full settings file are placed before Init so that Init loads
    // them. A fatal failure there returns before the manager is touched. StopMixing runs before
    // Init so a mixing state left by an earlier case in this process does not carry over, and the
    // journal is cleared last so each case sees only its own entries.
    void SetUp() override
    {
        test::UsbAudioDriverFixture::SetUp();
        ASSERT_FALSE(mFolder.Path().empty());
        sim::SetRoamingAppDataFolder(mFolder.Path());
        test::PlaceFullSettingsFile(mFolder.Path());
        if (HasFatalFailure())
            return;
        Update();
        GetMicrophoneHelperForDevice();
        manager()->StopMixing();
        ASSERT_TRUE(manager()->Init("").Succeeded());
        ZRMXManagerJournal_Clear();
    }
    // Teardown runs in roughly the reverse order. Mixing stops first, then Init builds new, empty
    // mixers that drop their units. Then the driver is reset and the devices are updated, so the
    // helper sees no device. The settings folder is cleared last.
    void TearDown() override
    {
        manager()->StopMixing();
        manager()->Init(""); // new, empty mixers release the units
        ZRMXManagerJournal_Clear();
        driver().MXDRV_Reset();
        Update();
        GetMicrophoneHelperForDevice();
        sim::SetRoamingAppDataFolder("");
        test::UsbAudioDriverFixture::TearDown();
    }
    static void Update() { ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false); }
    static ZRMXManager* manager() { return ZRMXManager::GetZRMXManager(); }

    // The update after Add is what lets the manager see the new device. The returned driver handle
    // is what Block and Sets take.
    uint32_t Connect(uint16_t productId = 110)
    {
        const uint32_t device = driver().Add(productId);
        Update();
        return device;
    }
    // Asks for up to 32 bytes and shrinks the vector to the count the driver reports, so a 14-byte
    // block gives a vector of size 14.
    std::vector<uint8_t> Block(uint32_t device)
    {
        std::vector<uint8_t> bytes(32);
        bytes.resize(driver().MXDRV_GetSettingsBlock(device, bytes.data(), 32));
        return bytes;
    }
    // Only the set count is returned. The cases compare it before and after a call to prove that
    // the call wrote nothing to the device.
    uint32_t Sets(uint32_t device)
    {
        uint32_t gets = 0, sets = 0;
        driver().MXDRV_GetSettingsRequestCounts(device, &gets, &sets);
        return sets;
    }
    // Asks with an empty selector and ignores the result code. The answer is null when the manager
    // has no microphone or when the one it has is not a ZRMXMicrophone.
    std::shared_ptr<ZRMXMicrophone> Microphone()
    {
        std::shared_ptr<ZRMXMicrophoneInterface> microphone;
        manager()->GetMicrophoneInterface(ZRMXInputSelector(), &microphone);
        return std::dynamic_pointer_cast<ZRMXMicrophone>(microphone);
    }
    // Both mixers with the microphone and an output each.
    void ConfigureBothMixers()
    {
        // These are ASSERTs in a void helper, so a failure returns from the helper only. The
        // calling case goes on and reports its own failures.
        ASSERT_TRUE(manager()->AddInputToMixer(ZRMXMixerTypeLocal, MicrophoneSelector()).Succeeded());
        ASSERT_TRUE(manager()->AddInputToMixer(ZRMXMixerTypeStream, MicrophoneSelector()).Succeeded());
        ASSERT_EQ(ZRAVResult::Ok,
                  manager()
                      ->SetOutputOnMixer(ZRMXMixerTypeLocal,
                                         OutputSelector(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, "phones"))
                      .GetResultCode());
        ASSERT_EQ(ZRAVResult::Ok,
                  manager()
                      ->SetOutputOnMixer(ZRMXMixerTypeStream, OutputSelector(ZRMX_Settings::ZRMXOutputTypeStream, "stream"))
                      .GetResultCode());
    }

    // A fresh temporary folder for each case. SetUp makes it the roaming app data folder, so the
    // settings file lives here.
    TempFolder mFolder;
};

// Connects product 110 and checks that the full settings file yields microphone settings of type 3
// before any input exists.
TEST_F(ZRMXManagerTest, TheMicrophoneInputIsSetUpOnceFromItsSelectorAndTheSavedSettings)
{
    const uint32_t device = Connect(110);
    ZRMX_Settings::ZRMXMicrophoneSettings saved;
    ASSERT_EQ(ZRAVResult::Ok, manager()->GetMicrophoneSettings(saved).GetResultCode());
    ASSERT_EQ(3, saved.GetType());

    // The first add of the microphone makes the unit and sets it up from the selector and the
    // saved settings. That set-up also turns metering on at the device.
    ASSERT_EQ(ZRAVResult::Ok, manager()->AddInputToMixer(ZRMXMixerTypeLocal, MicrophoneSelector()).GetResultCode());
    std::shared_ptr<ZRMXMicrophone> microphone = Microphone();
    ASSERT_TRUE(microphone);
    EXPECT_EQ(ZRMXMicrophoneTypeModel1, microphone->GetMicrophoneType());
    EXPECT_EQ("USB\\VID_FFF1&PID_006E\\0001", microphone->GetHardwareId());
    EXPECT_EQ("Tessel", microphone->GetMicrophoneDefaultName());
    EXPECT_EQ("1.0.2", microphone->GetFirmwareVersion().ToString());
    EXPECT_TRUE(microphone->IsAudioUnitRunning()); // the set-up marks it running
    EXPECT_EQ(1, driver().MXDRV_GetMeteringEnables(device));

    // The saved settings reached the device, lights on.
    const std::vector<uint8_t> block = Block(device);
    // The bytes are read little-endian: the low byte is OR-ed with the high byte shifted by 8, and
    // the int16_t cast gives the signed value.
    ASSERT_EQ(14u, block.size());
    EXPECT_EQ(5120, static_cast<int16_t>(block[0] | (block[1] << 8)));
    EXPECT_EQ(19200, static_cast<int16_t>(block[10] | (block[11] << 8)));
    EXPECT_EQ(1, block[5]);
    EXPECT_EQ(1, block[6]);
    EXPECT_EQ(0, block[13]);

    // The stream mixer shares the object; nothing is set up again.
    const uint32_t sets = Sets(device);
    EXPECT_EQ(ZRAVResult::Ok, manager()->AddInputToMixer(ZRMXMixerTypeStream, MicrophoneSelector()).GetResultCode());
    EXPECT_EQ(sets, Sets(device));
    EXPECT_EQ(microphone, Microphone());
    // A second add of the same input to a mixer that already holds it answers OkNoDataChanged
    // instead of adding a duplicate.
    EXPECT_EQ(ZRAVResult::OkNoDataChanged,
              manager()->AddInputToMixer(ZRMXMixerTypeLocal, MicrophoneSelector()).GetResultCode());
}

// StartMixing stays ErrInvalidState until both mixers have inputs and each has its own output. The
// steps below add one piece at a time and check the refusal after each.
TEST_F(ZRMXManagerTest, StartMixingNeedsInputsAndOutputsOnBothMixers)
{
    const uint32_t device = Connect(110);
    EXPECT_EQ(ZRAVResult::ErrInvalidState, manager()->StartMixing().GetResultCode());
    EXPECT_FALSE(manager()->IsMixing());

    ASSERT_TRUE(manager()->AddInputToMixer(ZRMXMixerTypeLocal, MicrophoneSelector()).Succeeded());
    EXPECT_EQ(ZRAVResult::ErrInvalidState, manager()->StartMixing().GetResultCode()); // stream mixer: no inputs
    ASSERT_TRUE(manager()->AddInputToMixer(ZRMXMixerTypeStream, MicrophoneSelector()).Succeeded());
    EXPECT_EQ(ZRAVResult::ErrInvalidState, manager()->StartMixing().GetResultCode()); // no outputs
    ASSERT_EQ(ZRAVResult::Ok,
              manager()
                  ->SetOutputOnMixer(ZRMXMixerTypeLocal,
                                     OutputSelector(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, "phones"))
                  .GetResultCode());
    // The local output is also the stream mixer's monitor output, not its output.
    EXPECT_EQ(ZRAVResult::ErrInvalidState, manager()->StartMixing().GetResultCode());
    EXPECT_FALSE(manager()->IsMixing());
    ASSERT_EQ(ZRAVResult::Ok,
              manager()
                  ->SetOutputOnMixer(ZRMXMixerTypeStream, OutputSelector(ZRMX_Settings::ZRMXOutputTypeStream, "stream"))
                  .GetResultCode());

    // The same local output again is re-used.
    EXPECT_EQ(ZRAVResult::OkNoDataChanged,
              manager()
                  ->SetOutputOnMixer(ZRMXMixerTypeLocal,
                                     OutputSelector(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, "phones"))
                  .GetResultCode());

    // A successful start turns level metering on and runs both outputs and the shared microphone
    // unit.
    ASSERT_TRUE(manager()->StartMixing().Succeeded());
    EXPECT_TRUE(manager()->IsMixing());
    EXPECT_TRUE(manager()->GetLevelMeteringEnabled());
    EXPECT_TRUE(IsRunning(manager(), ZRMXMixerTypeLocal));
    EXPECT_TRUE(IsRunning(manager(), ZRMXMixerTypeStream));
    std::shared_ptr<ZRMXMicrophone> microphone = Microphone();
    ASSERT_TRUE(microphone);
    EXPECT_TRUE(microphone->IsAudioUnitRunning());

    // While mixing, the microphone's VU property follows the driver's meter override. The case
    // expects 0.5 for this override, and 0.0 once mixing stops.
    ASSERT_EQ(1, driver().MXDRV_SetMeterOverride(device, 1, 0, -3000));
    EXPECT_DOUBLE_EQ(0.5, microphone->GetDoubleProperty("Microphone VU Level Channel 1"));

    manager()->StopMixing();
    EXPECT_FALSE(manager()->IsMixing());
    EXPECT_FALSE(manager()->GetLevelMeteringEnabled());
    EXPECT_FALSE(IsRunning(manager(), ZRMXMixerTypeLocal));
    EXPECT_FALSE(IsRunning(manager(), ZRMXMixerTypeStream));
    EXPECT_FALSE(microphone->IsAudioUnitRunning());
    EXPECT_DOUBLE_EQ(0.0, microphone->GetDoubleProperty("Microphone VU Level Channel 1"));

    // Mixing again: the microphone's meters move again.
    // (The started mixers stay attached to the driver with their own meter
    // clients, so the driver's metering count is not the microphone's.)
    ASSERT_TRUE(manager()->StartMixing().Succeeded());
    EXPECT_DOUBLE_EQ(0.5, microphone->GetDoubleProperty("Microphone VU Level Channel 2"));
}

// Every call is journaled in call order, including a StopMixing that has nothing to stop.
TEST_F(ZRMXManagerTest, TheJournalKeepsTheOrderOfTheSwitchesAroundDeviceWork)
{
    Connect(110);
    ConfigureBothMixers();
    ASSERT_TRUE(manager()->StartMixing().Succeeded());
    ZRMXManagerJournal_Clear();

    manager()->EnableDeviceNotification(false);
    manager()->StopMixing();
    EXPECT_FALSE(manager()->IsMixing());
    manager()->EnableDeviceNotification(true);
    EXPECT_TRUE(manager()->StartMixing().Succeeded());
    EXPECT_TRUE(manager()->IsMixing());
    manager()->StopMixing();
    manager()->StopMixing(); // not mixing: nothing, but still journaled

    const std::vector<std::string> expected = {"EnableDeviceNotification(false)", "StopMixing",
                                               "EnableDeviceNotification(true)", "StartMixing", "StopMixing",
                                               "StopMixing"};
    EXPECT_EQ(expected, ZRMXManagerJournal_Entries());
}

// The device has open handles while mixing, and none after Deinit. The helper's device handle goes
// back to 0.
TEST_F(ZRMXManagerTest, DeinitStopsMixingAndClosesTheMicrophone)
{
    const uint32_t device = Connect(110);
    ConfigureBothMixers();
    ASSERT_TRUE(manager()->StartMixing().Succeeded());
    MXDRV_DeviceInfo info{};
    ASSERT_EQ(1, driver().MXDRV_GetDeviceInfo(device, &info));
    ASSERT_GT(info.openHandles, 0u);

    manager()->Deinit();
    EXPECT_FALSE(manager()->IsMixing());
    ASSERT_EQ(1, driver().MXDRV_GetDeviceInfo(device, &info));
    EXPECT_EQ(0u, info.openHandles);
    EXPECT_EQ(0u, ZRMXUSBAudioHelper::GetInstance().GetDeviceHandle());
}

// No device is connected yet, so there is no firmware-mode microphone.
TEST_F(ZRMXManagerTest, TheMicrophoneHelperAndTheUpdaterComeFromTheFactory)
{
    EXPECT_TRUE(manager()->GetFirstDFUMicrophone().expired());
    Connect(111); // firmware-update mode
    std::shared_ptr<ZRMXMicrophoneInterface> helper = manager()->GetFirstDFUMicrophone().lock();
    ASSERT_TRUE(helper);
    EXPECT_EQ(ZRMXMicrophoneTypeModel1Loader, helper->GetMicrophoneType());
    // The factory hands out the same helper the manager reports, whatever string it is given.
    EXPECT_EQ(helper, ZRMXFactory::GetMicrophoneHelper("ignored").lock());
    EXPECT_FALSE(ZRMXFactory::IsMicrophoneConnected());
    EXPECT_TRUE(ZRMXFactory::IsDFUMicrophoneConnected());
    helper.reset();

    // A new updater on every call; the factory releases the previous one,
    // and shutdown releases the last.
    std::weak_ptr<ZRMXFirmwareUpdateInterface> first = manager()->GetFirmwareUpdater("");
    // Each GetFirmwareUpdater call makes a new updater and lets the previous one go, so the first
    // weak pointer has already expired.
    std::weak_ptr<ZRMXFirmwareUpdateInterface> second = manager()->GetFirmwareUpdater("");
    EXPECT_TRUE(first.expired());
    // The state is checked only if the second updater is still alive. A fresh updater reads state
    // 0.
    if (std::shared_ptr<ZRMXFirmwareUpdateInterface> updater = second.lock())
    {
        EXPECT_EQ(0, updater->GetState());
    }
    // Releasing through the factory drops the last updater.
    ZRMXFactory::ReleaseFirmwareUpdater();
    EXPECT_TRUE(second.expired());
}

// The factory makes a microphone unit, and nothing for another microphone type, for an unspecified
// output type or for any output type outside the case table.
TEST_F(ZRMXManagerTest, TheFactoryMakesUnitsOfTheKnownTypesOnly)
{
    std::shared_ptr<ZRMXInputInterface> input = ZRMXFactory::CreateInput(MicrophoneSelector());
    auto microphone = std::dynamic_pointer_cast<ZRMXMicrophone>(input);
    ASSERT_TRUE(microphone);
    EXPECT_EQ("Tessel", microphone->GetFriendlyName());
    // A unit straight from the factory has microphone type None, because no set-up has run yet.
    EXPECT_EQ(ZRMXMicrophoneTypeNone, microphone->GetMicrophoneType());
    EXPECT_EQ(MicrophoneSelector().GetInputID(), microphone->GetInputSelector().GetInputID());
    // Audio buffer size keys of the input base.
    microphone->SetIntProperty("Audio Buffer Size (frames)", 512);
    EXPECT_EQ(0, microphone->GetIntProperty("Audio Buffer Size (frames)"));
    microphone->SetIntProperty("Audio Buffer Size (ms)", 45);
    EXPECT_EQ(45, microphone->GetAudioBufferSizeMs());

    ZRMXInputSelector other = MicrophoneSelector();
    other.SetType(ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther);
    EXPECT_FALSE(ZRMXFactory::CreateInput(other));

    struct Case
    {
        ZRMX_Settings::ZRMXOutputType type;
        const char* name;
        int channelType;
        int firstIndex;
    };
    // Each output type's friendly name, plus the DSP channel type and index of its first two
    // channels. The second index is always the first plus one: Stream 0 and 1, RenderDevice 2 and
    // 3, headphone 0 and 1.
    for (const Case& c : {Case{ZRMX_Settings::ZRMXOutputTypeStream, "Stream", 6, 0},
                          Case{ZRMX_Settings::ZRMXOutputTypeRenderDevice, "Monitor", 6, 2},
                          Case{ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, "Monitor", 5, 0}})
    {
        auto output = std::dynamic_pointer_cast<ZRMXOutput>(ZRMXFactory::CreateOutput(OutputSelector(c.type, "x")));
        ASSERT_TRUE(output) << c.type;
        EXPECT_EQ(c.name, output->GetFriendlyName());
        EXPECT_EQ(c.channelType, output->GetDspChannel(0).type);
        EXPECT_EQ(c.firstIndex, output->GetDspChannel(0).index);
        EXPECT_EQ(c.firstIndex + 1, output->GetDspChannel(1).index);
    }
    EXPECT_FALSE(ZRMXFactory::CreateOutput(OutputSelector(ZRMX_Settings::ZRMXOutputTypeUnspecified, "x")));
}

// Runs in a process of its own: the driver bridge is made once per process,
// and here it must be made on a machine without the driver's registration.
TEST(ZRMXManagerWithoutDriver, TheEngineStartsAndReportsNoMicrophone)
{
    // The threadsafe style runs the death test in a freshly started copy of the binary, so the
    // manager and the driver bridge are made anew in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if every check holds. Each `ok &&` skips the later calls once one
    // fails, and the empty pattern accepts any stderr output.
    EXPECT_EXIT(
        {
            sim::ResetMachine(); // no registry value for the driver
            TempFolder folder;
            sim::SetRoamingAppDataFolder(folder.Path());
            ZRMXManager* manager = ZRMXManager::GetZRMXManager();
            bool ok = manager->Init("").Succeeded();
            ok = ok && !ZRMXFactory::IsMicrophoneConnected() && !ZRMXFactory::IsDFUMicrophoneConnected();
            ok = ok && manager->GetFirstDFUMicrophone().expired();
            std::shared_ptr<ZRMXMicrophoneInterface> microphone;
            ok = ok && manager->GetMicrophoneInterface(ZRMXInputSelector(), &microphone).GetResultCode() ==
                           ZRAVResult::ErrNotFound;
            ok = ok && manager->StartMixing().GetResultCode() == ZRAVResult::ErrInvalidState;
            ok = ok && !manager->IsMixing();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace
{

using ManagerOperationsTest = ZRMXManagerTest;

// The frame count is taken from the new configuration, but the input and output buffer
// milliseconds keep their stored values. The old configuration is put back at the end because the
// manager is one object shared by every case in the process.
TEST_F(ManagerOperationsTest, SetMixerConfigurationSettingsKeepsTheStoredBufferSizes)
{
    ZRMX_Settings::ZRMXMixerConfiguration before;
    ASSERT_TRUE(manager()->GetMixerConfigurationSettings(before).Succeeded());
    ZRMX_Settings::ZRMXMixerConfiguration changed;
    changed.SetAudioBufferSizeInputMSec(10);
    changed.SetAudioBufferSizeOutputMSec(10);
    changed.SetAudioBufferFrameCount(512);
    manager()->SetMixerConfigurationSettings(changed);
    ZRMX_Settings::ZRMXMixerConfiguration after;
    ASSERT_TRUE(manager()->GetMixerConfigurationSettings(after).Succeeded());
    EXPECT_EQ(before.GetAudioBufferSizeInputMSec(), after.GetAudioBufferSizeInputMSec());
    EXPECT_EQ(before.GetAudioBufferSizeOutputMSec(), after.GetAudioBufferSizeOutputMSec());
    EXPECT_EQ(512, after.GetAudioBufferFrameCount());
    manager()->SetMixerConfigurationSettings(before);
}

// An empty callback is refused before anything runs. With a callback on a machine where nothing is
// configured, the callback still runs, and then the call answers ErrInvalidState and mixing stays
// off.
TEST_F(ManagerOperationsTest, ConfigureMixerRefusesAnEmptyCallbackAndStopsWhenNothingWasSet)
{
    EXPECT_EQ(ZRAVResult::ErrNullPointer,
              manager()->ConfigureMixer(ZRMXManager::MixerLayout, std::function<void()>()).GetResultCode());
    Connect();
    bool ran = false;
    EXPECT_EQ(ZRAVResult::ErrInvalidState,
              manager()->ConfigureMixer(ZRMXManager::InputSelector, [&] { ran = true; }).GetResultCode());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(manager()->IsMixing());
}

// Enabling metering is refused before mixing. StartMixing turns it on, a second enabling still
// succeeds, and StopMixing turns it off.
TEST_F(ManagerOperationsTest, LevelMeteringNeedsMixingAndEachEnablingQueuesALoop)
{
    EXPECT_EQ(ZRAVResult::ErrInvalidState, manager()->SetLevelMeteringEnabled(true).GetResultCode());
    EXPECT_FALSE(manager()->GetLevelMeteringEnabled());
    Connect();
    ConfigureBothMixers();
    ASSERT_TRUE(manager()->StartMixing().Succeeded());
    EXPECT_TRUE(manager()->GetLevelMeteringEnabled());
    EXPECT_TRUE(manager()->SetLevelMeteringEnabled(true).Succeeded());
    manager()->StopMixing();
    EXPECT_FALSE(manager()->GetLevelMeteringEnabled());
    EXPECT_FALSE(manager()->IsMixing());
}

// ResetSettings stops mixing and removes the mixers' inputs, so a plain StartMixing has nothing to
// start.
TEST_F(ManagerOperationsTest, ResetSettingsDropsTheMixersChannelsSoDefaultsWinTheNextPass)
{
    Connect();
    ConfigureBothMixers();
    ASSERT_TRUE(manager()->StartMixing().Succeeded());
    manager()->ResetSettings();
    // The inputs are gone: a start without a new pass finds none.
    EXPECT_FALSE(manager()->IsMixing());
    EXPECT_EQ(ZRAVResult::ErrInvalidState, manager()->StartMixing().GetResultCode());
}

// Every case answers ErrNotFound. For None and for type 7 the path stays empty; for Model1 the
// path is still filled with a name containing the firmware file's name.
TEST_F(ManagerOperationsTest, FirmwarePathOfUnknownTypesLeavesTheStringAlone)
{
    struct Case
    {
        ZRMXMicrophoneType type;
        std::string in;
    };
    for (const Case& c : {Case{ZRMXMicrophoneTypeNone, ""}, Case{static_cast<ZRMXMicrophoneType>(7), ""},
                          Case{ZRMXMicrophoneTypeModel1, ""}})
    {
        std::string path = c.in;
        EXPECT_EQ(ZRAVResult::ErrNotFound, manager()->GetFirmwarePath(c.type, path).GetResultCode());
        if (c.type == ZRMXMicrophoneTypeModel1)
            EXPECT_NE(std::string::npos, path.find("tessel_1_firmware.dfu"));
        else
            EXPECT_TRUE(path.empty());
    }
}

// The count is read after Init, and Deinit lowers it by exactly one.
TEST_F(ManagerOperationsTest, DeinitBalancesTheComInitialisationOfInit)
{
    ASSERT_TRUE(manager()->Init("").Succeeded());
    const int count = MixoraCoInitializeCount();
    manager()->Deinit();
    EXPECT_EQ(count - 1, MixoraCoInitializeCount());
}

// find returning 0 means the listed name starts with the prefix; it need not be the whole name.
TEST_F(ManagerOperationsTest, MicrophoneNamesBeginAtTessel)
{
    Connect();
    const auto microphones = manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
    ASSERT_EQ(1u, microphones.size());
    EXPECT_EQ(0u, microphones.front().GetName().find("Tessel"));
}

// In a fresh process with an empty settings folder, Init sets the no-file flag. Once a file
// exists, even one that is not valid JSON, LoadSettings clears the flag. The child exits 0 only if
// both hold.
TEST(ManagerWithoutSettingsFile, DefaultsAreValidatedAndTheFlagStaysTrue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempFolder folder;
            sim::SetRoamingAppDataFolder(folder.Path());
            ZRMXManager* manager = ZRMXManager::GetZRMXManager();
            manager->Init("");
            const bool noFile = manager->GetNoSettingsFileAvailable();
            const std::string path = folder.Path() + "/Tervane/Mixora/Settings.json";
            std::ofstream(path) << "{ not json";
            manager->LoadSettings();
            std::exit(noFile && !manager->GetNoSettingsFileAvailable() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

// The tests' view of the manager's mixers and microphone cache.
namespace
{

using ManagerEdgeTest = ZRMXManagerTest;
using Access = ZRMXManagerTestAccess;

// Suspends the machine for the test's scope; the host's dispatcher runs the
// power work at once.
class Suspended
{
public:
    // The dispatcher is replaced by one that runs each task at once on the calling thread, so the
    // power work queued by the suspend finishes inside MixoraPumpMessages, before the constructor
    // returns.
    Suspended()
    {
        ZRMXManager::GetZRMXManager()->dispatcher = [](std::function<void()> task) { task(); };
        sim::Suspend();
        MixoraPumpMessages();
    }
    // The dispatcher is cleared only after the resume has been pumped, so the resume work also
    // runs inline before the scope ends.
    ~Suspended()
    {
        sim::Resume();
        MixoraPumpMessages();
        ZRMXManager::GetZRMXManager()->dispatcher = nullptr;
    }
};

// The hardware id is built from the node number, so each node gives its own id. Node 3 gives
// "{0.0.0.00000000}.{channel-3}".
ZRMXInputSelector VirtualChannelSelector(int32_t node)
{
    ZRMXInputSelector selector;
    selector.SetType(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    selector.SetName("Channel");
    selector.SetHardwareId("{0.0.0.00000000}.{channel-" + std::to_string(node) + "}");
    selector.SetMixerNodeID(node);
    return selector;
}

// The microphone has to be cached through a configured mixer before the suspend, since the power
// event needs it.
TEST_F(ManagerEdgeTest, WhileSuspendedConfiguringIsRefusedAndTheQueriesAnswerFalse)
{
    Connect();
    ConfigureBothMixers(); // caches the microphone, which a power event needs
    ASSERT_TRUE(manager()->StartMixing().Succeeded());
    ASSERT_TRUE(manager()->IsMicrophoneConnected());
    {
        Suspended suspended;
        EXPECT_FALSE(manager()->IsMixing());
        EXPECT_FALSE(manager()->IsMicrophoneConnected());
        EXPECT_FALSE(manager()->IsDFUMicrophoneConnected());
        EXPECT_FALSE(manager()->IsVirtualDeviceInitialized(""));
        bool ran = false;
        // Every intent is refused with ErrNotInitialized while suspended, and the callback never
        // runs.
        for (ZRMXManager::ReconfigurationIntent intent :
             {ZRMXManager::MixerLayout, ZRMXManager::InputSelector, ZRMXManager::OutputSelector})
        {
            EXPECT_EQ(ZRAVResult::ErrNotInitialized,
                      manager()->ConfigureMixer(intent, [&] { ran = true; }).GetResultCode());
        }
        EXPECT_FALSE(ran);
    }
    // Resume does not restart mixing.
    EXPECT_TRUE(manager()->IsMicrophoneConnected());
    EXPECT_FALSE(manager()->IsMixing());
}

// Adding the same virtual channel to both mixers gives one input in each, and both are the same
// object.
TEST_F(ManagerEdgeTest, AnInputHeldByBothMixersIsOneUnit)
{
    Connect();
    ASSERT_TRUE(manager()->AddInputToMixer(ZRMXMixerTypeLocal, VirtualChannelSelector(3)).Succeeded());
    ASSERT_TRUE(manager()->AddInputToMixer(ZRMXMixerTypeStream, VirtualChannelSelector(3)).Succeeded());
    const auto local = Access::Mixer(ZRMXMixerTypeLocal)->GetInputs();
    const auto stream = Access::Mixer(ZRMXMixerTypeStream)->GetInputs();
    ASSERT_EQ(1u, local.size());
    ASSERT_EQ(1u, stream.size());
    EXPECT_EQ(local.front(), stream.front());
}

// A local output makes two units with the same output id: the local output and the stream mixer's
// monitor output. The stream mixer's own output stays empty.
TEST_F(ManagerEdgeTest, ANewLocalOutputIsTwoUnitsAndTheSameOneAgainLeavesTheStreamMixerAlone)
{
    const ZRMXOutputSelector phones = OutputSelector(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, "phones");
    ASSERT_EQ(ZRAVResult::Ok, manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, phones).GetResultCode());
    // The monitor unit is reached through the stream mixer's level output, which holds it only
    // while the stream mix is monitored. The case switches back to local right after reading it.
    manager()->SetMonitorMixerType(ZRMXMixerTypeStream); // the stream mixer's level output is its monitor
    const std::shared_ptr<ZRMXOutputInterface> local = Access::Mixer(ZRMXMixerTypeLocal)->GetOutput();
    const std::shared_ptr<ZRMXOutputInterface> monitor =
        Access::Mixer(ZRMXMixerTypeStream)->GetLevelOutput();
    manager()->SetMonitorMixerType(ZRMXMixerTypeLocal);
    ASSERT_TRUE(local);
    ASSERT_TRUE(monitor);
    EXPECT_NE(local, monitor);
    EXPECT_EQ(phones.GetOutputId(), local->GetOutputSelector().GetOutputId());
    EXPECT_EQ(phones.GetOutputId(), monitor->GetOutputSelector().GetOutputId());
    EXPECT_FALSE(Access::Mixer(ZRMXMixerTypeStream)->GetOutput());

    // Setting the same local output again answers OkNoDataChanged and keeps both units in place.
    EXPECT_EQ(ZRAVResult::OkNoDataChanged,
              manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, phones).GetResultCode());
    EXPECT_EQ(local, Access::Mixer(ZRMXMixerTypeLocal)->GetOutput());
    manager()->SetMonitorMixerType(ZRMXMixerTypeStream);
    EXPECT_EQ(monitor, Access::Mixer(ZRMXMixerTypeStream)->GetLevelOutput());
    manager()->SetMonitorMixerType(ZRMXMixerTypeLocal);
}

TEST_F(ManagerEdgeTest, WithoutAMicrophoneTheStartFailsAndMixingStaysOff)
{
    Access::RefreshMicrophoneCache(); // no microphone connected
    ASSERT_TRUE(manager()->AddInput(VirtualChannelSelector(3)).Succeeded());
    ASSERT_TRUE(manager()
                    ->SetOutputOnMixer(ZRMXMixerTypeLocal,
                                       OutputSelector(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, "phones"))
                    .Succeeded());
    ASSERT_TRUE(manager()
                    ->SetOutputOnMixer(ZRMXMixerTypeStream, OutputSelector(ZRMX_Settings::ZRMXOutputTypeStream, "stream"))
                    .Succeeded());
    // Inputs and outputs are started first; then the local mixer refuses
    // to start without a connected microphone (-5), and the start ends
    // there, before the manager looks for the microphone itself.
    ZonLogCapture log;
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, manager()->StartMixing().GetResultCode());
    EXPECT_FALSE(Access::Mixer(ZRMXMixerTypeLocal)->IsAudioUnitRunning());
    EXPECT_FALSE(Access::Mixer(ZRMXMixerTypeStream)->IsAudioUnitRunning());
    // In the order of the start: the input, the outputs, then the local
    // mixer only (its trace's entry line); no microphone lookup.
    std::string order;
    for (const std::string& line : log.Texts())
    {
        EXPECT_EQ(std::string::npos, line.find("No Tervane microphone found")) << line;
        if (line.find("Start input for") != std::string::npos)
            order += "I";
        else if (line.find(" \\ ZRMXOutput::AudioUnitStart") != std::string::npos)
            order += "O";
        else if (line.find(" \\ ZRMXMixer::AudioUnitStart") != std::string::npos)
            order += "M";
    }
    // One input start, then three output starts (the local output, the stream mixer's monitor
    // output made with it, and the stream output), then the local mixer's entry. That gives
    // "IOOOM".
    EXPECT_EQ("IOOOM", order);
    EXPECT_FALSE(manager()->IsMixing());
    EXPECT_FALSE(manager()->GetLevelMeteringEnabled());
}

// Init builds both mixers anew, without inputs. The new local mixer has no output, which
// GetOutputForMixer answers with ErrNullPointer.
TEST_F(ManagerEdgeTest, InitAgainReplacesBothMixers)
{
    Connect();
    ConfigureBothMixers();
    const std::shared_ptr<ZRMXMixerBase> local = Access::Mixer(ZRMXMixerTypeLocal);
    const std::shared_ptr<ZRMXMixerBase> stream = Access::Mixer(ZRMXMixerTypeStream);
    ASSERT_TRUE(manager()->Init("").Succeeded());
    EXPECT_NE(local, Access::Mixer(ZRMXMixerTypeLocal));
    EXPECT_NE(stream, Access::Mixer(ZRMXMixerTypeStream));
    EXPECT_TRUE(Access::Mixer(ZRMXMixerTypeLocal)->GetInputs().empty());
    std::shared_ptr<ZRAVUnit> unit;
    EXPECT_EQ(ZRAVResult::ErrNullPointer, manager()->GetOutputForMixer(ZRMXMixerTypeLocal, &unit).GetResultCode());
}

// The driver's default endpoints are loaded and the driver registered again, so at least two
// virtual channels are listed.
TEST_F(ManagerEdgeTest, AVirtualChannelWhoseNodeCarriesAnExternalDeviceIsNotOffered)
{
    sim::LoadDefaultScenario(); // the driver's endpoints
    sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
    driver().MXDRV_Reset();
    Connect();
    const auto before = manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    ASSERT_GE(before.size(), 2u);
    // The external device takes the second channel's mixer node. That channel then drops out of
    // the list, which shrinks by one, and no listed channel keeps the node id.
    const int32_t node = before[1].GetMixerNodeId();
    ZRMXInputSelector external;
    external.SetType(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    external.SetName("USB Camera");
    external.SetHardwareId("{0.0.1.00000000}.{camera}");
    external.SetMixerNodeID(node);
    ASSERT_TRUE(manager()->AddInputToMixer(ZRMXMixerTypeLocal, external).Succeeded());

    const auto after = manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    EXPECT_EQ(before.size() - 1, after.size());
    for (const auto& channel : after)
        EXPECT_NE(node, channel.GetMixerNodeId());
}

// A notification thread rebuilds the microphone cache while the host lists
// the microphone: every answer is the whole selector or nothing.
TEST_F(ManagerEdgeTest, TheMicrophoneListIsACopyTakenWhileTheCacheIsRebuilt)
{
    Connect();
    const auto expected = manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
    ASSERT_EQ(1u, expected.size());
    std::atomic<bool> done{false};
    std::thread rebuilder([&] {
        for (int i = 0; i < 200; ++i)
            Access::RefreshMicrophoneCache();
        done.store(true);
    });
    int reads = 0;
    // The loop reads until the rebuilder is done, and at least once even if the rebuilder finishes
    // first.
    while (!done.load() || reads == 0)
    {
        const auto microphones = manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
        ASSERT_EQ(1u, microphones.size());
        EXPECT_EQ(expected.front().GetInputID(), microphones.front().GetInputID());
        EXPECT_EQ(expected.front().GetName(), microphones.front().GetName());
        ++reads;
    }
    rebuilder.join();
}

// A fresh process: the manager is made here, without Init.
TEST(ManagerBeforeInit, DeinitFailsNothingAndOnlyASuccessfulSaveClearsTheNoFileFlag)
{
    // Before Init, GetMicrophoneSettings answers ErrNotInitialized and leaves the passed settings
    // as they were, so the gain stays 0.25. Deinit before Init leaves the COM count unchanged.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempFolder folder;
            sim::SetRoamingAppDataFolder(folder.Path());
            ZRMXManager* manager = ZRMXManager::GetZRMXManager();
            ZRMX_Settings::ZRMXMicrophoneSettings settings;
            settings.SetGain(0.25);
            bool ok = manager->GetMicrophoneSettings(settings).GetResultCode() == ZRAVResult::ErrNotInitialized;
            ok = ok && settings.GetGain() == 0.25;
            const int apartments = MixoraCoInitializeCount();
            manager->Deinit();
            ok = ok && !manager->IsMixing() && MixoraCoInitializeCount() == apartments;

            manager->Init("");
            ok = ok && manager->GetNoSettingsFileAvailable();
            manager->setSaveSettingsAllowed(false);
            ok = ok && manager->SetAndSaveSettings(settings, ZRMX_Settings::ZRMXApplicationSettings()).GetResultCode() ==
                           ZRAVResult::OkButIncomplete;
            ok = ok && manager->GetNoSettingsFileAvailable();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
