// The engine's shutdown while other threads work in it: a firmware download
// that runs when the program quits, the device observers whose release takes
// locks of their own, and the update thread's switches of the device
// notifications.

#include "support/ManagerMachineFixture.h"

#include "ZRMXDeviceObserverBase.h"
#include "ZRMXFirmwareUpdate.h"
#include "ZRMXFirmwareUpdateInterface.h"

#include "WinCom.h"

#include "../../device/support/FirmwareTestSupport.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace mixora;

// What the update thread asks of the manager around a download that ends
// well.
const std::vector<std::string> kUpdateSteps = {"EnableDeviceNotification(false)", "StopMixing",
                                               "EnableDeviceNotification(true)", "StartMixing"};

// A device observer that notes, when it is released, how far the shutdown
// had come and whether another thread could have taken the manager's locks.
class ReleaseProbe : public ZRMXDeviceObserverBase
{
public:
    struct Seen
    {
        bool released = false;
        bool locksFree = false;
        bool mixing = true;
        bool settingsSaved = false;
        bool deviceOpen = false;
        int comInitialisations = 0;
    };

    ReleaseProbe(Seen& seen, std::string settingsFile)
        : ZRMXDeviceObserverBase("Release Probe", ZRMXDeviceObserverBase::GetMyObjectProperties()), mSeen(seen),
          mSettingsFile(std::move(settingsFile))
    {
    }
    ~ReleaseProbe() override
    {
        mSeen.released = true;
        mSeen.locksFree = ZRMXManagerTestAccess::LocksAreFree();
        mSeen.mixing = ZRMXManager::GetZRMXManager()->IsMixing();
        mSeen.settingsSaved = std::ifstream(mSettingsFile).good();
        mSeen.deviceOpen = ZRMXUSBAudioHelper::GetInstance().GetDeviceHandle() != 0;
        mSeen.comInitialisations = MixoraCoInitializeCount();
    }
    ZRAVResult Init() override { return ZRAVResult(ZRAVResult::Ok); }
    void Deinit() override {}
    bool IsEndpointObserver() override { return false; }

private:
    Seen& mSeen;
    std::string mSettingsFile;
};

// The default machine with the microphone and a started manager, and a
// temporary folder of the case's own for the firmware image.
class ManagerShutdown : public test::ManagerMachineFixture
{
protected:
    void SetUp() override
    {
        test::ManagerMachineFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(0, ::mkdir(mFolder.File("tmp").c_str(), 0700));
        sim::SetTempFolder(mFolder.File("tmp"));
    }
    void TearDown() override
    {
        // An update that a failed case left running ends before the machine
        // is reset.
        ZRMXFirmwareUpdate::JoinUpdateThreads();
        ZRMXUSBAudioHelper::GetInstance().StopFirmwareUpgrade();
        driver().MXDRV_SetDfuBehaviour(nullptr);
        sim::SetTempFolder("");
        test::ManagerMachineFixture::TearDown();
    }
    std::string SettingsFile() const { return mFolder.Path() + "/Tervane/Mixora/Settings.json"; }
};

