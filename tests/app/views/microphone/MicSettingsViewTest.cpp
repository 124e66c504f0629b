// The microphone settings panel on its own: its form, the setters that never
// report back, the user's changes through mouse, keyboard and wheel, the
// sample-rate list, the removable controls and the LED colour dialog.

#include "MicSettingsView.h"
#include "ZRMXComboBox.h"
#include "ZRMXSliderTooltipLabel.h"
#include "ZRMXViewResources.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTColorButton.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTStyledCheckBox.h"
#include "ZRQTStyledPushButton.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"
#include "support/ModalHelper.h"
#include "support/UserInput.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::apptest::ModalHelper;
using mixora::apptest::RunUntil;

// Each test gets a built form, shown at (40,40). The fixture waits until the window is exposed, so
// that synthetic mouse and key input reaches the widgets.
class MicPanel : public ::testing::Test
{
protected:
    MicPanel()
    {
        // The view resources are loaded before createUi builds the form.
        ZRMXLoadViewResources();
        view = std::make_unique<MicSettingsView>();
        view->createUi();
        view->move(40, 40);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // findChild searches all descendants by object name. It returns null when the name is missing
    // or the widget has another type.
    template <class T>
    T* Child(const char* name) const
    {
        return view->findChild<T*>(QLatin1String(name));
    }
    ZRMXVolumeSlider* Slider(const char* name) const { return Child<ZRMXVolumeSlider>(name); }
    ZRMXComboBox* SampleRates() const { return Child<ZRMXComboBox>("sampleRateComboBox"); }

    // Fills a style option from the slider's current state and asks its style where the handle is
    // drawn. A press there grabs the handle itself instead of clicking the groove.
    static QRect HandleOf(QSlider* slider)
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

    // Clicks the combo box and picks the entry with the text in its menu.
    static bool PickInMenu(ZRMXComboBox* combo, const QString& text)
    {
        // found is set only when an action's text matches exactly. The popup is then clicked at
        // the centre of that action.
        bool found = false;
        ModalHelper helper(
            [&](QWidget* popup)
            {
                auto* menu = qobject_cast<QMenu*>(popup);
                if (menu == nullptr)
                    return;
                for (QAction* action : menu->actions())
                    if (action->text() == text)
                    {
                        found = true;
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    }
                // A menu still visible means nothing matched. Escape closes it, so that the
                // combo's click can return.
                if (menu->isVisible())
                    QTest::keyClick(menu, Qt::Key_Escape);
            },
            20000, ModalHelper::Watch::Popup);
        QTest::mouseClick(combo, Qt::LeftButton);
        // True only when the helper saw the popup and the entry was found in it.
        return helper.handled() && found;
    }

    GuiApplicationFirst application;
    std::unique_ptr<MicSettingsView> view;
};

TEST_F(MicPanel, TheFormIsBuiltOnceWithItsTextsAndSizes)
{
    // A second createUi call. The counts below show that it adds no second set of widgets.
    view->createUi();
    EXPECT_EQ(1, view->findChildren<QLineEdit*>(QStringLiteral("lineEditName")).size());
    EXPECT_EQ(1, view->findChildren<ZRMXVolumeSlider*>(QStringLiteral("sliderGain")).size());
    EXPECT_EQ(QStringLiteral("MicSettingsView"), view->objectName());
    EXPECT_EQ(QStringLiteral("Form"), view->windowTitle());

    const struct
    {
        const char* name;
        const char* text;
    } captions[] = {
        {"label", "Name:"},
        {"label_2", "Input Level:"},
        {"label_3", "Gain:"},
        {"label_6", "Output Volume:"},
        {"label_5", "Mic/PC Mix:"},
        {"directionalPatternLabel", "Directional Pattern:"},
        {"sampleRateLabel", "Sample Rate:"},
        {"ledColorLabel", "LED Color:"},
        {"label_4", "Firmware:"},
        {"labelFirmware", "1.0"},
    };
    // Each caption is asserted to exist before its text is read, so a missing label fails by its
    // name instead of crashing.
    for (const auto& caption : captions)
    {
        QLabel* label = Child<QLabel>(caption.name);
        ASSERT_NE(nullptr, label) << caption.name;
        EXPECT_EQ(QString::fromUtf8(caption.text), label->text()) << caption.name;
    }
    EXPECT_EQ(QStringLiteral("Enhanced Lowcut Filter"), Child<ZRQTStyledCheckBox>("checkBoxLowcut")->text());
    EXPECT_EQ(QStringLiteral("Clipguard"), Child<ZRQTStyledCheckBox>("checkBoxClipguard")->text());
    EXPECT_EQ(QString::fromUtf8("Update Firmware\u2026"), Child<ZRQTStyledPushButton>("buttonUpdateFirmware")->text());

    const struct
    {
        const char* name;
        const char* toolTip;
    } tips[] = {
        {"checkBoxClipguard", "Clipguard optimizes the analog audio path to prevent distortion in real time."},
        {"checkBoxLowcut", "Removes low frequencies when enabled.\n          Recommended when talking into the "
                           "microphone from a distance greater than 0.5m."},
        {"directionalPatternIconLeft", "Omnidirectional"},
        {"directionalPatternIconCenter", "Cardioid"},
        {"directionalPatternIconRight", "Bidirectional"},
        {"labelRatioMicPcLeft", "Microphone Sound"},
        {"labelRatioMicPcRight", "PC Sound"},
    };
    for (const auto& tip : tips)
    {
        QWidget* widget = Child<QWidget>(tip.name);
        ASSERT_NE(nullptr, widget) << tip.name;
        EXPECT_EQ(QString::fromUtf8(tip.toolTip), widget->toolTip()) << tip.name;
    }

    // The icons are white pictures, not the form's placeholder text.
    for (const char* name : {"labelRatioMicPcLeft", "labelRatioMicPcRight", "directionalPatternIconLeft",
                             "directionalPatternIconCenter", "directionalPatternIconRight"})
    {
        const QPixmap pixmap = Child<QLabel>(name)->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(pixmap.isNull()) << name;
        // Names starting with 'l' are the two mix labels, 16×16. The directional pattern icons are
        // 19×19.
        EXPECT_EQ(name[0] == 'l' ? QSize(16, 16) : QSize(19, 19), pixmap.size()) << name;
    }
    EXPECT_EQ(20, view->levelmeter()->height());
    EXPECT_EQ(QSize(30, 20), Child<ZRQTColorButton>("ledColorButton")->size());
    EXPECT_TRUE(Child<ZRQTColorButton>("ledColorButton")->text().isEmpty());
    EXPECT_EQ(30, Child<QLabel>("labelRatioMicPcRight")->width());
    // All four sliders run 0..100 horizontally, which the value checks in the other tests rely on.
    for (const char* name : {"sliderGain", "sliderVolume", "sliderRatioMicPc", "directionalPatternSlider"})
    {
        EXPECT_EQ(100, Slider(name)->maximum()) << name;
        EXPECT_EQ(Qt::Horizontal, Slider(name)->orientation()) << name;
    }
    EXPECT_GE(Child<QLineEdit>("lineEditName")->width(), 240);
}

// One slider of the panel: its setter and how a user change is reported.
struct SliderCase
{
    // The slider's object name, its setter on the view, and a factory for a spy on its change
    // signal. The caller owns the spy.
    const char* name;
    std::function<void(MicSettingsView&, int)> set;
    std::function<QSignalSpy*(MicSettingsView&)> spy;
};

std::vector<SliderCase> MicPanelSliders()
{
    return {
        {"sliderGain", [](MicSettingsView& v, int value) { v.setGain(value); },
         [](MicSettingsView& v) { return new QSignalSpy(&v, &MicSettingsView::gainChanged); }},
        {"sliderVolume", [](MicSettingsView& v, int value) { v.setVolume(value); },
         [](MicSettingsView& v) { return new QSignalSpy(&v, &MicSettingsView::volumeChanged); }},
        {"sliderRatioMicPc", [](MicSettingsView& v, int value) { v.setRatioMicPc(value); },
         [](MicSettingsView& v) { return new QSignalSpy(&v, &MicSettingsView::ratioMicPcChanged); }},
        {"directionalPatternSlider", [](MicSettingsView& v, int value) { v.setDirectionalPattern(value); },
         [](MicSettingsView& v) { return new QSignalSpy(&v, &MicSettingsView::directionalPatternChanged); }},
    };
}

// Setters show a value without emitting. Out-of-range values are dropped, and after setting, user
// changes are reported again.
TEST_F(MicPanel, SetValuesShowSilentlyAndValuesOutOfRangeAreIgnored)
{
    for (const SliderCase& c : MicPanelSliders())
    {
        ZRMXVolumeSlider* slider = Slider(c.name);
        std::unique_ptr<QSignalSpy> spy(c.spy(*view));
        c.set(*view, 40);
        EXPECT_EQ(40, slider->value()) << c.name;
        // Setting the same value twice.
        c.set(*view, 40);
        // 101 and −1 lie just outside 0..100. Each is ignored, and 40 stays.
        for (int outside : {101, -1})
        {
            c.set(*view, outside);
            EXPECT_EQ(40, slider->value()) << c.name << " " << outside;
        }
        EXPECT_EQ(0, spy->count()) << c.name;
        // The forwarding came back: the user's next change is reported.
        slider->setFocus();
        // Right adds one step: 40 becomes 41. This is reported exactly once, so the set calls did
        // not leave reporting switched off.
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ(41, slider->value()) << c.name;
        EXPECT_EQ(1, spy->count()) << c.name;
    }

    QSignalSpy lowcut(view.get(), &MicSettingsView::lowcutChanged);
    QSignalSpy clipguard(view.get(), &MicSettingsView::clipguardChanged);
    // A repeated true is included. The boxes follow each value and no signal fires.
    for (bool on : {true, true, false, true})
    {
        view->setLowcut(on);
        view->setClipguard(on);
        EXPECT_EQ(on, Child<ZRQTStyledCheckBox>("checkBoxLowcut")->isChecked());
        EXPECT_EQ(on, Child<ZRQTStyledCheckBox>("checkBoxClipguard")->isChecked());
    }
    EXPECT_EQ(0, lowcut.count());
    EXPECT_EQ(0, clipguard.count());
}

TEST_F(MicPanel, MouseAndKeysReportTheSlidersValuesAndTheWheelNothing)
{
    for (const SliderCase& c : MicPanelSliders())
    {
        ZRMXVolumeSlider* slider = Slider(c.name);
        // Set before the spy exists, so this start value is not counted.
        c.set(*view, 50);
        std::unique_ptr<QSignalSpy> spy(c.spy(*view));

        // Dragging the handle to the right.
        const QPoint start = HandleOf(slider).center();
        // A drag of 60 pixels to the right from the handle's centre must raise the value above 50.
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        QTest::mouseMove(slider, start + QPoint(60, 0));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(60, 0));
        ASSERT_GE(spy->count(), 1) << c.name;
        EXPECT_GT(slider->value(), 50) << c.name;
        // The last emitted value matches where the slider ended up.
        EXPECT_EQ(slider->value(), spy->last().at(0).toInt()) << c.name;

        // A click at the left end jumps there.
        spy->clear();
        // A click 2 pixels from the left end jumps close to the minimum (below 10) instead of
        // moving by one page.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
        ASSERT_GE(spy->count(), 1) << c.name;
        EXPECT_LT(slider->value(), 10) << c.name;
        EXPECT_EQ(slider->value(), spy->last().at(0).toInt()) << c.name;

        // The keys, once the click gave the focus.
        ASSERT_TRUE(slider->hasFocus()) << c.name;
        spy->clear();
        // End goes to 100 and is reported once.
        QTest::keyClick(slider, Qt::Key_End);
        ASSERT_EQ(1, spy->count()) << c.name;
        EXPECT_EQ(100, spy->last().at(0).toInt()) << c.name;
        // PageDown from 100 gives 90, one page step of 10.
        QTest::keyClick(slider, Qt::Key_PageDown);
        EXPECT_EQ(90, spy->last().at(0).toInt()) << c.name;

        // The wheel neither moves the slider nor is reported.
        spy->clear();
        const QPoint at = slider->rect().center();
        // One wheel notch up (an angle delta of 120), sent straight to the slider.
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        EXPECT_EQ(90, slider->value()) << c.name;
        EXPECT_EQ(0, spy->count()) << c.name;
    }
}

