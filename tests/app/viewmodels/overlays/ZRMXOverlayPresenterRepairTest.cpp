// The broken-microphone overlay's repair on the simulated machine: the
// presenter's owner, the main view model, starts the firmware update of the
// microphone found in firmware mode.

#include "ZRMXOverlayPresenter.h"

#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXBrokenMicOverlayView.h"
#include "ZRMXFirmwareUpdateService.h"
#include "ZRMXManager.h"
#include "ZRMXUpdateProgressDialog.h"
#include "ZRMXViewResources.h"

#include "SimDevices.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "WinUser.h"

#include "../../../engine/device/support/UsbAudioDriverTestSupport.h"
#include "support/EventWait.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace overlay_presenter_repair_test
{

using namespace mixora;
using mixora::apptest::RunUntil;

// The device function the setup unplugs and plugs again, after which the engine sees only a
// firmware-mode microphone.
constexpr const char* kMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";

// The default simulated machine with a microphone of the third model in
// firmware mode (no firmware file of that model lies beside the test
// program), a settings folder of the test's own and a fresh engine.
class OverlayPresenterRepair : public ::testing::Test
{
protected:
    // The order matters: the driver is loaded, registered and reset, and the roaming folder is
    // set, all before Init, so the engine starts on a clean driver with its settings under the
    // test's own folder.
    void SetUp() override
    {
        mixora::test::ViewModelsTestApplication();
        ZRMXLoadViewResources();
        sim::ResetMachine();
        sim::LoadDefaultScenario();
        // The streamed macro puts the driver file into the failure message.
        ASSERT_TRUE(driver().Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        ASSERT_TRUE(mFolder.isValid());
        ASSERT_TRUE(QDir(mFolder.path()).mkpath(QStringLiteral("roaming")));
        sim::SetRoamingAppDataFolder((mFolder.path() + QStringLiteral("/roaming")).toStdString());
        ASSERT_TRUE(engine()->Init("").Succeeded());
        engine()->EnableDeviceNotification(true);
        driver().Add(115);
        // Unplugging first makes the plug a fresh arrival, which the device notification enabled
        // above reports.
        sim::UnplugDevice(kMicrophoneFunction);
        sim::PlugDevice(kMicrophoneFunction);
        // Delivers that notification, so the connection checks below see the plugged microphone.
        MixoraPumpMessages();
        ASSERT_FALSE(engine()->IsMicrophoneConnected());
        ASSERT_TRUE(engine()->IsDFUMicrophoneConnected());
    }
    void TearDown() override
    {
        // The roaming folder is cleared before mFolder is removed with the fixture, so later code
        // never points at a deleted folder.
        engine()->Deinit();
        driver().MXDRV_Reset();
        MixoraPumpMessages();
        sim::SetRoamingAppDataFolder("");
        sim::ResetMachine();
    }
    static test::UsbAudioDriverControl& driver() { return test::MachineDriver(); }
    static ZRMXManager* engine() { return ZRMXManager::GetZRMXManager(); }

    QTemporaryDir mFolder;
};

TEST_F(OverlayPresenterRepair, RepairStartsTheUpdateThroughTheOwnerAndShowsTheFirmwareUpdateOverlay)
{
    MainViewModel* owner = MainViewModel::instance();
    MainWindow* window = owner->mainWindow();
    ASSERT_NE(nullptr, window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The main view model is passed as owner, so the repair click goes through it rather than only
    // switching overlays.
    ZRMXOverlayPresenter presenter(window, owner);
    presenter.showBrokenMicOverlay();
    auto* repair = presenter.currentOverlay->findChild<QPushButton*>(QStringLiteral("repairButton"));
    ASSERT_NE(nullptr, repair);

    // The update's dialog tells its end; the user presses its button.
    QString shownText;
    // A zero-interval timer plays the user while the repair click is handled: once the update
    // dialog shows its button, it records the label and clicks. A non-empty shownText stops any
    // second click.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout,
                     [&]
                     {
                         auto* dialog = window->findChild<ZRMXUpdateProgressDialog*>();
                         if (dialog == nullptr || !dialog->isVisible() || !dialog->button()->isVisible() ||
                             !shownText.isEmpty())
                             return;
                         shownText = dialog->labelText();
                         QTest::mouseClick(dialog->button(), Qt::LeftButton);
                     });
    user.start(0);
    // Taken before the click, so the equal count below shows that the repair started no DFU
    // download.
    const uint32_t downloads = driver().MXDRV_GetCallCount("TUSBAUDIO_StartDfuDownload");
    QTest::mouseClick(repair, Qt::LeftButton);
    user.stop();

    // An empty shownText means the dialog never showed its button, which the streamed message
    // explains.
    EXPECT_EQ(ZRMXFirmwareUpdateService::stateText(6), shownText) << "the repair was not started";
    EXPECT_EQ(downloads, driver().MXDRV_GetCallCount("TUSBAUDIO_StartDfuDownload"));
    EXPECT_FALSE(owner->isFirmwareUpdateRunning());
    EXPECT_TRUE(presenter.isFirmwareUpdateOverlay());
    // After the update the presenter has moved to the firmware-update overlay, which covers the
    // whole window.
    EXPECT_EQ(window->rect(), presenter.currentOverlay->geometry());
    presenter.removeOverlay();
    window->hide();
}

} // namespace overlay_presenter_repair_test
