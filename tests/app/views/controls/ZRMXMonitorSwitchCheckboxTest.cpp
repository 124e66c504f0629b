/*
 * Tests a two-state listen switch widget used as a pair of exclusive switches in one window. The
 * fixture connects each switch's buttonSwitched signal to a lambda that turns the other switch off
 * without announcing it, so a click on one can never bounce back through the other. The tests
 * drive the pair with mouse clicks and direct setSwitchState calls. They check the emitted
 * signals, the stored states, the icon description and the painted pixels. State 2 is the off
 * state both switches start in, and 0 is the on state.
 */
#include "ZRMXMonitorSwitchCheckbox.h"

#include "ZRQTSVGIconDescription.h"
#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// The two listen switches of the output strips, wired as the window wires
// them: the one turned on turns the other off, silently.
class ListenSwitches : public ::testing::Test
{
protected:
    ListenSwitches()
    {
        window = std::make_unique<QWidget>();
        local = new ZRMXMonitorSwitchCheckbox(window.get());
        stream = new ZRMXMonitorSwitchCheckbox(window.get());
        local->setGeometry(10, 10, 24, 24);
        stream->setGeometry(60, 10, 24, 24);
        // Passing false keeps the partner silent, so turning it off emits nothing and the two
        // connections cannot loop between the switches.
        QObject::connect(local, &ZRMXMonitorSwitchCheckbox::buttonSwitched, stream,
                         [this](int) { stream->setSwitchState(ZRMXMonitorSwitchCheckbox::Off, false); });
        QObject::connect(stream, &ZRMXMonitorSwitchCheckbox::buttonSwitched, local,
                         [this](int) { local->setSwitchState(ZRMXMonitorSwitchCheckbox::Off, false); });
        window->show();
    }

    // Members are destroyed in reverse declaration order, so the application outlives the window
    // and its switches.
    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    // These switches are children of window, so Qt deletes them with it; the raw pointers are
    // never freed here.
    ZRMXMonitorSwitchCheckbox* local = nullptr;
    ZRMXMonitorSwitchCheckbox* stream = nullptr;
};

TEST_F(ListenSwitches, StartsOff)
{
    EXPECT_EQ(2, local->switchState());
    EXPECT_EQ(2, stream->switchState());
}

TEST_F(ListenSwitches, ClickingTheHeardSwitchChangesNothing)
{
    local->setSwitchState(0, false);
    QSignalSpy localSwitched(local, &ZRMXMonitorSwitchCheckbox::buttonSwitched);
    QSignalSpy streamSwitched(stream, &ZRMXMonitorSwitchCheckbox::buttonSwitched);
    // A click on a switch that is already on leaves it on and emits nothing, so a click never
    // toggles it off.
    QTest::mouseClick(local, Qt::LeftButton);
    EXPECT_EQ(0, localSwitched.count());
    EXPECT_EQ(0, streamSwitched.count());
    EXPECT_EQ(0, local->switchState());
    EXPECT_EQ(2, stream->switchState());
}

TEST_F(ListenSwitches, ClickingTheOtherTurnsItOnAndTheFirstOffSilently)
{
    local->setSwitchState(0, false);
    QSignalSpy localSwitched(local, &ZRMXMonitorSwitchCheckbox::buttonSwitched);
    QSignalSpy streamSwitched(stream, &ZRMXMonitorSwitchCheckbox::buttonSwitched);
    // The off switch emits once with its new state 0; the fixture's lambda then turns local off,
    // and local's spy stays empty because that change was silent.
    QTest::mouseClick(stream, Qt::LeftButton);
    ASSERT_EQ(1, streamSwitched.count());
    EXPECT_EQ(0, streamSwitched.at(0).at(0).toInt());
    EXPECT_EQ(0, stream->switchState());
    EXPECT_EQ(2, local->switchState());
    EXPECT_EQ(0, localSwitched.count());
}

TEST_F(ListenSwitches, SettingTheStateAnnouncesOnlyAChangeAndOnlyWhenAsked)
{
    QSignalSpy switched(local, &ZRMXMonitorSwitchCheckbox::buttonSwitched);
    // Trace: 2 while already at 2 is no change; 0 with false changes silently; 0 again with true
    // is no change; only the final 2 with true, a real change that was asked to be told, emits
    // once and carries 2.
    local->setSwitchState(2, true);
    EXPECT_EQ(0, switched.count()) << "the current state";
    local->setSwitchState(0, false);
    EXPECT_EQ(0, switched.count()) << "not asked to tell";
    local->setSwitchState(0, true);
    EXPECT_EQ(0, switched.count()) << "the current state again";
    local->setSwitchState(2, true);
    ASSERT_EQ(1, switched.count());
    EXPECT_EQ(2, switched.at(0).at(0).toInt());
}

TEST_F(ListenSwitches, ADisabledSwitchIgnoresClicks)
{
    local->setEnabled(false);
    QSignalSpy switched(local, &ZRMXMonitorSwitchCheckbox::buttonSwitched);
    // A click on the disabled switch neither emits nor moves it from the off state 2.
    QTest::mouseClick(local, Qt::LeftButton);
    EXPECT_EQ(0, switched.count());
    EXPECT_EQ(2, local->switchState());
}

TEST_F(ListenSwitches, OnIsADarkEarOnGreenOffALightEarOnNothing)
{
    local->setSwitchState(0, false);
    const ZRQTSVGIconDescription* on = local->iconDescription();
    ASSERT_NE(nullptr, on);
    EXPECT_EQ(QStringLiteral("hear.svg"), on->fileName());
    // The on icon keeps the same dark colour in each of the four states checked, 0 to 3.
    for (int state = 0; state < 4; ++state)
        EXPECT_EQ(QColor(41, 41, 41), on->color(state, 0)) << state;
    // The green rounded square fills the button (its corners are rounded).
    const QImage onPicture = local->grab().toImage();
    // Pixel (3, 12) lies on the left edge of the 24 px button at mid-height, clear of the rounded
    // corners, so it shows the fill.
    EXPECT_EQ(QColor(32, 185, 84), onPicture.pixelColor(3, 12));

    const ZRQTSVGIconDescription* off = stream->iconDescription();
    ASSERT_NE(nullptr, off);
    EXPECT_EQ(QColor(249, 249, 249), off->color(0, 0));
    EXPECT_EQ(QColor(0x4D, 0x4D, 0x4D), off->color(3, 0));
    const QImage offPicture = stream->grab().toImage();
    // The off switch paints no green at the same point.
    EXPECT_NE(QColor(32, 185, 84), offPicture.pixelColor(3, 12));
}

} // namespace