TEST_F(MicPanel, TheMicPcMoveCarriesThePreviousValue)
{
    // Each report carries two arguments: the new value and the previous one.
    QSignalSpy moved(view.get(), &MicSettingsView::ratioMicPcChanged);
    ZRMXVolumeSlider* slider = Slider("sliderRatioMicPc");
    slider->setFocus();
    // Before any set value the previous one is the form's 0.
    QTest::keyClick(slider, Qt::Key_PageUp);
    ASSERT_EQ(1, moved.count());
    EXPECT_EQ((QList<QVariant>{10, 0}), moved.takeFirst());

    // The silent set makes 40 the previous value without a report.
    view->setRatioMicPc(40);
    // PageUp 40 → 50, reported as (50, 40). Left then gives (49, 50), so a user change also
    // becomes the next previous value.
    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_EQ(2, moved.count());
    EXPECT_EQ((QList<QVariant>{50, 40}), moved.at(0));
    EXPECT_EQ((QList<QVariant>{49, 50}), moved.at(1));
    // The bubble tells the balance: the right end is all computer sound.
    EXPECT_EQ(QStringLiteral("Mic: 51 % / PC: 49 %"), slider->tooltipLabel()->text());
}

TEST_F(MicPanel, ThePatternSliderNamesThePattern)
{
    const struct
    {
        int value;
        const char* text;
    } cases[] = {{0, "Omnidirectional"}, {25, "Omnidirectional"}, {26, "Cardioid"},
                 {74, "Cardioid"},       {75, "Bidirectional"},   {100, "Bidirectional"}};
    ZRMXVolumeSlider* slider = Slider("directionalPatternSlider");
    // Starts from 50, so the first case at 0 is a real change.
    view->setDirectionalPattern(50);
    for (const auto& c : cases)
    {
        EXPECT_EQ(QLatin1String(c.text), MicSettingsView::directionalPatternText(c.value)) << c.value;
        // The setter also renames the slider's tooltip, not just the static text lookup.
        view->setDirectionalPattern(c.value);
        EXPECT_EQ(QLatin1String(c.text), slider->toolTip()) << c.value;
    }
    // A user's move renames it as well.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(QStringLiteral("Omnidirectional"), slider->toolTip());
}

