/*
 * Drives firmware updates of a simulated microphone through ZRMXFirmwareUpdate, the process-wide
 * ZRMXUSBAudioHelper and the manager's updater factory, and checks results, states, progress,
 * driver calls, temporary files and the manager journal. Each test scripts the simulated driver's
 * download with an MXDRV_DfuBehaviour or a fault, then starts an update. It waits for the update
 * thread to reach state 5 on success or 6 on failure, and then inspects what was left behind. The
 * fixture's TearDown joins every update thread before it resets the driver, so no thread polls a
 * driver that is being torn down. kSucceeded and kFailed give the expected order of the manager's
 * switching calls.
 */
#include "ZRMXFirmwareUpdate.h"
#include "ZRMXManager.h"
#include "ZRMXManagerJournal.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonString.h"

#include "../framework/support/FrameworkLogCapture.h"
#include "SimFaults.h"
#include "SimSystem.h"
#include "support/FirmwareTestSupport.h"
#include "support/UsbAudioDriverTestSupport.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using namespace mixora;

// The version that test::FirmwareFile writes into each update file. The simulated device reports
// it as its revision once a download succeeds, and GetFirmwareVersionFromFile reads it back.
constexpr uint16_t kNewVersion = 0x137;

// Journal after a good update: notifications and mixing go off before the download and both come
// back on after it, in this order.
const std::vector<std::string> kSucceeded = {"EnableDeviceNotification(false)", "StopMixing",
                                             "EnableDeviceNotification(true)", "StartMixing"};
// Journal after a failed update: notifications come back but mixing is not restarted.
const std::vector<std::string> kFailed = {"EnableDeviceNotification(false)", "StopMixing",
                                          "EnableDeviceNotification(true)"};

// One microphone of the first model (version 1.0.2) open, the temporary
// folder redirected to a scratch folder, and the manager's journal of the
// calls that switch mixing and device notifications emptied.
class ZRMXFirmwareUpdateTest : public test::UsbAudioDriverFixture
{
protected:
    // The redirect must exist before any start copies an image, since TemporaryFiles lists that
    // folder to prove each copy is removed.
    void SetUp() override
    {
        test::UsbAudioDriverFixture::SetUp();
        // With an empty scratch path the redirect below would point at /tmp at the file system
        // root.
        ASSERT_FALSE(mFolder.Path().empty());
        std::filesystem::create_directory(mFolder.Path() + "/tmp");
        sim::SetTempFolder(mFolder.Path() + "/tmp");
        ZRMXManagerJournal_Clear();
        // Product 110 at version 0x0102; mDevice keeps the driver's id for it.
        mDevice = driver().Add(110, 0x0102);
        ASSERT_EQ(ZRAVResult::Ok, Usb().UpdateDevices(false).GetResultCode());
        // A zero handle means the process-wide helper did not open the simulated device, so there
        // is nothing to update.
        if (Usb().GetDeviceHandle() == 0)
            GTEST_SKIP() << "the process-wide helper was made without the driver";
    }
    // Threads are joined first so no update thread still polls the driver while it is reset. The
    // helper lookup after UpdateDevices finds no device and drops the microphone helper, and the
    // temporary folder and faults are cleared so the next test starts plain.
    void TearDown() override
    {
        ZRMXFirmwareUpdate::JoinUpdateThreads();
        // Stops any download a test left running; with none running the refusal it returns is
        // ignored here.
        Usb().StopFirmwareUpgrade();
        ZRMXManagerJournal_Clear();
        driver().MXDRV_SetDfuBehaviour(nullptr);
        driver().MXDRV_Reset();
        Usb().UpdateDevices(false);
        GetMicrophoneHelperForDevice();
        sim::SetTempFolder("");
        sim::ClearAllFaults();
        test::UsbAudioDriverFixture::TearDown();
    }
    static ZRMXUSBAudioHelper& Usb() { return ZRMXUSBAudioHelper::GetInstance(); }

