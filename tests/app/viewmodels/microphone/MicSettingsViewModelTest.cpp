/*
 * Tests MicSettingsViewModel without its panel, against a simulated microphone of one model run by
 * the engine fixture for the whole suite. The setters must write the microphone before they
 * announce microphoneSettingsChanged, clamp their input to 0–100, and do nothing once the model is
 * gone. Polled hardware values are applied without any announcement, and only for the view model's
 * own microphone. A balance move goes to its ratioMicPcChangedByUI receiver before the change is
 * announced, and on the second model the dial select follows the slider moved last. Names fall
 * back to the microphone's default name, a reconnect restores the stored settings, and firmware
 * runs, file choice and sample rate changes are driven through modal dialogs and driver faults.
 */
#include "MicSettingsViewModel.h"

#include "MicSettingsModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXEngineHelpersFirmware.h"
#include "ZRMXInputSelector.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRMXUpdateProgressDialog.h"

#include "core/models/support/MicrophoneEngineFixture.h"
#include "support/EventWait.h"
#include "support/KeyboardModifiers.h"
#include "support/ModalHelper.h"
#include "support/ViewModelsTestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace
{

using mixora::apptest::HeldModifiers;
using mixora::apptest::ModalHelper;
using mixora::apptest::RunUntil;

std::shared_ptr<ZRMXMicrophoneInterface> MainMicrophone()
{
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    ZRMXManager::GetZRMXManager()->GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone);
    return microphone;
}

// A simulated microphone of one model on the bus, the full settings file
// loaded, and a fresh model and view model for each test.
template <uint16_t ProductId>
class MicSettingsOn : public mixora::test::MicrophoneEngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        mixora::test::ViewModelsTestApplication();
        StartEngine(ProductId);
    }
    static void TearDownTestSuite() { StopEngine(); }
    // mParent is a member, so it exists for the whole test and outlives the view model that
    // TearDown releases.
    void SetUp() override
    {
        MicrophoneEngineFixture::SetUp();
        mModel = std::make_shared<MicSettingsModel>();
        mViewModel = std::make_shared<MicSettingsViewModel>(mModel, &mParent);
    }
    void TearDown() override
    {
        mViewModel.reset();
        MicrophoneEngineFixture::TearDown();
    }

    QWidget mParent;
    std::shared_ptr<MicSettingsModel> mModel;
    std::shared_ptr<MicSettingsViewModel> mViewModel;
};

using MicSettingsOnModel1 = MicSettingsOn<110>;
using MicSettingsOnModel2 = MicSettingsOn<112>;