TEST_F(MicPanel, CheckBoxesReportCheckedOnly)
{
    QSignalSpy lowcut(view.get(), &MicSettingsView::lowcutChanged);
    QSignalSpy clipguard(view.get(), &MicSettingsView::clipguardChanged);
    auto* lowcutBox = Child<ZRQTStyledCheckBox>("checkBoxLowcut");
    auto* clipguardBox = Child<ZRQTStyledCheckBox>("checkBoxClipguard");

    // x = 8 at half the height hits each box's indicator.
    QTest::mouseClick(lowcutBox, Qt::LeftButton, {}, QPoint(8, lowcutBox->height() / 2));
    QTest::mouseClick(clipguardBox, Qt::LeftButton, {}, QPoint(8, clipguardBox->height() / 2));
    clipguardBox->setFocus();
    // Space toggles clipguard back off, so its second report is false.
    QTest::keyClick(clipguardBox, Qt::Key_Space);
    ASSERT_EQ(1, lowcut.count());
    EXPECT_TRUE(lowcut.at(0).at(0).toBool());
    ASSERT_EQ(2, clipguard.count());
    EXPECT_TRUE(clipguard.at(0).at(0).toBool());
    EXPECT_FALSE(clipguard.at(1).at(0).toBool());

    // A partial check is reported as false: anything short of checked counts as off.
    lowcutBox->setCheckState(Qt::PartiallyChecked);
    clipguardBox->setCheckState(Qt::PartiallyChecked);
    ASSERT_EQ(2, lowcut.count());
    EXPECT_FALSE(lowcut.at(1).at(0).toBool());
    ASSERT_EQ(3, clipguard.count());
    EXPECT_FALSE(clipguard.at(2).at(0).toBool());
}

