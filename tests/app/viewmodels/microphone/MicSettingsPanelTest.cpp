// The microphone settings panel in its popover, driven by the user on the
// simulated machine: which controls each microphone model gets, the user's
// changes reaching the microphone, values coming back from the microphone
// showing without echo, the name field, the sample rate, the firmware offer
// and the popover's life.

#include "MicSettingsView.h"
#include "MicSettingsViewModel.h"

#include "MicSettingsModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXComboBox.h"
#include "ZRMXInputSelector.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXPopoverView.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRMXUpdateProgressDialog.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTStyledCheckBox.h"
#include "ZRQTStyledPushButton.h"

#include "core/models/support/MicrophoneEngineFixture.h"
#include "support/EventWait.h"
#include "support/KeyboardModifiers.h"
#include "support/ModalHelper.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using mixora::apptest::HeldModifiers;
using mixora::apptest::ModalHelper;
using mixora::apptest::RunUntil;

// Asks the manager singleton for the microphone interface of the input that the input selector
// names. The returned shared pointer stays empty unless that call fills it in.
std::shared_ptr<ZRMXMicrophoneInterface> PanelMicrophone()
{
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    ZRMXManager::GetZRMXManager()->GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone);
    return microphone;
}

// Works out the handle's rectangle the way the slider's own style draws it, from the slider's
// orientation, range and current position. A test can then press exactly on the handle and drag
// it, rather than clicking somewhere on the groove.
QRect PanelSliderHandle(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// A window with the microphone strip's name button, a simulated microphone
// of one model, and a fresh model and view model for each test.
template <uint16_t ProductId>
class MicPanelOn : public mixora::test::MicrophoneEngineFixture
{
protected:
    // The test application is set up before the engine starts. The simulated microphone of
    // ProductId then exists for every test of the suite, until StopEngine ends it after the last
    // one.
    static void SetUpTestSuite()
    {
        mixora::test::ViewModelsTestApplication();
        StartEngine(ProductId);
    }
    static void TearDownTestSuite() { StopEngine(); }
    // Builds a window with fixed geometry holding the anchor button, and waits until it is
    // exposed. Only then are the model and a view model created, with that window as the view
    // model's parent, so later checks can compare the popover's place with the anchor's on-screen
    // position.
    void SetUp() override
    {
        MicrophoneEngineFixture::SetUp();
        mWindow = std::make_unique<QWidget>();
        mWindow->resize(900, 760);
        mWindow->move(20, 20);
        mAnchor = new QPushButton(QStringLiteral("Tessel"), mWindow.get());
        mAnchor->setGeometry(40, 20, 143, 32);
        mWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow.get()));
        mModel = std::make_shared<MicSettingsModel>();
        mViewModel = std::make_shared<MicSettingsViewModel>(mModel, mWindow.get());
    }
    // The view model is released before the window it was given as parent, and both go before the
    // fixture's own teardown.
    void TearDown() override
    {
        mViewModel.reset();
        mWindow.reset();
        MicrophoneEngineFixture::TearDown();
    }

    // Opens the popover at the name button; the panel it shows.
    MicSettingsView* Open()
    {
        mViewModel->showPopover(mAnchor);
        // A missing or hidden popover counts as a failed open, and callers assert on the null it
        // returns.
        if (mViewModel->popover() == nullptr || !mViewModel->popover()->isVisible())
            return nullptr;
        // Synthesized mouse and key events need a mapped window, so the popover must be exposed
        // before its panel is handed back.
        if (!QTest::qWaitForWindowExposed(mViewModel->popover()))
            return nullptr;
        return mViewModel->panel();
    }

    // Looks up a descendant of the current panel by object name and type. It yields null when no
    // panel is open, when no child has that name, or when the child is not a T. Going through
    // panel() on every call means a reopened popover's new panel is the one searched.
    template <class T>
    T* Control(const char* name) const
    {
        return mViewModel->panel() != nullptr ? mViewModel->panel()->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    ZRMXVolumeSlider* Slider(const char* name) const { return Control<ZRMXVolumeSlider>(name); }
    // Checks presence by name alone, for any QObject type. The tests use it to see which controls
    // a microphone model's panel was built with.
    bool Has(const char* name) const { return Control<QObject>(name) != nullptr; }

    std::unique_ptr<QWidget> mWindow;
    QPushButton* mAnchor = nullptr;
    std::shared_ptr<MicSettingsModel> mModel;
    std::shared_ptr<MicSettingsViewModel> mViewModel;
};