TEST_F(MicSettingsOnModel2, SettersWriteTheMicrophoneThenAnnounceTheChange)
{
    // Each case holds a label for failure messages, the setter call, and a predicate of what must
    // hold on both the view model and the microphone.
    struct Case
    {
        const char* what;
        std::function<void(MicSettingsViewModel&)> set;
        std::function<bool(MicSettingsViewModel&, ZRMXMicrophoneInterface&)> holds;
    };
    const std::vector<Case> cases = {
        {"gain 40", [](MicSettingsViewModel& vm) { vm.setGain(40); },
         [](MicSettingsViewModel& vm, ZRMXMicrophoneInterface& mic)
         { return vm.gain() == 40 && qAbs(mic.GetMicrophoneGain() - 0.4) < 0.01; }},
        {"gain 101 is 100", [](MicSettingsViewModel& vm) { vm.setGain(101); },
         [](MicSettingsViewModel& vm, ZRMXMicrophoneInterface&) { return vm.gain() == 100; }},
        {"output volume -1 is 0", [](MicSettingsViewModel& vm) { vm.setOutputVolume(-1); },
         [](MicSettingsViewModel& vm, ZRMXMicrophoneInterface&) { return vm.outputVolume() == 0; }},
        {"output volume 65", [](MicSettingsViewModel& vm) { vm.setOutputVolume(65); },
         [](MicSettingsViewModel& vm, ZRMXMicrophoneInterface& mic)
         { return vm.outputVolume() == 65 && qAbs(mic.GetMicrophoneOutputVolume() - 0.65) < 0.01; }},
        {"low cut on", [](MicSettingsViewModel& vm) { vm.setLowcutOn(true); },
         [](MicSettingsViewModel& vm, ZRMXMicrophoneInterface& mic)
         { return vm.isLowcutOn() && mic.GetMicrophoneLowCut(); }},
        {"clip guard off", [](MicSettingsViewModel& vm) { vm.setClipguardOn(false); },
         [](MicSettingsViewModel& vm, ZRMXMicrophoneInterface& mic)
         { return !vm.isClipguardOn() && !mic.GetMicrophoneClipGuard(); }},
        {"balance 70 applied", [](MicSettingsViewModel& vm) { vm.setMicPcRatio(70, true); },
         [](MicSettingsViewModel& vm, ZRMXMicrophoneInterface& mic)
         { return vm.micPcRatio() == 70 && qAbs(mic.GetMicrophoneDirectMonitorVolume() - 0.7) < 0.01; }},
    };
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = MainMicrophone();
    ASSERT_TRUE(microphone);
    for (const Case& c : cases)
    {
        // Whoever hears the change reads the value that now holds.
        bool heldWhenAnnounced = false;
        // The probe runs inside the signal, so it checks the state at the moment of the
        // announcement. It is disconnected before the next case, so each probe sees only its own
        // case.
        const QMetaObject::Connection probe =
            QObject::connect(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged,
                             [&] { heldWhenAnnounced = c.holds(*mViewModel, *microphone); });
        QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);
        c.set(*mViewModel);
        QObject::disconnect(probe);
        // Each setter call must give exactly one announcement.
        EXPECT_EQ(1, changed.count()) << c.what;
        EXPECT_TRUE(heldWhenAnnounced) << c.what;
    }
}

TEST_F(MicSettingsOnModel2, WithoutTheModelReadsAreEmptyAndWritesDoNothing)
{
    // A value is set and the test's model is then dropped. From then on, every read must return
    // zero or empty, and every write must be ignored.
    mModel->setGain(0.5);
    mModel.reset();
    QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);
    QSignalSpy named(mViewModel.get(), &MicSettingsViewModel::nameChanged);
    const uint32_t writes = DeviceBlockWrites();

    mViewModel->setGain(30);
    mViewModel->setOutputVolume(30);
    mViewModel->setLowcutOn(true);
    mViewModel->setClipguardOn(true);
    mViewModel->setMicPcRatio(30, true);
    mViewModel->setName(QStringLiteral("Studio"));
    mViewModel->setDirectionalPattern(50);
    mViewModel->reloadMicrophone();

    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(0, named.count());
    EXPECT_EQ(writes, DeviceBlockWrites());
    EXPECT_EQ(0, mViewModel->gain());
    EXPECT_EQ(0, mViewModel->outputVolume());
    EXPECT_EQ(0, mViewModel->micPcRatio());
    EXPECT_FALSE(mViewModel->isLowcutOn());
    EXPECT_FALSE(mViewModel->isClipguardOn());
    EXPECT_TRUE(mViewModel->customName().isEmpty());
    // Even defaultName and firmwareVersion read empty without the model.
    EXPECT_TRUE(mViewModel->defaultName().isEmpty());
    EXPECT_TRUE(mViewModel->firmwareVersion().isEmpty());
}

TEST_F(MicSettingsOnModel2, TheDialFollowsTheSliderMovedLast)
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = MainMicrophone();
    ASSERT_TRUE(microphone);
    ASSERT_EQ(ZRMXMicrophoneTypeModel2, microphone->GetMicrophoneType());

    // The on...Changed methods are the slider handlers. Each one moves the dial select to the
    // slider just moved: 1 for gain, 2 for volume, 3 for balance.
    mViewModel->onGainChanged(20);
    EXPECT_EQ(1, microphone->GetMicrophoneVolumeSelect());
    EXPECT_EQ(20, mViewModel->gain());
    mViewModel->onVolumeChanged(30);
    EXPECT_EQ(2, microphone->GetMicrophoneVolumeSelect());
    EXPECT_EQ(30, mViewModel->outputVolume());
    mViewModel->onRatioMicPcChanged(55, 40);
    EXPECT_EQ(3, microphone->GetMicrophoneVolumeSelect());
    // The control server's setters leave the dial alone.
    mViewModel->setGain(10);
    mViewModel->setOutputVolume(10);
    EXPECT_EQ(3, microphone->GetMicrophoneVolumeSelect());
    mViewModel->onGainChanged(25);
    EXPECT_EQ(1, microphone->GetMicrophoneVolumeSelect());
    // Unlike setGain and setOutputVolume, setMicPcRatio with apply false moves the select back to
    // 3. A receiver uses this same call to put the slider back.
    mViewModel->setMicPcRatio(80, false);
    EXPECT_EQ(3, microphone->GetMicrophoneVolumeSelect());
}