TEST_F(MicPanel, NamesAreReportedAlsoWhenSet)
{
    QSignalSpy named(view.get(), &MicSettingsView::nameChanged);
    // The default name fills the placeholder and its label without a report.
    view->setDefaultName(QStringLiteral("Tessel 2"));
    auto* field = Child<QLineEdit>("lineEditName");
    EXPECT_EQ(QStringLiteral("Tessel 2"), field->placeholderText());
    EXPECT_EQ(QStringLiteral("Tessel 2"), Child<QLabel>("labelDefaultName")->text());
    EXPECT_EQ(0, named.count());

    // setName does report, unlike the slider setters, but only when the name actually changes.
    view->setName(QStringLiteral("Studio"));
    ASSERT_EQ(1, named.count());
    EXPECT_EQ(QStringLiteral("Studio"), named.takeFirst().at(0).toString());
    view->setName(QStringLiteral("Studio"));
    EXPECT_EQ(0, named.count());

    field->setFocus();
    // The typed "!" lands after "Studio", and the whole new text is reported.
    QTest::keyClicks(field, QStringLiteral("!"));
    ASSERT_EQ(1, named.count());
    EXPECT_EQ(QStringLiteral("Studio!"), named.takeFirst().at(0).toString());
    EXPECT_EQ(QStringLiteral("Studio!"), view->name());

    view->setFirmwareVersion(QStringLiteral("1.0.2"));
    EXPECT_EQ(QStringLiteral("1.0.2"), Child<QLabel>("labelFirmware")->text());
}