using MicPanelOnModel1 = MicPanelOn<110>;
using MicPanelOnModel2 = MicPanelOn<112>;
using MicPanelOnModel3 = MicPanelOn<114>;

TEST_F(MicPanelOnModel2, ThePanelShowsTheMicrophoneAndItsSampleRates)
{
    // These values are set on the model before the popover opens, so the panel's first contents
    // come from the model. A model gain of 0.3 shows as 30 on the 0–100 slider, 0.65 shows as 65,
    // and 0.8 shows as 80.
    mModel->setGain(0.3);
    mModel->setOutputVolume(0.65);
    mModel->setDirectMonitorVolume(0.8);
    mModel->setLowCutOn(true);
    mModel->setClipGuardOn(false);
    mViewModel->setName(QStringLiteral("Studio"));
    // The engine's current rate is read before opening, because the rate box must select it.
    unsigned rate = 0;
    ASSERT_TRUE(engine()->GetCurrentSampleRate(rate).Succeeded());

    MicSettingsView* panel = Open();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(panel, mViewModel->popover()->contentWidget());
    EXPECT_EQ(30, Slider("sliderGain")->value());
    EXPECT_EQ(65, Slider("sliderVolume")->value());
    EXPECT_EQ(80, Slider("sliderRatioMicPc")->value());
    EXPECT_TRUE(Control<ZRQTStyledCheckBox>("checkBoxLowcut")->isChecked());
    EXPECT_FALSE(Control<ZRQTStyledCheckBox>("checkBoxClipguard")->isChecked());
    EXPECT_EQ(QStringLiteral("Studio"), panel->name());
    EXPECT_EQ(mViewModel->defaultName(), Control<QLineEdit>("lineEditName")->placeholderText());
    EXPECT_EQ(mViewModel->defaultName(), Control<QLabel>("labelDefaultName")->text());
    EXPECT_EQ(mViewModel->firmwareVersion(), Control<QLabel>("labelFirmware")->text());
    EXPECT_FALSE(mViewModel->firmwareVersion().isEmpty());

    // The second model: its rates, the current one selected; no pattern and
    // no LED; the firmware update is offered (no file for the model).
    ZRMXComboBox* rates = Control<ZRMXComboBox>("sampleRateComboBox");
    ASSERT_NE(nullptr, rates);
    ASSERT_EQ(4, rates->count());
    // Items carry kHz as integer data. An engine rate of 48000 must select the item with data 48;
    // integer division would turn 44100 into 44.
    EXPECT_EQ(static_cast<int>(rate / 1000), rates->itemData(rates->currentIndex()).toInt());
    EXPECT_TRUE(Has("sampleRateLabel"));
    EXPECT_FALSE(Has("directionalPatternSlider"));
    EXPECT_FALSE(Has("ledColorButton"));
    EXPECT_TRUE(Has("buttonUpdateFirmware"));
    // The popover hangs below the name button.
    EXPECT_GE(mViewModel->popover()->geometry().top(), mAnchor->mapToGlobal(QPoint(0, 0)).y());
}

TEST_F(MicPanelOnModel3, TheThirdModelHasPatternAndLedButNoSampleRate)
{
    // The third model's panel has the pattern slider with its center icon and the LED button, has
    // no rate controls, and still offers the firmware button.
    ASSERT_NE(nullptr, Open());
    EXPECT_TRUE(Has("directionalPatternSlider"));
    EXPECT_TRUE(Has("directionalPatternIconCenter"));
    EXPECT_TRUE(Has("ledColorButton"));
    EXPECT_FALSE(Has("sampleRateComboBox"));
    EXPECT_FALSE(Has("sampleRateLabel"));
    EXPECT_TRUE(Has("buttonUpdateFirmware"));
}