TEST_F(MicSettingsOnModel1, TheFirstModelsDialIsLeftAlone)
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = MainMicrophone();
    ASSERT_TRUE(microphone);
    ASSERT_EQ(ZRMXMicrophoneTypeModel1, microphone->GetMicrophoneType());
    // No receiver is connected, so the balance move writes nothing by itself. On the first model,
    // neither this move nor putting the balance back reaches the device.
    const uint32_t writes = DeviceBlockWrites();
    // A balance move writes nothing by itself: only the dial could.
    mViewModel->onRatioMicPcChanged(55, 40);
    mViewModel->setMicPcRatio(40, false);
    EXPECT_EQ(writes, DeviceBlockWrites());
}

TEST_F(MicSettingsOnModel2, ABalanceMoveIsAnnouncedAfterItsReceiverDecided)
{
    mViewModel->setMicPcRatio(40, true);
    std::vector<std::string> order;
    int announcedRatio = -1;
    // The receiver applies the move, as the double-monitoring check does
    // when it need not ask.
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::ratioMicPcChangedByUI,
                     [&](int newValue, int oldValue)
                     {
                         // The receiver runs first and writes the new direct monitor volume to the
                         // model. That is why the announcement that follows already reads 55.
                         order.push_back("moved " + std::to_string(newValue) + " from " + std::to_string(oldValue));
                         mModel->setDirectMonitorVolume(ZRMXAppHelpers::percentToRatio(newValue, false));
                         return 0;
                     });
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged,
                     [&]
                     {
                         order.push_back("changed");
                         announcedRatio = mViewModel->micPcRatio();
                     });

    mViewModel->onRatioMicPcChanged(55, 40);

    EXPECT_EQ((std::vector<std::string>{"moved 55 from 40", "changed"}), order);
    EXPECT_EQ(55, announcedRatio);
}

TEST_F(MicSettingsOnModel2, PuttingTheBalanceBackWritesNothingButIsAnnounced)
{
    // The balance is applied at 100 first, and writes is counted after that step.
    mViewModel->setMicPcRatio(100, true);
    const uint32_t writes = DeviceBlockWrites();
    QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);
    // With apply false, the stored ratio stays at 100 instead of taking 30. The change is still
    // announced once.
    mViewModel->setMicPcRatio(30, false);
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(100, mViewModel->micPcRatio());
    // Only the dial's function was written.
    EXPECT_LE(DeviceBlockWrites(), writes + 1);
    EXPECT_NEAR(1.0, MainMicrophone()->GetMicrophoneDirectMonitorVolume(), 0.01);
}

TEST_F(MicSettingsOnModel2, TheDirectionalPatternIsWrittenSilently)
{
    QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);
    // A pattern of 75 becomes a polarization of 0.75 on the model, without any announcement.
    mViewModel->setDirectionalPattern(75);
    EXPECT_EQ(0, changed.count());
    EXPECT_NEAR(0.75, mModel->polarization(), 0.001);
}