TEST_F(MicPanel, TheSampleRateListPrefers48AndSetsRatesSilently)
{
    // Each rate is listed in kHz by integer division, so 44100 → 44 and 88200 → 88. The item data
    // holds these kHz numbers.
    view->setSupportedSampleRates({44100, 48000, 88200, 96000});
    ZRMXComboBox* combo = SampleRates();
    ASSERT_EQ(4, combo->count());
    const struct
    {
        int index;
        int kHz;
    } items[] = {{0, 44}, {1, 48}, {2, 88}, {3, 96}};
    for (const auto& item : items)
        EXPECT_EQ(item.kHz, combo->itemData(item.index).toInt()) << item.index;
    // 48 kHz is selected at once when it is offered.
    EXPECT_EQ(1, combo->currentIndex());
    EXPECT_EQ(QStringLiteral("48 kHz"), combo->text());

    QSignalSpy chosen(view.get(), &MicSettingsView::sampleRateChanged);
    view->setSampleRate(96000);
    EXPECT_EQ(3, combo->currentIndex());
    EXPECT_EQ(QStringLiteral("96 kHz"), combo->text());
    // A rate without an item keeps the current selection.
    view->setSampleRate(192000);
    EXPECT_EQ(3, combo->currentIndex());
    // Rates are listed in whole kHz.
    view->setSampleRate(44100);
    EXPECT_EQ(QStringLiteral("44 kHz"), combo->text());
    view->setSampleRate(88200);
    EXPECT_EQ(QStringLiteral("88 kHz"), combo->text());
    // Lets any queued signal arrive before checking that none came.
    QCoreApplication::processEvents();
    EXPECT_EQ(0, chosen.count());
}