    // Polls every 2 ms so update threads finish quickly; every other limit keeps its default.
    static ZRMXFirmwareUpdate::LoopLimits Fast()
    {
        ZRMXFirmwareUpdate::LoopLimits limits;
        limits.pollIntervalMs = 2;
        return limits;
    }
    // Waits (generously) for the update to end in state 5 or 6.
    static int WaitForEnd(ZRMXFirmwareUpdate& update)
    {
        // The 30 s deadline only bounds the wait: the thread is joined either way, and the state
        // it ended in is returned for the test to compare.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (update.GetState() != 5 && update.GetState() != 6 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        update.JoinUpdateThread();
        return update.GetState();
    }
    // Every call writes over the same update.dfu in the scratch folder.
    std::string Firmware(size_t size, uint16_t version = kNewVersion)
    {
        return mFolder.Write("update.dfu", test::FirmwareFile(size, version));
    }
    // Names in the redirected temporary folder; empty means every temporary image copy was
    // removed.
    std::vector<std::string> TemporaryFiles() const { return mFolder.Entries("tmp"); }

    static std::vector<std::string> Journal() { return ZRMXManagerJournal_Entries(); }

    test::TemporaryFolder mFolder;
    uint32_t mDevice = 0;
};

// The driver must receive the file minus its 16-byte suffix: 2048 bytes give a 2032-byte image, 17
// bytes a 1-byte image. Each pass starts on the same helper, so each stop must also free the
// driver's image and the temporary copy.
TEST_F(ZRMXFirmwareUpdateTest, TheImageIsTheFileWithoutItsSuffix)
{
    // The stall keeps the download at its start while the image is checked.
    const MXDRV_DfuBehaviour stalled{0, TUSBAUDIO_DFU_SUCCEEDED, 0, 1};
    driver().MXDRV_SetDfuBehaviour(&stalled);
    for (size_t size : {2048u, 1040u, 1030u, 1024u, 17u})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> file = test::FirmwareFile(size, kNewVersion);
        Usb().SetFirmwareFile(mFolder.Write("image.dfu", file));
        ASSERT_EQ(ZRAVResult::Ok, Usb().StartFimrwareUpgrade().GetResultCode());
        // 4096 bytes hold the largest image; the resize keeps only what the driver copied out.
        std::vector<uint8_t> image(4096);
        image.resize(driver().MXDRV_GetFirmwareImage(image.data(), static_cast<uint32_t>(image.size())));
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end() - 16), image);

        // The temporary copy is the user's alone while the download runs.
        const std::string temporary = ZonString_Utf16ToUtf8(Usb().GetTemporaryImagePath());
        // The expected prefix is the scratch path plus the five characters of "/tmp/".
        ASSERT_EQ(mFolder.Path() + "/tmp/", temporary.substr(0, mFolder.Path().size() + 5));
        struct stat info;
        // lstat rather than stat, so a symbolic link is seen as itself and fails S_ISREG.
        ASSERT_EQ(0, ::lstat(temporary.c_str(), &info));
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // Only the owner may read and write: mode 0600 with no group or other bits.
        EXPECT_EQ(0600u, info.st_mode & 0777u);

        ASSERT_EQ(ZRAVResult::Ok, Usb().StopFirmwareUpgrade().GetResultCode());
        EXPECT_FALSE(Usb().IsUpgradeRunning());
        EXPECT_TRUE(TemporaryFiles().empty());
        // A null buffer asks only for the size; 0 means the driver dropped the image.
        EXPECT_EQ(0u, driver().MXDRV_GetFirmwareImage(nullptr, 0));
    }
    // After the last stop nothing runs, so another stop is refused.
    EXPECT_EQ(ZRAVResult::ErrInvalidState, Usb().StopFirmwareUpgrade().GetResultCode());
}