TEST_F(MicPanelOnModel3, ThePatternSliderWritesTheMicrophoneSilently)
{
    ASSERT_NE(nullptr, Open());
    ZRMXVolumeSlider* pattern = Slider("directionalPatternSlider");
    ASSERT_NE(nullptr, pattern);
    QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);
    // The click near the right end gives the slider keyboard focus. End then takes it to its
    // maximum of 100, wherever the click left it.
    QTest::mouseClick(pattern, Qt::LeftButton, {}, QPoint(pattern->width() - 2, pattern->height() / 2));
    ASSERT_TRUE(pattern->hasFocus());
    QTest::keyClick(pattern, Qt::Key_End);
    EXPECT_EQ(100, pattern->value());
    // Slider value 100 maps to a model polarization of 1.0.
    EXPECT_NEAR(1.0, mModel->polarization(), 0.001);
    // The microphone takes the value on the engine's side, which may come a
    // little after the model has it.
    EXPECT_TRUE(RunUntil([] { return std::abs(PanelMicrophone()->GetMicrophonePolarization() - 1.0) < 0.01; }))
        << PanelMicrophone()->GetMicrophonePolarization();
    EXPECT_EQ(QStringLiteral("Bidirectional"), pattern->toolTip());
    // Unlike gain, volume and the boxes, the pattern write raises no microphoneSettingsChanged.
    EXPECT_EQ(0, changed.count());
}

// The engine's firmware file of the first model is the version the
// simulated microphone has installed.
TEST_F(MicPanelOnModel1, TheFirstModelOffersTheSameFirmwareOnlyWithCtrlHeld)
{
    ASSERT_NE(nullptr, Open());
    // Without Ctrl, the first model's panel lacks all four of these controls, including the
    // firmware button.
    for (const char* absent :
         {"directionalPatternSlider", "ledColorButton", "sampleRateComboBox", "buttonUpdateFirmware"})
        EXPECT_FALSE(Has(absent)) << absent;
    {
        // Ctrl stays held for this scope. Open builds the panel again, so the firmware offer is
        // decided at opening time.
        HeldModifiers ctrl(Qt::ControlModifier);
        ASSERT_NE(nullptr, Open());
        EXPECT_TRUE(Has("buttonUpdateFirmware"));
        // The first-start wizard never offers it.
        mViewModel->setFirmwareUpdateButtonHidden(true);
        // Hiding the button overrides Ctrl, and the next opening leaves the button out.
        ASSERT_NE(nullptr, Open());
        EXPECT_FALSE(Has("buttonUpdateFirmware"));
    }
}