TEST_F(MicPanel, WithoutA48kHzItemTheFirstIsSelected)
{
    // There is no 48000, so index 0 is selected. 192000 is listed twice, at items 1 and 2.
    view->setSupportedSampleRates({96000, 192000, 192000});
    EXPECT_EQ(0, SampleRates()->currentIndex());
    // Of two equal rates the later item is the one selected for it.
    view->setSampleRate(192000);
    // The later duplicate wins: index 2, not 1.
    EXPECT_EQ(2, SampleRates()->currentIndex());
}

TEST_F(MicPanel, AChosenRateIsReportedOnceInHertz)
{
    view->setSupportedSampleRates({44100, 48000, 96000});
    QSignalSpy chosen(view.get(), &MicSettingsView::sampleRateChanged);

    // The chosen item is reported in Hz, as kHz × 1000.
    ASSERT_TRUE(PickInMenu(SampleRates(), QStringLiteral("96 kHz")));
    ASSERT_TRUE(RunUntil([&] { return chosen.count() >= 1; }));
    EXPECT_EQ(96000, chosen.at(0).at(0).toInt());
    EXPECT_EQ(QStringLiteral("96 kHz"), SampleRates()->text());

    // The next choice waits for the rate that then holds.
    ASSERT_TRUE(PickInMenu(SampleRates(), QStringLiteral("48 kHz")));
    // Lets a queued report arrive, if there were one. The count must stay at 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(1, chosen.count());

    // A newly set rate lets the next choice through; a choice is reported in
    // whole kHz, as listed.
    view->setSampleRate(96000);
    ASSERT_TRUE(PickInMenu(SampleRates(), QStringLiteral("44 kHz")));
    ASSERT_TRUE(RunUntil([&] { return chosen.count() >= 2; }));
    // The 44 kHz item is reported as 44000, not the 44100 that was set.
    EXPECT_EQ(44000, chosen.at(1).at(0).toInt());
}

TEST_F(MicPanel, RemovedControlsAreGoneForGood)
{
    const struct
    {
        std::function<void(MicSettingsView&)> remove;
        std::vector<const char*> gone;
    } cases[] = {
        {[](MicSettingsView& v) { v.removeDirectionalPatternControls(); },
         {"directionalPatternLabel", "directionalPatternSlider", "directionalPatternIconLeft",
          "directionalPatternIconCenter", "directionalPatternIconRight", "directionalPatternIconLayout",
          "directionalPatternLayout"}},
        {[](MicSettingsView& v) { v.removeFirmwareUpdateButton(); },
         {"buttonUpdateFirmware", "horizontalLayoutFirmware"}},
        {[](MicSettingsView& v) { v.removeLedColorControls(); }, {"ledColorLabel", "ledColorButton"}},
        {[](MicSettingsView& v) { v.removeSampleRateControls(); }, {"sampleRateComboBox", "sampleRateLabel"}},
    };
    for (const auto& c : cases)
    {
        // Each removal destroys the named widgets and layouts, not just hides them, so findChild
        // no longer finds them.
        c.remove(*view);
        for (const char* name : c.gone)
            EXPECT_EQ(nullptr, view->findChild<QObject*>(QLatin1String(name))) << name;
        // A second removal is harmless.
        c.remove(*view);
    }
    // What touches the removed controls does nothing.
    QSignalSpy pattern(view.get(), &MicSettingsView::directionalPatternChanged);
    // Setters aimed at removed controls do nothing and emit nothing.
    view->setDirectionalPattern(60);
    view->setSupportedSampleRates({48000});
    view->setSampleRate(48000);
    EXPECT_EQ(0, pattern.count());
    // The rest of the panel goes on working.
    EXPECT_NE(nullptr, Child<QLabel>("labelFirmware"));
    // The gain slider is untouched by the removals and still takes a value.
    view->setGain(33);
    EXPECT_EQ(33, Slider("sliderGain")->value());
}