TEST_F(MicSettingsOnModel2, NamesFallBackToTheMicrophonesOwnName)
{
    // The default name must be known before the test starts, because every fallback comparison
    // below depends on it.
    const QString fallback = mViewModel->defaultName();
    ASSERT_FALSE(fallback.isEmpty());
    QSignalSpy named(mViewModel.get(), &MicSettingsViewModel::nameChanged);

    mViewModel->setName(QStringLiteral("Studio"));
    ASSERT_EQ(1, named.count());
    EXPECT_EQ(QStringLiteral("Studio"), named.takeFirst().at(0).toString());
    // The custom name is stored in the model's settings.
    EXPECT_EQ("Studio", mModel->settings().GetCustomName());

    // The same name again changes nothing.
    mViewModel->setName(QStringLiteral("Studio"));
    EXPECT_EQ(0, named.count());

    // An emptied field stores and announces the microphone's own name.
    mViewModel->setName(QString());
    ASSERT_EQ(1, named.count());
    EXPECT_EQ(fallback, named.takeFirst().at(0).toString());
    EXPECT_EQ(fallback.toStdString(), mModel->settings().GetCustomName());
    EXPECT_EQ(fallback, mViewModel->customName());
    // Emptying it again: the name is the default one already.
    mViewModel->setName(fallback);
    EXPECT_EQ(0, named.count());
}

TEST_F(MicSettingsOnModel2, PolledValuesOfAnotherMicrophoneChangeNothing)
{
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = MainMicrophone();
    ASSERT_TRUE(microphone);
    mViewModel->setGain(20);
    ZRMXMicHardwareSettings polled;
    polled.gain = 0.9;
    polled.outputVolume = 0.8;
    polled.directMonitorVolume = 0.7;
    polled.lowCut = true;
    polled.clipGuard = true;
    QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);

    // Appending a suffix makes a hardware id that differs from this microphone's. Those values
    // must be ignored, so the gain stays 20.
    mViewModel->hardwareSettingsChanged(microphone->GetHardwareId() + "-other", polled, {"Microphone Gain"});
    EXPECT_EQ(20, mViewModel->gain());

    // The matching id applies all five values, turning 0.9 into 90, 0.8 into 80 and 0.7 into 70,
    // with no announcement.
    mViewModel->hardwareSettingsChanged(microphone->GetHardwareId(), polled, {"Microphone Gain"});
    EXPECT_EQ(90, mViewModel->gain());
    EXPECT_EQ(80, mViewModel->outputVolume());
    EXPECT_EQ(70, mViewModel->micPcRatio());
    EXPECT_TRUE(mViewModel->isLowcutOn());
    EXPECT_TRUE(mViewModel->isClipguardOn());
    EXPECT_EQ(0, changed.count());
}

TEST_F(MicSettingsOnModel2, TheReaderReportsToTheViewModel)
{
    auto reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
    // The reader is given the shared view model as its observer and is polled once by hand.
    reader->addObserver(mViewModel);
    mViewModel->setGain(20);
    // The microphone's own dial turns the gain up.
    MainMicrophone()->SetMicrophoneGain(0.6);
    ASSERT_TRUE(MainMicrophone()->WriteMicrophoneConfiguration().Succeeded());
    reader->poll();
    EXPECT_EQ(60, mViewModel->gain());
}

TEST_F(MicSettingsOnModel2, AReconnectedMicrophoneGetsTheSettingsAndItsNameAgain)
{
    mViewModel->setName(QStringLiteral("Studio"));
    mViewModel->setGain(35);
    QSignalSpy named(mViewModel.get(), &MicSettingsViewModel::nameChanged);
    // Unplug and Plug simulate a reconnect. writes is counted between the two calls, so only
    // writes made after the reconnect count.
    Unplug();
    const uint32_t writes = DeviceBlockWrites();
    Plug();
    // The restored name arrives later, through queued work, hence the wait.
    ASSERT_TRUE(RunUntil([&] { return named.count() >= 1; }));
    EXPECT_EQ(QStringLiteral("Studio"), named.last().at(0).toString());
    // The stored settings went to the microphone again.
    EXPECT_GT(DeviceBlockWrites(), writes);
    EXPECT_NEAR(0.35, MainMicrophone()->GetMicrophoneGain(), 0.01);
}

TEST_F(MicSettingsOnModel2, AViewModelReleasedWithReloadsQueuedIsSkipped)
{
    int heard = 0;
    // heard counts how many times nameChanged was delivered.
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::nameChanged, [&] { ++heard; });
    Unplug();
    Plug();
    // The posts of both notifications are queued; the view model goes first.
    mViewModel.reset();
    bool ran = false;
    ZRMXAppHelpers::runOnMainThread([&] { ran = true; });
    ASSERT_TRUE(RunUntil([&] { return ran; }));
    EXPECT_EQ(0, heard);
}