TEST_F(MicPanelOnModel2, SlidersAndBoxesReachTheMicrophoneAndItsDial)
{
    ASSERT_NE(nullptr, Open());
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = PanelMicrophone();
    ASSERT_TRUE(microphone);
    QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);

    // Gain: a drag of the handle.
    ZRMXVolumeSlider* gain = Slider("sliderGain");
    // Gain is set to 20 first, so the drag starts from a known value. The spy is cleared so that
    // only the drag's own announcements are counted.
    mViewModel->setGain(20);
    changed.clear();
    const QPoint start = PanelSliderHandle(gain).center();
    // Pressing at the handle's center and moving 80 pixels to the right drags the handle. The
    // slider, the view model (0–100) and the microphone (0.0–1.0) must then agree; for example, 47
    // corresponds to about 0.47.
    QTest::mousePress(gain, Qt::LeftButton, {}, start);
    QTest::mouseMove(gain, start + QPoint(80, 0));
    QTest::mouseRelease(gain, Qt::LeftButton, {}, start + QPoint(80, 0));
    EXPECT_GT(gain->value(), 20);
    EXPECT_EQ(gain->value(), mViewModel->gain());
    EXPECT_NEAR(gain->value() / 100.0, microphone->GetMicrophoneGain(), 0.01);
    // The dial select becomes 1 after a gain move, 2 after an output volume move, and 3 after a
    // balance move.
    EXPECT_EQ(1, microphone->GetMicrophoneVolumeSelect());
    EXPECT_GE(changed.count(), 1);

    // Output volume: a click for the focus, then the keys.
    ZRMXVolumeSlider* volume = Slider("sliderVolume");
    // The click only gives the slider focus. Home takes it to 0, and PageUp adds one page step,
    // which lands on 10.
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() / 2, volume->height() / 2));
    QTest::keyClick(volume, Qt::Key_Home);
    QTest::keyClick(volume, Qt::Key_PageUp);
    EXPECT_EQ(10, mViewModel->outputVolume());
    EXPECT_NEAR(0.1, microphone->GetMicrophoneOutputVolume(), 0.01);
    EXPECT_EQ(2, microphone->GetMicrophoneVolumeSelect());

    // The wheel changes nothing.
    const uint32_t writes = DeviceBlockWrites();
    changed.clear();
    const QPoint at = volume->rect().center();
    // A one-notch upward wheel event of 120 units is sent straight to the slider.
    QWheelEvent wheel(at, volume->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(volume, &wheel);
    EXPECT_EQ(10, mViewModel->outputVolume());
    EXPECT_EQ(writes, DeviceBlockWrites());
    EXPECT_EQ(0, changed.count());

    // The boxes.
    mViewModel->setLowcutOn(false);
    mViewModel->setClipguardOn(false);
    for (const char* name : {"checkBoxLowcut", "checkBoxClipguard"})
    {
        auto* box = Control<ZRQTStyledCheckBox>(name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    EXPECT_TRUE(mViewModel->isLowcutOn());
    EXPECT_TRUE(microphone->GetMicrophoneLowCut());
    EXPECT_TRUE(mViewModel->isClipguardOn());
    EXPECT_TRUE(microphone->GetMicrophoneClipGuard());
}

TEST_F(MicPanelOnModel2, AMicPcMoveGoesToItsReceiverWhichDecides)
{
    // The balance starts out applied at 40.
    mViewModel->setMicPcRatio(40, true);
    ASSERT_NE(nullptr, Open());
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = PanelMicrophone();
    std::vector<std::pair<int, int>> moves;
    // The receiver declines the first move (the slider goes back) and
    // applies the second, as the double-monitoring question does.
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::ratioMicPcChangedByUI, mViewModel.get(),
                     [&](int newValue, int oldValue)
                     {
                         // The receiver records each (new, old) pair and returns 0. On its first
                         // call it puts the slider back to the old value with apply false. On
                         // later calls it writes the new direct monitor volume to the model
                         // itself.
                         moves.emplace_back(newValue, oldValue);
                         if (moves.size() == 1)
                             mViewModel->setMicPcRatio(oldValue, false);
                         else
                             mModel->setDirectMonitorVolume(ZRMXAppHelpers::percentToRatio(newValue, false));
                         return 0;
                     });
    ZRMXVolumeSlider* ratio = Slider("sliderRatioMicPc");
    ratio->setFocus();
    // PageUp asks for 50, starting from 40. The receiver declines that move, so both the slider
    // and the microphone stay at 40, which is 0.4.
    QTest::keyClick(ratio, Qt::Key_PageUp);
    EXPECT_EQ(40, ratio->value());
    EXPECT_NEAR(0.4, microphone->GetMicrophoneDirectMonitorVolume(), 0.01);
    // Right steps one, from 40 to 41, and the receiver applies that move. The recorded pairs are
    // therefore {50, 40} and then {41, 40}.
    QTest::keyClick(ratio, Qt::Key_Right);
    EXPECT_EQ(41, ratio->value());
    EXPECT_NEAR(0.41, microphone->GetMicrophoneDirectMonitorVolume(), 0.01);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{50, 40}, {41, 40}}), moves);
    EXPECT_EQ(3, microphone->GetMicrophoneVolumeSelect());
}