TEST_F(MicPanel, TheFirmwareButtonAsksForTheUpdate)
{
    QSignalSpy clicked(view.get(), &MicSettingsView::updateFirmwareClicked);
    // One click on the update button gives exactly one request.
    QTest::mouseClick(Child<ZRQTStyledPushButton>("buttonUpdateFirmware"), Qt::LeftButton);
    EXPECT_EQ(1, clicked.count());
}

// Runs events until the dialog's deferred deletion happened (a deletion that
// was asked for while an input event was handled waits for the loop level of
// its own).
bool DialogDeleted(const QPointer<QColorDialog>& dialog)
{
    return RunUntil(
        [&]
        {
            // Deferred deletes are sent on each turn of the wait until the pointer is null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        });
}

// Opens the LED colour dialog with a click on the colour button.
QColorDialog* OpenLedColorDialog(MicSettingsView& view)
{
    auto* button = view.findChild<ZRQTColorButton*>(QStringLiteral("ledColorButton"));
    // The button may have been removed. Then no dialog can be opened.
    if (button == nullptr)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return view.colorDialog();
}

TEST_F(MicPanel, TheLedColourChangesOnlyWhenTheDialogIsAccepted)
{
    QSignalSpy colour(view.get(), &MicSettingsView::ledColorChanged);
    auto* button = Child<ZRQTColorButton>("ledColorButton");
    // The button starts white, shown through its style sheet as rgb(255,255,255).
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("rgb(255,255,255)")));

    QPointer<QColorDialog> dialog = OpenLedColorDialog(*view);
    ASSERT_NE(nullptr, dialog.data());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QColor(Qt::white), dialog->currentColor());
    // A second click shows the same dialog.
    EXPECT_EQ(dialog.data(), OpenLedColorDialog(*view));
    dialog->setCurrentColor(QColor(200, 10, 10));
    // Escape rejects the dialog. The view drops it, and the colour it was given never becomes the
    // LED colour.
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    EXPECT_EQ(nullptr, view->colorDialog());
    EXPECT_EQ(0, colour.count());
    EXPECT_EQ(QColor(Qt::white), view->ledColor());
    ASSERT_TRUE(DialogDeleted(dialog));

    dialog = OpenLedColorDialog(*view);
    ASSERT_NE(nullptr, dialog.data());
    dialog->setCurrentColor(QColor(10, 200, 10));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(nullptr, buttons);
    // OK accepts: one report with the chosen colour, the view's colour and the button's style
    // sheet all follow.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_EQ(1, colour.count());
    EXPECT_EQ(QColor(10, 200, 10), colour.at(0).at(0).value<QColor>());
    EXPECT_EQ(QColor(10, 200, 10), view->ledColor());
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("rgb(10,200,10)")));
    ASSERT_TRUE(DialogDeleted(dialog));
}

TEST_F(MicPanel, ClosingThePanelClosesItsColourDialog)
{
    QPointer<QColorDialog> dialog = OpenLedColorDialog(*view);
    ASSERT_NE(nullptr, dialog.data());
    // Closing the panel clears its dialog pointer at once. The dialog itself is deleted later, by
    // a deferred delete.
    view->close();
    EXPECT_EQ(nullptr, view->colorDialog());
    ASSERT_TRUE(DialogDeleted(dialog));
}

// No fixture, so createUi has not run. The setters must not fail, and leave nothing behind until
// the form exists.
TEST(MicPanelWithoutForm, SettersWaitForTheForm)
{
    GuiApplicationFirst application;
    MicSettingsView view;
    view.setGain(10);
    view.setName(QStringLiteral("Studio"));
    view.setSupportedSampleRates({48000});
    view.removeSampleRateControls();
    EXPECT_EQ(nullptr, view.levelmeter());
    // The name set before the form does not survive.
    EXPECT_TRUE(view.name().isEmpty());
    view.createUi();
    // createUi builds the level meter only now.
    EXPECT_NE(nullptr, view.levelmeter());
}

} // namespace