// The program quits while the firmware progress shows: the quit waits for
// the download's end, the microphone comes back in normal mode with the new
// firmware, and nothing of the update is left to run. The end of the update
// runs while the program's thread waits in the quit (with mixing on, it
// starts the mixers again).
TEST_F(ManagerShutdown, AQuitDuringAFirmwareDownloadReturnsOnlyAfterTheUpdateEnded)
{
    struct Case
    {
        const char* what;
        uint16_t productId;
        bool mixing;
    };
    const std::vector<uint8_t> bytes = test::FirmwareFile(2048, 0x137);
    const std::string firmware = mFolder.Write("tessel.dfu", std::string(bytes.begin(), bytes.end()));
    for (const Case& c : {Case{"repair of a microphone in firmware mode", 111, false},
                          Case{"update of a microphone in use", 110, true}})
    {
        SCOPED_TRACE(c.what);
        driver().MXDRV_SetDfuBehaviour(nullptr);
        driver().MXDRV_Reset();
        mDevice = driver().Add(c.productId);
        Update();
        ASSERT_TRUE(manager()->Init("").Succeeded());
        ZRMXManagerTestAccess::RefreshMicrophoneCache();
        if (c.mixing)
        {
            ASSERT_EQ(ZRAVResult::Ok, Configure());
        }
        ZRMXManagerJournal_Clear();
        // A quarter of the image each poll: the download goes on for several
        // polls after its first bytes.
        const MXDRV_DfuBehaviour slow{512, TUSBAUDIO_DFU_SUCCEEDED, 0, 0};
        driver().MXDRV_SetDfuBehaviour(&slow);

        // The program's own way: the manager's updater, held by the program.
        std::shared_ptr<ZRMXFirmwareUpdateInterface> updater = manager()->GetFirmwareUpdater("").lock();
        ASSERT_TRUE(updater);
        ASSERT_EQ(ZRAVResult::Ok, updater->DoFirmwareUpdate(firmware).GetResultCode());
        ASSERT_TRUE(test::WaitUntil([&] { return updater->GetState() == 3; }));
        uint32_t current = 0;
        uint32_t total = 0;
        ASSERT_EQ(1, driver().MXDRV_GetDfuState(nullptr, &current, &total));
        ASSERT_LT(current, total);

        manager()->Deinit();

        EXPECT_EQ(5, updater->GetState());
        EXPECT_EQ(100, updater->GetProgress());
        EXPECT_EQ(kUpdateSteps, ZRMXManagerJournal_Entries());
        EXPECT_FALSE(ZRMXUSBAudioHelper::GetInstance().IsUpgradeRunning());
        EXPECT_FALSE(manager()->IsMixing());
        MXDRV_DeviceInfo info{};
        ASSERT_EQ(1, driver().MXDRV_GetDeviceInfo(mDevice, &info));
        EXPECT_EQ(110, info.productId);
        EXPECT_EQ(0x137, info.revision);
        EXPECT_EQ(0u, info.openHandles);
        // The update's thread holds the updater no more: the program's
        // reference is the last.
        const std::weak_ptr<ZRMXFirmwareUpdateInterface> left = updater;
        updater.reset();
        EXPECT_TRUE(left.expired());
    }
}

// The device observers go between the save and the close of the device, and
// with neither of the manager's locks held: a device notification holds its
// observer's lock while it waits for the microphone lock.
TEST_F(ManagerShutdown, TheDeviceObserversGoWithoutTheManagersLocksBetweenTheSaveAndTheClose)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    ASSERT_TRUE(manager()->IsMixing());
    ReleaseProbe::Seen seen;
    ZRMXManagerTestAccess::AddDeviceObserver(std::make_shared<ReleaseProbe>(seen, SettingsFile()));
    ASSERT_EQ(0, std::remove(SettingsFile().c_str()));
    const int comInitialisations = MixoraCoInitializeCount();

    manager()->Deinit();

    ASSERT_TRUE(seen.released);
    EXPECT_TRUE(seen.locksFree);
    EXPECT_FALSE(seen.mixing);
    EXPECT_TRUE(seen.settingsSaved);
    EXPECT_TRUE(seen.deviceOpen);
    EXPECT_EQ(comInitialisations, seen.comInitialisations);
    EXPECT_EQ(0u, ZRMXUSBAudioHelper::GetInstance().GetDeviceHandle());
    EXPECT_EQ(comInitialisations - 1, MixoraCoInitializeCount());
}

// The update thread switches the device notifications while the program's
// thread starts the engine again or shuts it down: both reach the same
// observer list (a race that ThreadSanitizer reports when the list is not
// guarded).
TEST_F(ManagerShutdown, NotificationSwitchesFromAnotherThreadMeetInitAndDeinit)
{
    std::atomic<int> rounds{0};
    std::atomic<bool> done{false};
    std::thread switcher(
        [&]
        {
            while (!done.load())
            {
                manager()->EnableDeviceNotification(false);
                manager()->EnableDeviceNotification(true);
                ++rounds;
            }
        });
    const bool started = test::WaitUntil([&] { return rounds.load() > 0; });
    bool initialised = true;
    for (int pass = 0; pass < 3 && started; ++pass)
    {
        manager()->Deinit();
        initialised = initialised && manager()->Init("").Succeeded();
    }
    const int before = rounds.load();
    const bool continued = test::WaitUntil([&] { return rounds.load() > before; });
    done = true;
    switcher.join();
    EXPECT_TRUE(started);
    EXPECT_TRUE(initialised);
    EXPECT_TRUE(continued);
}

} // namespace