TEST_F(MicSettingsOnModel2, ARefusedSampleRateIsReportedAfterTheChange)
{
    std::vector<std::string> order;
    // The receiver logs the rate and returns 0. A failure is reported separately, through
    // sampleRateChangeFailed.
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::sampleRateChangedByUI,
                     [&](int rate)
                     {
                         order.push_back("changed " + std::to_string(rate));
                         return 0;
                     });
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::sampleRateChangeFailed,
                     [&](int rate) { order.push_back("failed " + std::to_string(rate)); });

    mViewModel->onSampleRateChanged(96000);
    EXPECT_EQ((std::vector<std::string>{"changed 96000"}), order);
    unsigned rate = 0;
    ASSERT_TRUE(engine()->GetCurrentSampleRate(rate).Succeeded());
    EXPECT_EQ(96000u, rate);

    order.clear();
    // A fault on the driver's set-sample-rate call makes the 44100 request fail. The faults are
    // cleared right afterwards, so later calls go through.
    driver().MXDRV_SetFault("TUSBAUDIO_SetSampleRate", TSTATUS_INVALID_PARAMETER, 0, 1);
    mViewModel->onSampleRateChanged(44100);
    driver().MXDRV_ClearFaults();
    // The UI change is still announced first and the failure second, and the engine keeps 96000.
    EXPECT_EQ((std::vector<std::string>{"changed 44100", "failed 44100"}), order);
    ASSERT_TRUE(engine()->GetCurrentSampleRate(rate).Succeeded());
    EXPECT_EQ(96000u, rate);
    // This last change leaves the suite's shared engine at 48000 rather than 96000 when the test
    // ends.
    mViewModel->onSampleRateChanged(48000);
}

TEST_F(MicSettingsOnModel2, AModelGoneAtConstructionLeavesTheViewModelInert)
{
    // Built from an empty weak_ptr, the view model has no model from the start. A reconnect must
    // then announce no name, and the name stays empty.
    std::weak_ptr<MicSettingsModel> gone;
    MicSettingsViewModel viewModel(gone, &mParent);
    QSignalSpy named(&viewModel, &MicSettingsViewModel::nameChanged);
    Unplug();
    Plug();
    bool ran = false;
    ZRMXAppHelpers::runOnMainThread([&] { ran = true; });
    ASSERT_TRUE(RunUntil([&] { return ran; }));
    EXPECT_EQ(0, named.count());
    EXPECT_TRUE(viewModel.customName().isEmpty());
}

// The engine's firmware file of the first model beside the test program is
// version 1.0.2, the version the simulated microphone has installed.
TEST_F(MicSettingsOnModel1, TheFirmwareUpdateIsOfferedOnlyForANewerFileUnlessCtrlIsHeld)
{
    ASSERT_EQ(ZRMXFirmwareVersion(0x102), ZRMXEngineHelpers::availableFirmwareVersion());
    ASSERT_EQ(ZRMXFirmwareVersion(0x102), MainMicrophone()->GetFirmwareVersion());
    // With equal versions there is no offer. Ctrl forces one, and hiding the button overrides
    // Ctrl.
    EXPECT_FALSE(mViewModel->isFirmwareUpdateOffered());
    {
        HeldModifiers ctrl(Qt::ControlModifier);
        EXPECT_TRUE(mViewModel->isFirmwareUpdateOffered());
        mViewModel->setFirmwareUpdateButtonHidden(true);
        EXPECT_FALSE(mViewModel->isFirmwareUpdateOffered());
    }
}

TEST_F(MicSettingsOnModel2, WithoutAFirmwareFileTheUpdateStaysOffered)
{
    // No firmware file of the second model lies beside the test program.
    ASSERT_FALSE(ZRMXEngineHelpers::availableFirmwareVersion().IsValid());
    // An invalid available version still leads to an offer; only hiding the button removes it.
    EXPECT_TRUE(mViewModel->isFirmwareUpdateOffered());
    mViewModel->setFirmwareUpdateButtonHidden(true);
    EXPECT_FALSE(mViewModel->isFirmwareUpdateOffered());
}

