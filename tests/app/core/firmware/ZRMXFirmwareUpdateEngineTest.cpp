#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXEngineHelpersFirmware.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXManager.h"

#include "SimDevices.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "WinUser.h"

#include "../../../engine/device/support/UsbAudioDriverTestSupport.h"
#include "support/FirmwareServiceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using namespace mixora;
using firmwaretest::CountingDelegate;
using firmwaretest::DialogUser;
using firmwaretest::RunUntil;

// The default simulated machine without microphones, a settings folder and a
// temporary folder of the test's own, and a freshly initialised engine. The
// engine's firmware file of the first model (version 1.3.7) lies in
// "Firmware" beside the test program.
class FirmwareUpdateOnEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        firmwaretest::Application();
        sim::ResetMachine();
        sim::LoadDefaultScenario();
        ASSERT_TRUE(driver().Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        ASSERT_TRUE(mFolder.isValid());
        ASSERT_TRUE(QDir(mFolder.path()).mkpath(QStringLiteral("roaming")));
        ASSERT_TRUE(QDir(mFolder.path()).mkpath(QStringLiteral("tmp")));
        sim::SetRoamingAppDataFolder((mFolder.path() + QStringLiteral("/roaming")).toStdString());
        sim::SetTempFolder((mFolder.path() + QStringLiteral("/tmp")).toStdString());
        ASSERT_TRUE(engine()->Init("").Succeeded());
        engine()->EnableDeviceNotification(true);
        // The engine hears that the microphones of an earlier test went, and
        // drops what it kept of them.
        Announce();
        engine()->GetFirstDFUMicrophone();
        ASSERT_FALSE(engine()->IsMicrophoneConnected());
        ASSERT_FALSE(engine()->IsDFUMicrophoneConnected());
    }
    void TearDown() override
    {
        // De-initialising joins the updates' threads.
        engine()->Deinit();
        driver().MXDRV_Reset();
        Update();
        sim::SetTempFolder("");
        sim::SetRoamingAppDataFolder("");
        sim::ResetMachine();
    }
    static test::UsbAudioDriverControl& driver() { return test::MachineDriver(); }
    // The engine hears of devices that came or went.
    static void Update() { MixoraPumpMessages(); }
    static ZRMXManager* engine() { return ZRMXManager::GetZRMXManager(); }

    // A microphone on the driver; the machine's microphone function goes and
    // comes back, so that the engine looks at the driver's devices again.
    static uint32_t Connect(uint16_t productId, uint16_t revision = 0x0102)
    {
        const uint32_t device = driver().Add(productId, revision);
        Announce();
        return device;
    }
    static void Announce()
    {
        sim::UnplugDevice(kMicrophoneFunction);
        sim::PlugDevice(kMicrophoneFunction);
        Update();
    }
    static constexpr const char* kMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";

    // A firmware file of the version; 1 KiB of image and the suffix.
    QString WriteFirmware(uint16_t version)
    {
        QByteArray bytes(1024 + 16, '\x5a');
        bytes[6] = static_cast<char>(0x30 | ((version >> 8) & 0x0F));
        bytes[8] = static_cast<char>(0x30 | ((version >> 4) & 0x0F));
        bytes[10] = static_cast<char>(0x30 | (version & 0x0F));
        const QString path = mFolder.path() + QStringLiteral("/chosen.dfu");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    uint16_t Revision(uint32_t device)
    {
        MXDRV_DeviceInfo info{};
        driver().MXDRV_GetDeviceInfo(device, &info);
        return info.revision;
    }

    QTemporaryDir mFolder;
};

TEST_F(FirmwareUpdateOnEngine, AvailableVersionIsTheEngineFileOfTheMainMicrophone)
{
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    const ZRMXFirmwareVersion none = ZRMXEngineHelpers::availableFirmwareVersion();
    EXPECT_EQ(ZRMXFirmwareVersion(ZRMXFirmwareVersion::Unknown), none);
    EXPECT_FALSE(none.IsValid());

    Connect(110);
    ASSERT_TRUE(engine()->IsMicrophoneConnected());
    EXPECT_EQ(ZRMXFirmwareVersion(0x137), ZRMXEngineHelpers::availableFirmwareVersion());
}