// Each pass scripts a download that reaches 100 and ends in the given driver state. Afterwards the
// driver and device are reset to version 1.0.2, so the next pass starts from the old firmware
// again.
TEST_F(ZRMXFirmwareUpdateTest, UpdatesEndToEnd)
{
    // The driver ends in 5, or in 4 (the device restarts), reported as 5.
    for (uint32_t finalState : {TUSBAUDIO_DFU_SUCCEEDED, TUSBAUDIO_DFU_RESTARTING})
    {
        SCOPED_TRACE(finalState);
        ZRMXManagerJournal_Clear();
        const MXDRV_DfuBehaviour behaviour{100, finalState, 0, 0};
        driver().MXDRV_SetDfuBehaviour(&behaviour);
        const std::string path = Firmware(2048);
        auto update = std::make_shared<ZRMXFirmwareUpdate>(Fast());
        // State 0 means nothing has started yet.
        EXPECT_EQ(0, update->GetState());
        EXPECT_EQ(kNewVersion, update->GetFirmwareVersionFromFile(path).ToInt64());
        ZRMX_Settings::ZRMXInputSelector selector;
        selector.SetProductId(110);
        update->SetInputSelector(selector);

        ASSERT_EQ(ZRAVResult::Ok, update->DoFirmwareUpdate(path).GetResultCode());
        EXPECT_EQ(5, WaitForEnd(*update));
        // Progress reaches 100 and the journal shows the full stop-and-restart sequence.
        EXPECT_EQ(100, update->GetProgress());
        EXPECT_EQ(kSucceeded, Journal());
        EXPECT_FALSE(Usb().IsUpgradeRunning());
        EXPECT_TRUE(TemporaryFiles().empty());

        // The device came back with the new firmware.
        ASSERT_EQ(ZRAVResult::Ok, Usb().UpdateDevices(false).GetResultCode());
        EXPECT_EQ(kNewVersion, Usb().GetDeviceInfo().revision);
        EXPECT_TRUE(Usb().IsMicrophoneConnected(false));
        // Puts the old device back for the next pass.
        driver().MXDRV_Reset();
        mDevice = driver().Add(110, 0x0102);
        ASSERT_EQ(ZRAVResult::Ok, Usb().UpdateDevices(false).GetResultCode());
    }
}

// The scripted download breaks off partway and the driver reports failure. The thread therefore
// ends in 6 with notifications restored and mixing still stopped.
TEST_F(ZRMXFirmwareUpdateTest, DriverFailureLeavesMixingStopped)
{
    const MXDRV_DfuBehaviour failing{256, TUSBAUDIO_DFU_SUCCEEDED, 1000, 0};
    driver().MXDRV_SetDfuBehaviour(&failing);
    ZRMXFirmwareUpdate update(Fast());
    ASSERT_EQ(ZRAVResult::Ok, update.DoFirmwareUpdate(Firmware(2048)).GetResultCode());
    EXPECT_EQ(6, WaitForEnd(update));
    EXPECT_EQ(kFailed, Journal());
    EXPECT_FALSE(Usb().IsUpgradeRunning());
    EXPECT_TRUE(TemporaryFiles().empty());
    // The progress stays where the download broke off.
    EXPECT_GT(update.GetProgress(), 0);
    EXPECT_LT(update.GetProgress(), 100);
}