TEST_F(MicPanelOnModel2, ValuesFromTheMicrophoneShowWithoutEcho)
{
    ASSERT_NE(nullptr, Open());
    QSignalSpy changed(mViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged);
    QSignalSpy named(mViewModel.get(), &MicSettingsViewModel::nameChanged);
    QSignalSpy moved(mViewModel.get(), &MicSettingsViewModel::ratioMicPcChangedByUI);

    // The microphone's own dial and buttons, read by the poll.
    auto reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
    reader->addObserver(mViewModel);
    const std::shared_ptr<ZRMXMicrophoneInterface> microphone = PanelMicrophone();
    microphone->SetMicrophoneGain(0.6);
    microphone->SetMicrophoneOutputVolume(0.25);
    microphone->SetMicrophoneDirectMonitorVolume(0.9);
    microphone->SetMicrophoneLowCut(true);
    microphone->SetMicrophoneClipGuard(true);
    // The values are written to the simulated device directly, as if the microphone's own controls
    // had changed them. writes is counted after that write, so only the panel's reaction is
    // measured.
    ASSERT_TRUE(microphone->WriteMicrophoneConfiguration().Succeeded());
    const uint32_t writes = DeviceBlockWrites();
    // A single poll must update every control. It must not write back to the device, and must
    // raise neither microphoneSettingsChanged nor ratioMicPcChangedByUI.
    reader->poll();
    EXPECT_EQ(60, Slider("sliderGain")->value());
    EXPECT_EQ(25, Slider("sliderVolume")->value());
    EXPECT_EQ(90, Slider("sliderRatioMicPc")->value());
    EXPECT_TRUE(Control<ZRQTStyledCheckBox>("checkBoxLowcut")->isChecked());
    EXPECT_TRUE(Control<ZRQTStyledCheckBox>("checkBoxClipguard")->isChecked());
    EXPECT_EQ(writes, DeviceBlockWrites());
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(0, moved.count());

    // A controller's values: written once, announced once.
    mViewModel->setGain(35);
    // These are four controller calls, which give four announcements. 150 is clamped and shows as
    // 100. setMicPcRatio with apply true raises no ratioMicPcChangedByUI, because that signal
    // belongs to moves made in the UI.
    mViewModel->setOutputVolume(150);
    mViewModel->setClipguardOn(false);
    mViewModel->setMicPcRatio(30, true);
    EXPECT_EQ(35, Slider("sliderGain")->value());
    EXPECT_EQ(100, Slider("sliderVolume")->value());
    EXPECT_FALSE(Control<ZRQTStyledCheckBox>("checkBoxClipguard")->isChecked());
    EXPECT_EQ(30, Slider("sliderRatioMicPc")->value());
    EXPECT_EQ(4, changed.count());
    EXPECT_EQ(0, moved.count());
    EXPECT_EQ(0, named.count());
}