// Presses the firmware dialog's button once it shows one.
class ProgressDialogUser
{
public:
    // A timer with a zero interval keeps check running on every pass of the event loop until the
    // dialog offers a button.
    explicit ProgressDialogUser(QWidget* parent) : mParent(parent)
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] { check(); });
        mTimer.start(0);
    }
    QString pressedText() const { return mPressedText; }

private:
    void check()
    {
        if (!mParent)
            return;
        for (ZRMXUpdateProgressDialog* dialog : mParent->findChildren<ZRMXUpdateProgressDialog*>())
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                {
                    mTimer.stop();
                    // The dialog's label is taken before the click, while it still shows the run's
                    // outcome text.
                    mPressedText = dialog->labelText();
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
    }

    QPointer<QWidget> mParent;
    QTimer mTimer;
    QString mPressedText;
};

TEST_F(MicSettingsOnModel2, AFirmwareRunIsStartedThenFinishedOnce)
{
    auto reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
    reader->startReader(1.0f);
    mViewModel->setHardwareReader(reader);
    std::vector<std::string> order;
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::firmwareUpdateStarted,
                     [&] { order.push_back(reader->isRunning() ? "started, reader on" : "started"); });
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::firmwareUpdateFinished,
                     [&] { order.push_back("finished"); });
    // The parent is shown so that a progress dialog under it can appear and be found by the user
    // object.
    mParent.show();

    // The second model has no firmware file: the run fails at once and waits
    // for the user's "OK", which ends it.
    ProgressDialogUser user(&mParent);
    mViewModel->startFirmwareUpdate();
    ASSERT_TRUE(RunUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"started", "finished"}), order);
    EXPECT_FALSE(user.pressedText().isEmpty());
}

TEST_F(MicSettingsOnModel2, WithoutAParentNoFirmwareRunStarts)
{
    MicSettingsViewModel viewModel(mModel, nullptr);
    QSignalSpy started(&viewModel, &MicSettingsViewModel::firmwareUpdateStarted);
    // With a null parent, startFirmwareUpdate emits nothing.
    viewModel.startFirmwareUpdate();
    EXPECT_EQ(0, started.count());
}

// Types a path into the file dialog (or cancels it) and notes the folder it
// opened in.
struct FileDialogAnswer
{
    // The path to type; an empty path means the dialog is cancelled with Escape.
    QString typedPath;
    // The absolute path of the folder the dialog was showing when it appeared.
    QString openedIn;
    QString title;
};

ModalHelper::Action AnswerFileDialog(FileDialogAnswer& answer)
{
    // The handler captures answer by reference, so answer must outlive the ModalHelper that runs
    // it. Dialogs that are not file dialogs are ignored. The folder and title are recorded before
    // any key is pressed. If no line edit named fileNameEdit exists, the handler does nothing.
    return [&answer](QWidget* modal)
    {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr)
            return;
        answer.openedIn = dialog->directory().absolutePath();
        answer.title = dialog->windowTitle();
        if (answer.typedPath.isEmpty())
        {
            ModalHelper::pressKey(modal, Qt::Key_Escape);
            return;
        }
        QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr)
            return;
        name->setFocus();
        QTest::keyClicks(name, answer.typedPath);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

TEST_F(MicSettingsOnModel2, CtrlClickAsksForTheFileInTheLastFolderAndCancelStartsNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The last folder is set to an existing temporary folder, so the dialog must open there.
    ZRMXAppHelpers::setLastSelectedFirmwarePath(folder.path());
    auto reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
    reader->startReader(1.0f);
    mViewModel->setHardwareReader(reader);
    QSignalSpy started(mViewModel.get(), &MicSettingsViewModel::firmwareUpdateStarted);
    mParent.show();
    // With Ctrl held, startFirmwareUpdate asks for a file instead of using the engine's own.
    HeldModifiers ctrl(Qt::ControlModifier);

    FileDialogAnswer cancel;
    {
        ModalHelper helper(AnswerFileDialog(cancel));
        mViewModel->startFirmwareUpdate();
        EXPECT_TRUE(helper.handled());
    }
    EXPECT_EQ(QDir(folder.path()).absolutePath(), cancel.openedIn);
    EXPECT_EQ(QStringLiteral("Select Firmware File"), cancel.title);
    EXPECT_EQ(0, started.count());
    // A cancelled choice starts no run and leaves the reader running.
    EXPECT_TRUE(reader->isRunning());

    // The folder went: the dialog opens at home.
    const QString gone = folder.path() + QStringLiteral("/gone");
    ZRMXAppHelpers::setLastSelectedFirmwarePath(gone);
    FileDialogAnswer home;
    {
        ModalHelper helper(AnswerFileDialog(home));
        EXPECT_TRUE(MicSettingsViewModel::selectFirmwareFile(&mParent).isEmpty());
    }
    EXPECT_EQ(QDir::home().absolutePath(), home.openedIn);
    EXPECT_EQ(gone, ZRMXAppHelpers::lastSelectedFirmwarePath());
}