// Two ways a download goes nowhere: the driver never moves, or no status query ever answers. The
// small limits let the thread give up after 20 polls without progress or 10 failed queries.
TEST_F(ZRMXFirmwareUpdateTest, AStalledOrSilentDriverEndsInTheFailedState)
{
    ZRMXFirmwareUpdate::LoopLimits limits = Fast();
    limits.maxPollsWithoutProgress = 20;
    limits.maxFailedQueries = 10;
    {
        const MXDRV_DfuBehaviour stalled{0, TUSBAUDIO_DFU_SUCCEEDED, 0, 1};
        driver().MXDRV_SetDfuBehaviour(&stalled);
        ZRMXFirmwareUpdate update(limits);
        ASSERT_EQ(ZRAVResult::Ok, update.DoFirmwareUpdate(Firmware(2048)).GetResultCode());
        EXPECT_EQ(6, WaitForEnd(update));
        EXPECT_EQ(kFailed, Journal());
        EXPECT_FALSE(Usb().IsUpgradeRunning());
        // A 0 from the state query means the driver no longer holds a download; while one runs it
        // returns 1, as the next test shows.
        EXPECT_EQ(0, driver().MXDRV_GetDfuState(nullptr, nullptr, nullptr));
    }
    {
        // Every status query fails.
        driver().MXDRV_SetDfuBehaviour(nullptr);
        driver().MXDRV_SetFault("TUSBAUDIO_GetDfuStatus", 0xE0001000u, 0, -1);
        ZRMXFirmwareUpdate update(limits);
        ASSERT_EQ(ZRAVResult::Ok, update.DoFirmwareUpdate(Firmware(2048)).GetResultCode());
        EXPECT_EQ(6, WaitForEnd(update));
        // With no status ever read, the progress never leaves 0.
        EXPECT_EQ(0, update.GetProgress());
        EXPECT_FALSE(Usb().IsUpgradeRunning());
        EXPECT_TRUE(TemporaryFiles().empty());
        driver().MXDRV_ClearFaults();
    }
}

// The stalled download keeps the first update running. Every further start, from the same or
// another updater, gets ErrInvalidState, and the process-wide helper stays open.
TEST_F(ZRMXFirmwareUpdateTest, WhileItRunsASecondStartIsRefusedAndTheHelperStays)
{
    auto helper = GetMicrophoneHelperForDevice().lock();
    ASSERT_TRUE(helper);
    const MXDRV_DfuBehaviour stalled{0, TUSBAUDIO_DFU_SUCCEEDED, 0, 1};
    driver().MXDRV_SetDfuBehaviour(&stalled);
    auto update = std::make_shared<ZRMXFirmwareUpdate>(Fast());
    const std::string path = Firmware(2048);
    ASSERT_EQ(ZRAVResult::Ok, update->DoFirmwareUpdate(path).GetResultCode());

    EXPECT_EQ(ZRAVResult::ErrInvalidState, update->DoFirmwareUpdate(path).GetResultCode());
    auto other = std::make_shared<ZRMXFirmwareUpdate>(Fast());
    EXPECT_EQ(ZRAVResult::ErrInvalidState, other->DoFirmwareUpdate(path).GetResultCode());
    EXPECT_TRUE(Usb().IsUpgradeRunning());

    // A helper lookup finds no microphone while the download runs, yet keeps
    // the helper and with it the open device and the download.
    EXPECT_EQ(helper, GetMicrophoneHelperForDevice().lock());
    // After this reset the weak pointer still reaches a live helper, so the test's copy was not
    // its only owner.
    helper.reset();
    EXPECT_FALSE(GetMicrophoneHelperForDevice().expired());
    uint32_t state = 0;
    // 1 means the driver still has a download, and its state is anything but failed.
    EXPECT_EQ(1, driver().MXDRV_GetDfuState(&state, nullptr, nullptr));
    EXPECT_NE(TUSBAUDIO_DFU_FAILED, state);
    EXPECT_NE(0u, Usb().GetDeviceHandle());

    // The driver moves again and the download ends well.
    driver().MXDRV_SetDfuBehaviour(nullptr);
    // Only the shared updaters are kept for the engine's de-initialisation.
    update.reset();
    // Waits for the now unstalled thread to finish, after which the full success journal is
    // expected.
    ZRMXFirmwareUpdate::JoinUpdateThreads();
    EXPECT_FALSE(Usb().IsUpgradeRunning());
    EXPECT_EQ(kSucceeded, Journal());
}