TEST_F(MicPanelOnModel2, AnEmptiedNameFieldFallsBackToTheMicrophonesName)
{
    mViewModel->setName(QStringLiteral("Studio"));
    MicSettingsView* panel = Open();
    ASSERT_NE(nullptr, panel);
    const QString fallback = mViewModel->defaultName();
    QSignalSpy named(mViewModel.get(), &MicSettingsViewModel::nameChanged);

    auto* field = Control<QLineEdit>("lineEditName");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    // Six backspaces from the end erase all six letters of "Studio", which leaves the field empty.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    // The emptied field is stored and announced as the default name. The field itself stays empty
    // and shows that name as its placeholder.
    ASSERT_GE(named.count(), 1);
    EXPECT_EQ(fallback, named.last().at(0).toString());
    EXPECT_EQ(fallback, mViewModel->customName());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(fallback, field->placeholderText());

    // Polled values leave the emptied field alone while the user types.
    ZRMXMicHardwareSettings polled;
    // A poll for this microphone arrives while the emptied field has focus. Gain 0.45 shows as 45,
    // but the field must not be refilled with the stored name.
    polled.gain = 0.45;
    polled.outputVolume = 0.5;
    polled.directMonitorVolume = 1.0;
    mViewModel->hardwareSettingsChanged(PanelMicrophone()->GetHardwareId(), polled, {"Microphone Gain"});
    EXPECT_EQ(45, Slider("sliderGain")->value());
    EXPECT_TRUE(field->text().isEmpty());

    // Typed again: the name is stored and announced.
    named.clear();
    QTest::keyClicks(field, QStringLiteral("Desk"));
    EXPECT_EQ(QStringLiteral("Desk"), mViewModel->customName());
    EXPECT_EQ(QStringLiteral("Desk"), named.last().at(0).toString());

    // A name emptied by a controller is announced once, as the default name.
    named.clear();
    // An empty name from a controller gives exactly one announcement, and the field stays empty.
    mViewModel->setName(QString());
    ASSERT_EQ(1, named.count());
    EXPECT_EQ(fallback, named.at(0).at(0).toString());
    EXPECT_TRUE(field->text().isEmpty());
}

// Opens the combo box's menu from the keyboard and clicks the entry with the
// text. (A synthesized mouse click on a menu button inside the popover is
// taken for a second press once the menu closes, which opens the menu again;
// the keyboard opens it once.)
bool PickPanelRate(ZRMXComboBox* combo, const QString& text)
{
    // found becomes true only when an entry's text matches exactly.
    bool found = false;
    ModalHelper helper(
        [&](QWidget* popup)
        {
            auto* menu = qobject_cast<QMenu*>(popup);
            if (menu == nullptr)
                return;
            // Each matching entry is clicked. If the menu is still visible afterwards, or nothing
            // matched, Escape closes it so the test does not stay stuck behind an open popup.
            for (QAction* action : menu->actions())
                if (action->text() == text)
                {
                    found = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                }
            if (menu->isVisible())
                QTest::keyClick(menu, Qt::Key_Escape);
        },
        20000, ModalHelper::Watch::Popup);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Space);
    // The result is true only when the helper saw a popup and that popup held the text.
    return helper.handled() && found;
}

TEST_F(MicPanelOnModel2, AChosenSampleRateReachesTheDriver)
{
    QSignalSpy chosen(mViewModel.get(), &MicSettingsViewModel::sampleRateChangedByUI);
    // Each case pairs a menu entry's text with the rate in Hz that the driver must report
    // afterwards.
    const struct
    {
        const char* item;
        unsigned rate;
    } cases[] = {{"96 kHz", 96000}, {"48 kHz", 48000}};
    for (const auto& c : cases)
    {
        // Each choice on a panel of its own, as after the popover reopens.
        ASSERT_NE(nullptr, Open()) << c.item;
        // before is taken for each case, so the wait below sees this case's announcement rather
        // than an earlier one.
        const int before = chosen.count();
        ASSERT_TRUE(PickPanelRate(Control<ZRMXComboBox>("sampleRateComboBox"), QLatin1String(c.item))) << c.item;
        ASSERT_TRUE(RunUntil([&] { return chosen.count() > before; })) << c.item;
        // The signal carries Hz; picking "96 kHz", for example, must announce 96000.
        EXPECT_EQ(static_cast<int>(c.rate), chosen.last().at(0).toInt()) << c.item;
        unsigned rate = 0;
        ASSERT_TRUE(engine()->GetCurrentSampleRate(rate).Succeeded());
        EXPECT_EQ(c.rate, rate) << c.item;
    }
}

