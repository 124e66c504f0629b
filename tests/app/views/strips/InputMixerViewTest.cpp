// The channel strip: its form, the setters that never report back, the
// user's own changes through mouse and keyboard, availability, the click
// signals that carry the model id, hover and the band under the card.

#include "support/UserInput.h"

#include "InputMixerView.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"

#include <QGridLayout>
#include <QImage>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// The centre of a fader's handle when it shows the value, in its own
// coordinates.
QPoint StripHandleAt(ZRMXVolumeSlider* fader, int value)
{
    // This fills the style option the way a vertical QSlider fills its own, then asks the fader's
    // style where the handle would sit for the given value, without moving the fader.
    QStyleOptionSlider option;
    option.initFrom(fader);
    option.orientation = fader->orientation();
    // A vertical QSlider sets upsideDown to the inverse of invertedAppearance, which puts the
    // maximum at the top; matching that gives the handle's real position.
    option.upsideDown = !fader->invertedAppearance();
    option.minimum = fader->minimum();
    option.maximum = fader->maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
    // The rect is in the fader's own coordinates, which is what the mouse helpers expect.
    return fader->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, fader).center();
}

class ChannelStrip : public ::testing::Test
{
protected:
    ChannelStrip()
    {
        ZRMXLoadViewResources();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        // The red fill is scoped to the widget named "window", so the strip does not inherit it,
        // and red shows wherever the strip leaves pixels unpainted.
        window->setStyleSheet(QStringLiteral("QWidget#window { background: rgb(200,0,0) }"));
        window->resize(260, 340);
        // The strip is parented to the window, which owns and deletes it, so the fixture keeps
        // only a raw pointer.
        strip = new InputMixerView(window.get());
        // The strip is 143 by 275 at (20, 20), and the layout checks below are worked out from
        // these numbers.
        strip->setGeometry(20, 20, 143, 275);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void ClickCentre(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // The application is declared first, so it is constructed before and destroyed after the
    // window and strip.
    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    InputMixerView* strip = nullptr;
};

} // namespace

TEST_F(ChannelStrip, TheFormAsBuilt)
{
    EXPECT_EQ(QStringLiteral("InputMixerView"), strip->objectName());
    EXPECT_EQ(QStringLiteral("InputMixerView"), strip->windowTitle());
    EXPECT_EQ(QStringLiteral("InputMixerView { border: 0 }"), strip->styleSheet());
    EXPECT_EQ(QSizePolicy::Expanding, strip->sizePolicy().horizontalPolicy());
    EXPECT_EQ(QMargins(0, 0, 0, 8), strip->contentsMargins());
    // The bottom contents margin and bottomGap are both 8 px, which is the band left unpainted
    // under the card.
    EXPECT_EQ(8, strip->bottomGap());
    // The model id is -1 until setModelId is called.
    EXPECT_EQ(-1, strip->modelId());
    EXPECT_TRUE(strip->isAvailable());

    EXPECT_EQ(20, strip->levelmeter()->height());
    EXPECT_EQ(QSize(0, 32), strip->audioDevicePopup()->minimumSize());
    EXPECT_EQ(32, strip->audioDevicePopup()->maximumHeight());
    EXPECT_TRUE(strip->audioDevicePopup()->isLocked());
    // The device popup shows its icon page rather than its remove page.
    EXPECT_EQ(strip->audioDevicePopup()->iconButton(), strip->audioDevicePopup()->stackedWidget()->currentWidget());

    for (ZRMXVolumeSlider* fader : {strip->localSlider(), strip->streamSlider()})
    {
        EXPECT_EQ(Qt::Vertical, fader->orientation());
        EXPECT_EQ(0, fader->minimum());
        EXPECT_EQ(100, fader->maximum());
        EXPECT_EQ(20, fader->width());
    }
    for (ZRQTSVGIconCheckbox* box : {strip->localMuteCheckBox(), strip->streamMuteCheckBox()})
    {
        EXPECT_EQ(QSize(24, 24), box->size());
        EXPECT_EQ(QSize(24, 24), box->iconSize());
        EXPECT_EQ(QStringLiteral("Click to mute"), box->toolTip());
        EXPECT_FALSE(box->icon().isNull());
    }
    ZRQTSVGIconCheckbox* link = strip->linkCheckBox();
    EXPECT_EQ(QSize(16, 16), link->size());
    EXPECT_EQ(QSize(16, 16), link->iconSize());
    EXPECT_EQ(Qt::RightToLeft, link->layoutDirection());
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+S")), link->shortcut());
    EXPECT_EQ(QStringLiteral("Link faders"), link->toolTip());
    EXPECT_TRUE(link->isEnabled());

    // Top to bottom: device button, meter, link, faders with their mutes
    // under them, the local pair left of the stream pair, symmetric about
    // the strip's middle.
    const auto at = [this](QWidget* widget) { return widget->mapTo(strip, QPoint(0, 0)); };
    // The helper maps each widget's origin into the strip's coordinates, so positions can be
    // compared across nested layouts.
    EXPECT_EQ(QPoint(0, 0), at(strip->audioDevicePopup()));
    EXPECT_EQ(143, strip->audioDevicePopup()->width());
    // The meter starts 8 px below the 32 px device button, which puts it at y 40.
    EXPECT_EQ(32 + 8, at(strip->levelmeter()).y());
    EXPECT_EQ(16, at(strip->levelmeter()).x());
    // The meter sits 16 px in from the left and is 111 px wide, so it also stops 16 px short of
    // the right edge.
    EXPECT_EQ(143 - 32, strip->levelmeter()->width());
    EXPECT_GT(at(link).y(), at(strip->levelmeter()).y() + 20);
    EXPECT_LT(at(link).y() + 16, at(strip->localSlider()).y());
    EXPECT_EQ(at(strip->localSlider()).y() + strip->localSlider()->height() + 12, at(strip->localMuteCheckBox()).y());
    // Counting up from the bottom, 275 minus the 8 px gap, a 12 px space and the 24 px box gives y
    // 231, and the same 12 px lies between each fader and the box beneath it.
    EXPECT_EQ(275 - 8 - 12 - 24, at(strip->localMuteCheckBox()).y());
    EXPECT_EQ(20, at(strip->streamMuteCheckBox()).x() - at(strip->localMuteCheckBox()).x() - 24);
    // local.x + stream.x + 24 = 143 means the left margin equals the right one. With 20 px between
    // two 24 px boxes, 143 - 68 = 75 px is left, or 37.5 px per side, hence the 1 px tolerance.
    EXPECT_NEAR(143, at(strip->localMuteCheckBox()).x() + at(strip->streamMuteCheckBox()).x() + 24, 1);
}

TEST_F(ChannelStrip, ValuesSetByTheProgramAreNeverReported)
{
    QSignalSpy local(strip, &InputMixerView::localGainChanged);
    QSignalSpy stream(strip, &InputMixerView::streamGainChanged);
    QSignalSpy localMuted(strip, &InputMixerView::localMutedChanged);
    QSignalSpy streamMuted(strip, &InputMixerView::streamMutedChanged);
    QSignalSpy linked(strip, &InputMixerView::linkGainsChanged);

    struct Case
    {
        int gain;
        int shown;
    };
    // From 0: in range moves the fader; the same value, -1 and 101 do not.
    const Case cases[] = {{40, 40}, {40, 40}, {-1, 40}, {101, 40}, {100, 100}, {0, 0}};
    // Tracing the cases in order: 40 moves both faders, the second 40 changes nothing, -1 and 101
    // are refused and leave 40 in place, and the bounds 100 and 0 are both accepted.
    for (const Case& c : cases)
    {
        strip->setLocalGain(c.gain);
        strip->setStreamGain(c.gain);
        EXPECT_EQ(c.shown, strip->localSlider()->value()) << c.gain;
        EXPECT_EQ(c.shown, strip->streamSlider()->value()) << c.gain;
    }
    strip->setLocalMuted(true);
    // The same value is set twice in a row, and still no signal fires.
    strip->setLocalMuted(true);
    strip->setStreamMuted(true);
    strip->setLinked(true);
    EXPECT_TRUE(strip->localMuteCheckBox()->isChecked());
    EXPECT_TRUE(strip->streamMuteCheckBox()->isChecked());
    EXPECT_TRUE(strip->linkCheckBox()->isChecked());
    // The tooltips follow the program's values too.
    EXPECT_EQ(QStringLiteral("Click to unmute"), strip->localMuteCheckBox()->toolTip());
    EXPECT_EQ(QStringLiteral("Click to unmute"), strip->streamMuteCheckBox()->toolTip());
    EXPECT_EQ(QStringLiteral("Unlink faders"), strip->linkCheckBox()->toolTip());
    strip->setLinked(false);
    EXPECT_EQ(QStringLiteral("Link faders"), strip->linkCheckBox()->toolTip());
    // None of the five signals fired for any of the program's changes.
    for (QSignalSpy* spy : {&local, &stream, &localMuted, &streamMuted, &linked})
        EXPECT_EQ(0, spy->count());

    // After the program's changes the user's still come through.
    ClickCentre(strip->streamMuteCheckBox());
    // The program had turned the stream mute on, so the user's click turns it off and reports
    // false.
    ASSERT_EQ(1, streamMuted.count());
    EXPECT_FALSE(streamMuted.at(0).at(0).toBool());
}

TEST_F(ChannelStrip, TheUsersChangesAreReported)
{
    QSignalSpy local(strip, &InputMixerView::localGainChanged);
    QSignalSpy stream(strip, &InputMixerView::streamGainChanged);
    QSignalSpy localMuted(strip, &InputMixerView::localMutedChanged);
    QSignalSpy linked(strip, &InputMixerView::linkGainsChanged);

    // A drag of the local fader's handle 20 px up, a pixel at a time: one
    // signal per value it passes, the last one the value it shows.
    ZRMXVolumeSlider* fader = strip->localSlider();
    // The program sets the gain, so nothing is reported, and the grip gets a known starting value.
    strip->setLocalGain(30);
    const QPoint grip = StripHandleAt(fader, 30);
    QTest::mousePress(fader, Qt::LeftButton, {}, grip);
    // The mouse moves one pixel at a time, so every value the handle passes can produce its own
    // signal.
    for (int up = 1; up <= 20; ++up)
        QTest::mouseMove(fader, grip - QPoint(0, up));
    QTest::mouseRelease(fader, Qt::LeftButton, {}, grip - QPoint(0, 20));
    // The drag must have passed at least ten values, and the last signal must match what the fader
    // now shows.
    ASSERT_GE(local.count(), 10);
    EXPECT_EQ(fader->value(), local.last().at(0).toInt());
    EXPECT_GT(fader->value(), 40);
    // No two consecutive signals carry the same value.
    for (int i = 1; i < local.count(); ++i)
        EXPECT_NE(local.at(i).at(0).toInt(), local.at(i - 1).at(0).toInt()) << i;

    // A click beside the stream fader's handle jumps there: one signal.
    QTest::mouseClick(strip->streamSlider(), Qt::LeftButton, {}, StripHandleAt(strip->streamSlider(), 75));
    // The click lands where the handle would sit at 75. The fader jumps there in one step,
    // reported once with a value within 3 of 75.
    ASSERT_EQ(1, stream.count());
    EXPECT_NEAR(75, stream.at(0).at(0).toInt(), 3);
    EXPECT_EQ(strip->streamSlider()->value(), stream.at(0).at(0).toInt());

    ClickCentre(strip->localMuteCheckBox());
    ClickCentre(strip->localMuteCheckBox());
    // Two clicks toggle the mute on and then off, and each is reported with the new state.
    ASSERT_EQ(2, localMuted.count());
    EXPECT_TRUE(localMuted.at(0).at(0).toBool());
    EXPECT_FALSE(localMuted.at(1).at(0).toBool());

    ClickCentre(strip->linkCheckBox());
    ASSERT_EQ(1, linked.count());
    EXPECT_TRUE(linked.at(0).at(0).toBool());
    // The tooltip follows the user's toggle just as it follows the program's.
    EXPECT_EQ(QStringLiteral("Unlink faders"), strip->linkCheckBox()->toolTip());
}

TEST_F(ChannelStrip, AnUnavailableInputGreysItsControlsAndWarns)
{
    strip->setName(QStringLiteral("USB Headset"));
    // The strip is linked before it becomes unavailable, so the tooltip afterwards shows whether
    // the link state survived.
    strip->setLinked(true);
    // Every control except the link box is disabled. The link box stays enabled, grows to 24 px
    // and shows a warning that names the input.
    strip->setAvailable(false);
    EXPECT_FALSE(strip->isAvailable());
    EXPECT_FALSE(strip->levelmeter()->isEnabled());
    EXPECT_FALSE(strip->localSlider()->isEnabled());
    EXPECT_FALSE(strip->streamSlider()->isEnabled());
    EXPECT_FALSE(strip->localMuteCheckBox()->isEnabled());
    EXPECT_FALSE(strip->streamMuteCheckBox()->isEnabled());
    ZRQTSVGIconCheckbox* link = strip->linkCheckBox();
    EXPECT_TRUE(link->isEnabled());
    EXPECT_EQ(QSize(24, 24), link->size());
    EXPECT_EQ(QSize(24, 24), link->iconSize());
    EXPECT_EQ(QStringLiteral("Input \"USB Headset\" is not available."), link->toolTip());
    // The warning names the input also when the name comes afterwards.
    strip->setName(QString());
    // With an empty name, the quotes and the name drop out of the warning.
    EXPECT_EQ(QStringLiteral("Input is not available."), link->toolTip());
    strip->setName(QStringLiteral("Game"));
    EXPECT_EQ(QStringLiteral("Input \"Game\" is not available."), link->toolTip());
    // The warning icon is kept so it can be compared with the icon once the input is available
    // again.
    const QImage warning = link->icon().pixmap(24, 24).toImage();

    // Asked again: nothing changes.
    strip->setAvailable(false);
    EXPECT_EQ(QSize(24, 24), link->size());

    strip->setAvailable(true);
    EXPECT_TRUE(strip->localSlider()->isEnabled());
    EXPECT_TRUE(strip->streamMuteCheckBox()->isEnabled());
    EXPECT_TRUE(strip->levelmeter()->isEnabled());
    // The link box is back to 16 px, and the tooltip reads "Unlink faders" because the linked
    // state set before going unavailable was kept.
    EXPECT_EQ(QSize(16, 16), link->size());
    EXPECT_EQ(QSize(16, 16), link->iconSize());
    EXPECT_EQ(QStringLiteral("Unlink faders"), link->toolTip());
    // The warning icon has been replaced.
    EXPECT_NE(warning, link->icon().pixmap(24, 24).toImage());
    strip->setLinked(false);
    EXPECT_EQ(QStringLiteral("Link faders"), link->toolTip());
}

TEST_F(ChannelStrip, ClicksCarryTheModelId)
{
    // Every click signal below carries 17 as its int argument.
    strip->setModelId(17);
    EXPECT_EQ(17, strip->modelId());
    QSignalSpy name(strip, &InputMixerView::nameButtonClicked);
    QSignalSpy icon(strip, &InputMixerView::inputIconButtonClicked);
    QSignalSpy removed(strip, &InputMixerView::removeInputMixerClicked);
    ZRQTSVGIconDescription music(QStringLiteral("inputs-music.svg"));
    ZRMXStyle::channelIconColors(music);
    // The style helper colours the description before it is handed to the strip, which shows it at
    // 16 px in the popup's icon button.
    strip->setInputIcon(music, QColor(255, 0, 232));
    strip->setName(QStringLiteral("Music"));
    strip->setName(QStringLiteral("Music"));
    // The same name is set twice and then a new one, and the popup shows the last of them.
    strip->setName(QStringLiteral("Musik"));
    EXPECT_EQ(QStringLiteral("Musik"), strip->audioDevicePopup()->name());
    EXPECT_EQ(QSize(16, 16), strip->audioDevicePopup()->iconButton()->iconSize());

    ClickCentre(strip->nameButton());
    ClickCentre(strip->audioDevicePopup()->iconButton());
    // The name button and the icon button each report once, while the remove signal stays silent.
    ASSERT_EQ(1, name.count());
    EXPECT_EQ(17, name.at(0).at(0).toInt());
    ASSERT_EQ(1, icon.count());
    EXPECT_EQ(17, icon.at(0).at(0).toInt());
    EXPECT_EQ(0, removed.count());

    // Only the popup's icon button is hidden and shown again.
    strip->setInputIconVisible(false);
    EXPECT_TRUE(strip->audioDevicePopup()->iconButton()->isHidden());
    strip->setInputIconVisible(true);
    EXPECT_FALSE(strip->audioDevicePopup()->iconButton()->isHidden());

    // The name button's arrow, as the view model reads and recolours it.
    ZRQTSVGIconDescription arrow;
    // The getter fills the description passed in, and it is expected to succeed.
    ASSERT_TRUE(strip->nameButtonIconDescription(arrow));
    EXPECT_EQ(QStringLiteral("popoverDown.svg"), arrow.fileName());
    ZRMXStyle::mutedIconColors(arrow);
    strip->setNameButtonIconDescription(arrow);
    // The name button now holds the recoloured description, which reads back as the muted colour.
    EXPECT_EQ(QColor(208, 2, 27), strip->nameButton()->iconDescription().color(0, 0));
}

TEST_F(ChannelStrip, HoveringNeverRevealsARemoveButton)
{
    ZRMXAudioDevicePopup* popup = strip->audioDevicePopup();
    // The mouse starts at a corner of the window outside the strip, so the next move enters the
    // strip.
    QTest::mouseMove(window.get(), QPoint(240, 320));
    QTest::mouseMove(strip, QPoint(70, 10));
    // The test waits until the strip reports the mouse over it before checking the popup.
    EXPECT_TRUE(mixora::apptest::RunUntil([this] { return strip->underMouse(); }));
    EXPECT_EQ(popup->iconButton(), popup->stackedWidget()->currentWidget());
    // Hovering leaves the icon page showing and the remove button hidden.
    EXPECT_FALSE(popup->removeButton()->isVisible());
    QTest::mouseMove(window.get(), QPoint(240, 320));
    EXPECT_EQ(popup->iconButton(), popup->stackedWidget()->currentWidget());
}

TEST_F(ChannelStrip, TheCardLeavesABandUnpaintedUnderIt)
{
    // Grabbing the window over the strip's rect includes the red window behind it, wherever the
    // strip paints nothing.
    const QImage painted = window->grab(strip->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb card = ZRMXStyle::panelBackgroundColor().rgb();
    const QRgb behind = qRgb(200, 0, 0);
    EXPECT_EQ(card, painted.pixel(5, 100));
    // The point at (138, 265) lies just above the band, near the right edge, and is still card
    // colour.
    EXPECT_EQ(card, painted.pixel(138, 275 - 8 - 2));
    // The band covers rows 267 to 274, the last 8 px of the 275 px strip, where the red shows
    // through.
    for (int y = 275 - 8; y < 275; ++y)
        EXPECT_EQ(behind, painted.pixel(70, y)) << y;
    // Rounded corners: the very corner shows what lies behind.
    EXPECT_EQ(behind, painted.pixel(0, 275 - 9));
}