// Every case must fail before the driver is asked to load an image. State stays 0, nothing runs,
// and the journal and temporary folder stay empty.
TEST_F(ZRMXFirmwareUpdateTest, StartFailuresTouchNothing)
{
    struct Case
    {
        const char* what;
        std::string path;
        int expected;
        // The warning that says why, or none (the missing file is reported
        // on the standard output).
        const char* logged;
    };
    const std::string missing = mFolder.Path() + "/missing.dfu";
    // A 16-byte file is all suffix and a 9-byte one is shorter than a suffix, so neither leaves an
    // image; the warning quotes the size.
    const std::vector<Case> cases = {
        {"empty path", "", ZRAVResult::ErrNotInitialized, "No firmware specified"},
        {"missing file", missing, ZRAVResult::ErrNotInitialized, nullptr},
        {"no image, only a suffix", mFolder.Write("suffix.dfu", test::FirmwareFile(16, kNewVersion)),
         ZRAVResult::ErrNotInitialized, "Firmware file holds no image (16 bytes)"},
        {"shorter than a suffix", mFolder.Write("short.dfu", std::vector<uint8_t>(9, 0x5A)),
         ZRAVResult::ErrNotInitialized, "Firmware file holds no image (9 bytes)"},
        {"empty file", mFolder.Write("empty.dfu", {}), ZRAVResult::ErrNotInitialized,
         "Firmware file holds no image (0 bytes)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZRMXFirmwareUpdate update(Fast());
        // Collects framework log lines for this case only; the stdout capture catches what a
        // failed open prints.
        FrameworkLogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.expected, update.DoFirmwareUpdate(c.path).GetResultCode());
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.path == missing)
        {
            EXPECT_NE(std::string::npos, printed.find("\n** ERROR ** First CreateFile failed: ")) << printed;
        }
        // Only warnings from the start method count, so unrelated log lines cannot break the
        // one-warning expectation.
        const std::vector<std::string> warnings = log.LinesWith({" wrn ", "ZRMXUSBAudioHelper::StartFimrwareUpgrade"});
        if (c.logged != nullptr)
        {
            // On failure, prints how many lines were captured in all.
            ASSERT_EQ(1u, warnings.size()) << log.Texts().size();
            EXPECT_NE(std::string::npos, warnings[0].find(c.logged)) << warnings[0];
        }
        else
        {
            EXPECT_TRUE(warnings.empty());
        }
        EXPECT_EQ(0, update.GetState());
        EXPECT_FALSE(Usb().IsUpgradeRunning());
    }
    // No case got as far as loading an image into the driver.
    EXPECT_EQ(0u, driver().MXDRV_GetCallCount("TUSBAUDIO_LoadFirmwareImageFromFile"));
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(TemporaryFiles().empty());
}

// A single failing driver call at either step must undo the start: the loaded image is dropped,
// the temporary copy is removed and the manager is never switched.
TEST_F(ZRMXFirmwareUpdateTest, DriverRefusalsUndoTheStart)
{
    struct Case
    {
        const char* call;
        int expected;
    };
    for (const Case& c : {Case{"TUSBAUDIO_LoadFirmwareImageFromFile", ZRAVResult::ErrNotFound},
                          Case{"TUSBAUDIO_StartDfuDownload", ZRAVResult::ErrInvalidState}})
    {
        SCOPED_TRACE(c.call);
        // The count of 1 fails only the next such call, unlike the -1 used elsewhere for every
        // call.
        driver().MXDRV_SetFault(c.call, 0xE0001000u, 0, 1);
        ZRMXFirmwareUpdate update(Fast());
        // A refused load gives ErrNotFound; a refused download start gives ErrInvalidState.
        EXPECT_EQ(c.expected, update.DoFirmwareUpdate(Firmware(1040)).GetResultCode());
        EXPECT_FALSE(Usb().IsUpgradeRunning());
        EXPECT_EQ(0u, driver().MXDRV_GetFirmwareImage(nullptr, 0));
        EXPECT_TRUE(TemporaryFiles().empty());
        driver().MXDRV_ClearFaults();
    }
    EXPECT_TRUE(Journal().empty());
}