TEST_F(MicPanelOnModel2, EveryOpeningBuildsANewPanelAndPopover)
{
    MicSettingsView* first = Open();
    ASSERT_NE(nullptr, first);
    // A QPointer becomes null when its object is deleted. That is how the test sees the first
    // panel and popover destroyed by the second Open.
    QPointer<MicSettingsView> firstPanel = first;
    QPointer<ZRMXPopoverView> firstPopover = mViewModel->popover();
    MicSettingsView* second = Open();
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(firstPanel.isNull());
    EXPECT_TRUE(firstPopover.isNull());

    // The user closes it: the panel is forgotten, later values go nowhere.
    QPointer<ZRMXPopoverView> popover = mViewModel->popover();
    // Escape closes the popover. The panel pointer clears, possibly only after queued events,
    // hence the wait; the popover object itself still exists.
    QTest::keyClick(popover.data(), Qt::Key_Escape);
    ASSERT_TRUE(RunUntil([&] { return mViewModel->panel() == nullptr; }));
    EXPECT_FALSE(popover.isNull());
    // With no panel open, setGain still updates the view model.
    mViewModel->setGain(12);
    EXPECT_EQ(12, mViewModel->gain());

    // Closing deletes the popover.
    ASSERT_NE(nullptr, Open());
    popover = mViewModel->popover();
    // closePopover deletes the popover at once, so the QPointer is null right after the call, with
    // no wait needed.
    mViewModel->closePopover();
    EXPECT_TRUE(popover.isNull());
    EXPECT_EQ(nullptr, mViewModel->panel());
    EXPECT_EQ(nullptr, mViewModel->popover());
}

TEST_F(MicPanelOnModel2, WithoutModelOrParentNothingIsShown)
{
    // A view model without a parent widget creates neither a popover nor a panel.
    MicSettingsViewModel orphan(mModel, nullptr);
    orphan.showPopover(mAnchor);
    EXPECT_EQ(nullptr, orphan.popover());
    EXPECT_EQ(nullptr, orphan.panel());

    // Once the test releases its model, showPopover creates nothing either.
    mModel.reset();
    mViewModel->showPopover(mAnchor);
    EXPECT_EQ(nullptr, mViewModel->popover());
    EXPECT_EQ(nullptr, mViewModel->panel());
}

// Presses the firmware run's button once its dialog shows one.
class PanelProgressDialogUser
{
public:
    // A timer with a zero interval runs check on every pass of the event loop while the test
    // waits, until a button has been pressed.
    explicit PanelProgressDialogUser(QWidget* parent) : mParent(parent)
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] { check(); });
        mTimer.start(0);
    }
    bool pressed() const { return mPressed; }

private:
    // Searches every progress dialog under the parent for a visible button that has text, and
    // clicks the first one found. The timer is stopped before the click, so no second press can
    // happen.
    void check()
    {
        // Stops searching if the parent window has already been deleted.
        if (!mParent)
            return;
        for (ZRMXUpdateProgressDialog* dialog : mParent->findChildren<ZRMXUpdateProgressDialog*>())
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                {
                    mTimer.stop();
                    mPressed = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
    }

    QPointer<QWidget> mParent;
    QTimer mTimer;
    bool mPressed = false;
};

TEST_F(MicPanelOnModel2, TheFirmwareButtonStartsTheUpdate)
{
    ASSERT_NE(nullptr, Open());
    auto reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
    // The reader is started and handed to the view model. The started handler records whether the
    // reader was still running at the moment firmwareUpdateStarted was emitted.
    reader->startReader(1.0f);
    mViewModel->setHardwareReader(reader);
    std::vector<std::string> order;
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::firmwareUpdateStarted, mViewModel.get(),
                     [&] { order.push_back(reader->isRunning() ? "started, reader on" : "started"); });
    QObject::connect(mViewModel.get(), &MicSettingsViewModel::firmwareUpdateFinished, mViewModel.get(),
                     [&] { order.push_back("finished"); });

    // No file for the second model: the run fails at once and ends with the
    // user's button.
    PanelProgressDialogUser user(mWindow.get());
    QTest::mouseClick(Control<ZRQTStyledPushButton>("buttonUpdateFirmware"), Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return order.size() >= 2; }));
    // A plain "started", without "reader on", means the reader had been stopped by the time the
    // run began.
    EXPECT_EQ((std::vector<std::string>{"started", "finished"}), order);
    EXPECT_TRUE(user.pressed());
}

} // namespace
