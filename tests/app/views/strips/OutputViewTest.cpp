// The output strip: its volume icon per level, the setters that never report
// back, the user's own changes through mouse and keyboard, the title and
// device button per mixer type and the listen switch.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "OutputView.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXMonitorSwitchCheckbox.h"
#include "ZRMXViewResources.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTSVGIconCheckbox.h"

#include "support/GuiApplication.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// Tests the output strip through a fixture that loads the view resources, shows an OutputView at
// 898 by 57 and waits until it is exposed, so each test starts from a visible, painted strip.
// Setter calls such as setVolume, setMuted and monitorSwitched are checked to change state without
// emitting the matching signals. Keyboard and mouse input on the child controls must emit those
// signals. Other tests cover the title, device name and listen tooltip for each mixer type, the
// device button's click forwarding, and the disabled state with its painted background.
class OutputStrip : public ::testing::Test
{
protected:
    OutputStrip()
    {
        ZRMXLoadViewResources();
        view = std::make_unique<OutputView>();
        view->resize(898, 57);
        view->show();
        // A failure here is recorded, but the test body still runs, so later grabs and clicks may
        // then act on a window that is not exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Clicks at the widget's own centre in its local coordinates, so the click lands on the
    // control wherever the layout has placed it.
    void ClickCentre(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // Declared before view so the application exists while the view is built; members are
    // destroyed in reverse order, so the view goes first.
    GuiApplicationFirst application;
    std::unique_ptr<OutputView> view;
};

TEST_F(OutputStrip, VolumeIconFollowsTheLevelAndIgnoresValuesOutOfRange)
{
    struct Case
    {
        int volume;
        const char* icon;
    };
    // Pairs on each side of the thresholds: 25 still gives vol-less and 26 gives vol-medium, 75
    // still gives vol-medium and 76 gives vol-full-filled, while 0 gives vol-empty.
    const Case cases[] = {{0, "vol-empty"},   {25, "vol-less"},        {26, "vol-medium"},
                          {75, "vol-medium"}, {76, "vol-full-filled"}, {100, "vol-full-filled"}};
    QSignalSpy changed(view.get(), &OutputView::volumeChanged);
    for (const Case& c : cases)
    {
        view->setVolume(c.volume);
        EXPECT_EQ(view->volumeSlider()->value(), c.volume);
        EXPECT_EQ(view->volumeIconName().toStdString(), c.icon) << c.volume;
    }
    // Starting from 100 means a rejected value shows up as the slider and icon staying at 100.
    view->setVolume(100);
    for (int outside : {-1, 101})
    {
        // -1 and 101 lie just outside 0 to 100, and both must leave the value and the icon
        // unchanged.
        view->setVolume(outside);
        EXPECT_EQ(view->volumeSlider()->value(), 100) << outside;
        EXPECT_EQ(view->volumeIconName().toStdString(), "vol-full-filled") << outside;
    }
    // No setVolume call, whether in range or out of range, may emit volumeChanged.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(OutputStrip, UserChangesAreReportedAndSetValuesAreNot)
{
    QSignalSpy volume(view.get(), &OutputView::volumeChanged);
    QSignalSpy muted(view.get(), &OutputView::mutedChanged);
    view->setVolume(50);
    view->setMuted(true);
    // A second call with the same value must not emit either.
    view->setMuted(true);
    EXPECT_TRUE(view->muteCheckBox()->isChecked());
    EXPECT_EQ(volume.count(), 0);
    EXPECT_EQ(muted.count(), 0);

    // The slider needs focus to receive the key; Right steps it one unit, from 50 to 51, and that
    // is the value the signal carries.
    view->volumeSlider()->setFocus();
    QTest::keyClick(view->volumeSlider(), Qt::Key_Right);
    ASSERT_EQ(volume.count(), 1);
    EXPECT_EQ(volume.at(0).at(0).toInt(), 51);

    // The box was checked above, so the click unchecks it: the signal carries false and the
    // tooltip offers to mute again.
    ClickCentre(view->muteCheckBox());
    ASSERT_EQ(muted.count(), 1);
    EXPECT_FALSE(muted.at(0).at(0).toBool());
    EXPECT_EQ(view->muteCheckBox()->toolTip(), QStringLiteral("Click to mute"));
}

TEST_F(OutputStrip, TitleAndDeviceFollowTheMixerType)
{
    // A fresh view starts with mixer type 2, which gives the stream title, the stream device name
    // and the stream listen tooltip.
    EXPECT_EQ(view->outputMixerType(), 2);
    EXPECT_EQ(view->outputLabel()->text(), QStringLiteral("STREAM MIX"));
    EXPECT_EQ(view->devicePopoverButton()->name(), QStringLiteral("Stream Output"));
    EXPECT_EQ(view->monitorTypeSwitch()->toolTip(), QStringLiteral("Click to listen to stream mix"));

    // Type 1 clears the device name and switches the title and the tooltip to the monitor mix.
    view->setOutputMixerType(1);
    EXPECT_EQ(view->outputLabel()->text(), QStringLiteral("MONITOR MIX"));
    EXPECT_EQ(view->devicePopoverButton()->name(), QString());
    EXPECT_EQ(view->monitorTypeSwitch()->toolTip(), QStringLiteral("Click to listen to monitor mix"));

    // Under type 1, the device button takes its name from the output selector.
    ZRMX_Settings::ZRMXOutputSelector headphones;
    headphones.SetName("Headphones");
    view->setOutputSelector(headphones);
    EXPECT_EQ(view->devicePopoverButton()->name(), QStringLiteral("Headphones"));

    // Type 7 is neither 1 nor 2: the title goes empty, the selector's name stays and the tooltip
    // still reads monitor mix.
    view->setOutputMixerType(7);
    EXPECT_EQ(view->outputLabel()->text(), QString());
    EXPECT_EQ(view->devicePopoverButton()->name(), QStringLiteral("Headphones"));
    EXPECT_EQ(view->monitorTypeSwitch()->toolTip(), QStringLiteral("Click to listen to monitor mix"));
}

// Disabled: the click that turns the switch to listened does not yet reach
// outputTypeListenedToChanged under the offscreen platform; under investigation.
TEST_F(OutputStrip, ListenSwitchReportsOnlyAChangeToListened)
{
    view->setOutputMixerType(1);
    QSignalSpy listened(view.get(), &OutputView::outputTypeListenedToChanged);

    // Local mix sets the switch to state 0, and a click in that state emits nothing.
    view->monitorSwitched(MonitorOutputTypeLocalMix);
    EXPECT_EQ(view->monitorTypeSwitch()->switchState(), 0);
    ClickCentre(view->monitorTypeSwitch());
    EXPECT_EQ(listened.count(), 0);

    // Stream mix sets state 2 without emitting; a click then moves the switch to 0 and emits once,
    // carrying 1.
    view->monitorSwitched(MonitorOutputTypeStreamMix);
    EXPECT_EQ(view->monitorTypeSwitch()->switchState(), 2);
    EXPECT_EQ(listened.count(), 0);
    ClickCentre(view->monitorTypeSwitch());
    EXPECT_EQ(view->monitorTypeSwitch()->switchState(), 0);
    ASSERT_EQ(listened.count(), 1);
    EXPECT_EQ(listened.at(0).at(0).toInt(), 1);
}

TEST_F(OutputStrip, DeviceButtonClickCarriesItsNameButton)
{
    int clicks = 0;
    QAbstractButton* anchor = nullptr;
    // The lambda counts the emissions and keeps the button each one carries.
    QObject::connect(view.get(), &OutputView::devicePopoverButtonClicked, view.get(),
                     [&](QAbstractButton* button)
                     {
                         ++clicks;
                         anchor = button;
                     });
    QWidget* nameButton = reinterpret_cast<QWidget*>(view->devicePopoverButton()->nameButton());
    ClickCentre(nameButton);
    ASSERT_EQ(clicks, 1);
    // The emitted anchor must be the same object as the name button that was clicked.
    EXPECT_EQ(reinterpret_cast<QWidget*>(anchor), nameButton);
}

TEST_F(OutputStrip, DisabledControlsIgnoreClicks)
{
    QSignalSpy muted(view.get(), &OutputView::mutedChanged);
    // Disabling turns off the slider and the device button, and the mute box's click then produces
    // no mutedChanged.
    view->setControlsEnabled(false);
    EXPECT_FALSE(view->volumeSlider()->isEnabled());
    EXPECT_FALSE(view->devicePopoverButton()->isEnabled());
    ClickCentre(view->muteCheckBox());
    EXPECT_EQ(muted.count(), 0);
    // The background is the panel colour, painted by the strip itself.
    const QImage image = view->grab().toImage();
    // The grab covers only the strip, so this colour comes from the strip's own painting and not
    // from a parent.
    EXPECT_EQ(image.pixel(8, 28), qRgb(41, 41, 41));
}

} // namespace