TEST_F(FirmwareUpdateOnEngine, AvailableVersionIsUnknownWithoutTheModelsFile)
{
    // No file of the third model lies beside the test program.
    Connect(114);
    ASSERT_TRUE(engine()->IsMicrophoneConnected());
    EXPECT_EQ(ZRMXFirmwareVersion(ZRMXFirmwareVersion::Unknown), ZRMXEngineHelpers::availableFirmwareVersion());
}

// A chosen file goes to the microphone: the run ends in state 5 with the
// success text and "OK", the delegate is told once and the microphone comes
// back with the file's version.
TEST_F(FirmwareUpdateOnEngine, SimulatedUpdateEndsInSuccess)
{
    const uint32_t device = Connect(110);
    ASSERT_TRUE(engine()->IsMicrophoneConnected());
    const QString file = WriteFirmware(0x145);
    ASSERT_FALSE(file.isEmpty());

    QWidget parent;
    DialogUser user(&parent);
    auto delegate = std::make_shared<CountingDelegate>();
    ZRMXFirmwareUpdateService service;
    service.firmwarePath = file;
    service.microphoneType = ZRMXMicrophoneTypeModel1;
    service.updater = engine()->GetFirmwareUpdater(std::string()).lock();
    ASSERT_TRUE(service.updater);
    const auto updater = service.updater;
    service.start(&parent, delegate);

    ASSERT_TRUE(RunUntil([&] { return delegate->calls > 0; }, 60000));
    RunUntil([] { return false; }, 300); // room for a stray call
    EXPECT_EQ(5, updater->GetState());
    EXPECT_EQ(QStringLiteral("\nUpdate successful.\n"), user.view().text);
    EXPECT_EQ(QStringLiteral("OK"), user.view().buttonText);
    EXPECT_EQ(1, delegate->calls);
    EXPECT_EQ(nullptr, user.dialog());
    EXPECT_EQ(0x145, Revision(device));
}

// A microphone found in firmware mode is repaired with the engine's file
// for its model; the main view model is the delegate.
TEST_F(FirmwareUpdateOnEngine, MainViewModelRepairsAMicrophoneInFirmwareMode)
{
    const uint32_t device = Connect(111);
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    ASSERT_TRUE(engine()->IsDFUMicrophoneConnected());

    MainViewModel* viewModel = MainViewModel::instance();
    ASSERT_NE(nullptr, viewModel->mainWindow());
    DialogUser user(viewModel->mainWindow());
    bool runningWhileShown = false;
    user.setBeforePress([&] { runningWhileShown = viewModel->isFirmwareUpdateRunning(); });
    viewModel->startMicrophoneRepair();
    ASSERT_TRUE(RunUntil([&] { return user.view().pressed && !viewModel->isFirmwareUpdateRunning(); }, 60000));
    EXPECT_TRUE(runningWhileShown);
    EXPECT_EQ(QStringLiteral("\nUpdate successful.\n"), user.view().text);
    EXPECT_EQ(0x137, Revision(device));

    // With a microphone in normal mode there is nothing to repair.
    driver().MXDRV_Reset();
    Connect(110);
    ASSERT_TRUE(engine()->IsMicrophoneConnected());
    viewModel->startMicrophoneRepair();
    EXPECT_FALSE(viewModel->isFirmwareUpdateRunning());
    EXPECT_EQ(nullptr, user.dialog());
}

// No firmware file of the third model lies beside the test program: the
// repair shows the failure, starts no download and ends the running state.
TEST_F(FirmwareUpdateOnEngine, RepairWithoutTheModelsFileShowsTheFailure)
{
    const uint32_t device = Connect(115);
    ASSERT_TRUE(engine()->IsDFUMicrophoneConnected());
    MainViewModel* viewModel = MainViewModel::instance();
    DialogUser user(viewModel->mainWindow());
    const uint32_t downloads = driver().MXDRV_GetCallCount("TUSBAUDIO_StartDfuDownload");
    viewModel->startMicrophoneRepair();
    EXPECT_TRUE(user.view().pressed);
    EXPECT_EQ(ZRMXFirmwareUpdateService::stateText(6), user.view().text);
    EXPECT_FALSE(viewModel->isFirmwareUpdateRunning());
    EXPECT_EQ(downloads, driver().MXDRV_GetCallCount("TUSBAUDIO_StartDfuDownload"));
    EXPECT_EQ(0x0102, Revision(device));
}

} // namespace