// Breaking the copy into the temporary folder at its read or at its write makes the start fail
// with ErrNotInitialized, print the failing call and leave no temporary file.
TEST_F(ZRMXFirmwareUpdateTest, CopyFailuresAreReported)
{
    struct Case
    {
        const char* call;
        const char* printed;
    };
    for (const Case& c : {Case{"ReadFile", "ReadFile failed"}, Case{"WriteFile", "WriteFile failed"}})
    {
        SCOPED_TRACE(c.call);
        sim::SetFault(c.call, 5, 1);
        Usb().SetFirmwareFile(Firmware(2048));
        testing::internal::CaptureStdout();
        EXPECT_EQ(ZRAVResult::ErrNotInitialized, Usb().StartFimrwareUpgrade().GetResultCode());
        const std::string printed = testing::internal::GetCapturedStdout();
        // The printed error names the call, followed by the fault's message.
        EXPECT_NE(std::string::npos, printed.find(std::string("** ERROR ** ") + c.printed + ": Access"))
            << printed;
        EXPECT_FALSE(Usb().IsUpgradeRunning());
        EXPECT_TRUE(TemporaryFiles().empty());
    }
    // Without a temporary file name the image goes to Firmware/Temp.dfu
    // beside the program; a missing folder there fails silently.
    sim::SetFault("GetTempFileNameW", 5, 1);
    testing::internal::CaptureStdout();
    // No SetFirmwareFile here: the file set in the last pass is used again, and the start fails
    // without printing anything.
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, Usb().StartFimrwareUpgrade().GetResultCode());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// GetFirmwareUpdater returns a weak pointer and replaces its updater on each call. The previous
// updater expires unless an update thread still holds it.
TEST_F(ZRMXFirmwareUpdateTest, TheManagerMakesANewUpdaterOnEveryRequest)
{
    std::weak_ptr<ZRMXFirmwareUpdateInterface> first = ZRMXManager::GetZRMXManager()->GetFirmwareUpdater("");
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(0, first.lock()->GetState());
    std::weak_ptr<ZRMXFirmwareUpdateInterface> second = ZRMXManager::GetZRMXManager()->GetFirmwareUpdater("x");
    EXPECT_TRUE(first.expired());
    ASSERT_FALSE(second.expired());

    // The manager's updater runs the download; releasing it meanwhile leaves
    // the download running until the engine joins it.
    const MXDRV_DfuBehaviour behaviour{512, TUSBAUDIO_DFU_SUCCEEDED, 0, 0};
    driver().MXDRV_SetDfuBehaviour(&behaviour);
    ASSERT_EQ(ZRAVResult::Ok, second.lock()->DoFirmwareUpdate(Firmware(2048)).GetResultCode());
    // A new request replaces the manager's updater, yet the running thread keeps the old one alive
    // until JoinUpdateThreads.
    ZRMXManager::GetZRMXManager()->GetFirmwareUpdater("");
    EXPECT_FALSE(second.expired());
    ZRMXFirmwareUpdate::JoinUpdateThreads();
    EXPECT_TRUE(second.expired());
    EXPECT_FALSE(Usb().IsUpgradeRunning());
    EXPECT_EQ(kSucceeded, Journal());
    ASSERT_EQ(ZRAVResult::Ok, Usb().UpdateDevices(false).GetResultCode());
    // The download completed, so the device now reports the file's version.
    EXPECT_EQ(kNewVersion, Usb().GetDeviceInfo().revision);
}

// A default-built updater: reset is not implemented and leaves progress and state at 0, and a
// missing file reads as version 0.
TEST_F(ZRMXFirmwareUpdateTest, ResetOnlyClearsTheProgress)
{
    ZRMXFirmwareUpdate update;
    EXPECT_EQ(ZRAVResult::ErrNotImplemented, update.ResetFirmwareUpdate().GetResultCode());
    EXPECT_EQ(0, update.GetProgress());
    EXPECT_EQ(0, update.GetState());
    EXPECT_EQ(0, update.GetFirmwareVersionFromFile(mFolder.Path() + "/none.dfu").ToInt64());
    // Prepare and finish switch the manager as the update thread does.
    update.PrepareFirmwareUpdate();
    update.FinishFirmwareUpdate();
    EXPECT_EQ(kSucceeded, Journal());
}

} // namespace