TEST_F(MicSettingsOnModel2, AChosenFirmwareFileRemembersItsFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.path() + QStringLiteral("/picked.dfu");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("MXFW--1-0-3-image");
    }
    // An empty last path makes the dialog open in the home folder.
    ZRMXAppHelpers::setLastSelectedFirmwarePath(QString());
    mParent.show();
    FileDialogAnswer pick;
    pick.typedPath = file;
    QString chosen;
    {
        ModalHelper helper(AnswerFileDialog(pick));
        chosen = MicSettingsViewModel::selectFirmwareFile(&mParent);
        EXPECT_TRUE(helper.handled());
    }
    EXPECT_EQ(QDir::home().absolutePath(), pick.openedIn);
    EXPECT_EQ(file, chosen);
    // What is remembered is the chosen file's folder, not the file itself.
    EXPECT_EQ(folder.path(), ZRMXAppHelpers::lastSelectedFirmwarePath());
}

// A firmware file of the version: 1 KiB of image and its suffix.
QString WriteFirmwareFile(const QString& folder, uint16_t version)
{
    // Writes 1024 + 16 bytes, all set to 0x5a. The version's three low nibbles, each OR'd with
    // 0x30, go into bytes 6, 8 and 10; 0x105 puts nibbles 1, 0 and 5 there. The function returns
    // an empty string if the file cannot be opened or fully written, and it always writes
    // newer.dfu, so a second call in the same folder overwrites the first file.
    QByteArray bytes(1024 + 16, '\x5a');
    bytes[6] = static_cast<char>(0x30 | ((version >> 8) & 0x0F));
    bytes[8] = static_cast<char>(0x30 | ((version >> 4) & 0x0F));
    bytes[10] = static_cast<char>(0x30 | (version & 0x0F));
    const QString path = folder + QStringLiteral("/newer.dfu");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

TEST_F(MicSettingsOnModel1, ACtrlClickInstallsTheChosenFileAndTheRunEndsOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file is written with version 0x105, which is above the installed version.
    const QString file = WriteFirmwareFile(folder.path(), 0x105);
    ASSERT_FALSE(file.isEmpty());
    auto reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
    reader->startReader(1.0f);
    mViewModel->setHardwareReader(reader);
    std::vector<std::string> order;
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::firmwareUpdateStarted,
                     [&] { order.push_back(reader->isRunning() ? "started, reader on" : "started"); });
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::firmwareUpdateFinished,
                     [&] { order.push_back("finished"); });
    mParent.show();

    FileDialogAnswer pick;
    pick.typedPath = file;
    ProgressDialogUser user(&mParent);
    {
        HeldModifiers ctrl(Qt::ControlModifier);
        ModalHelper helper(AnswerFileDialog(pick));
        mViewModel->startFirmwareUpdate();
        // The helper must have answered before this scope ends and Ctrl is released.
        ASSERT_TRUE(RunUntil([&] { return helper.handled(); }));
    }
    ASSERT_TRUE(RunUntil([&] { return order.size() >= 2; }, 60000));
    EXPECT_EQ((std::vector<std::string>{"started", "finished"}), order);
    EXPECT_EQ(QStringLiteral("\nUpdate successful.\n"), user.pressedText());
    MXDRV_DeviceInfo info{};
    // Afterwards the simulated device's revision must equal the version that was written into the
    // file.
    driver().MXDRV_GetDeviceInfo(sDevice, &info);
    EXPECT_EQ(0x105, info.revision);
}

} // namespace
