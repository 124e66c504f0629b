/*
 * Tests the shared widget styling. It covers the library images in plain and @2x forms,
 * style-sheet image paths chosen by device pixel ratio, the push-button and colour-button sheets
 * and the pixels they draw, slider mouse handling, checkbox indicator colours, and a delegate that
 * drops focus. Checks compare generated sheet strings, and compare pixels from Grab against
 * expected colours with Near's tolerance. Input comes from synthetic mouse events sent with
 * SendMouse and from a wheel event sent directly. Most tests create an ApplicationFirst before any
 * widget.
 */
#include "ZRQTAppStyle.h"
#include "ZRQTColorButton.h"
#include "ZRQTNoFocusItemDelegate.h"
#include "ZRQTResources.h"
#include "ZRQTSlider.h"
#include "ZRQTStyledCheckBox.h"
#include "ZRQTStyledPushButton.h"

#include "support/QtCoreTestApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QWheelEvent>
#include <gtest/gtest.h>

using mixora::test::TestApplication;

namespace
{

// A button that reports a device pixel ratio of 2, as on a high-resolution
// screen.
class HighResolutionButton : public QPushButton
{
protected:
    // Both ratio metrics answer for a factor of 2, the scaled one multiplied by
    // devicePixelRatioFScale. Style code that reads either one therefore sees a 2x widget without
    // a high-resolution screen.
    int metric(PaintDeviceMetric metric) const override
    {
        if (metric == PdmDevicePixelRatio)
            return 2;
        if (metric == PdmDevicePixelRatioScaled)
            return 2 * static_cast<int>(devicePixelRatioFScale());
        return QPushButton::metric(metric);
    }
};

// Compares only red, green and blue, ignoring alpha, each within the tolerance; with the default
// of 4, (50,47,48) is near (48,48,48).
bool Near(QRgb pixel, const QColor& color, int tolerance = 4)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Renders the widget offscreen and converts it to RGB32, so pixel() gives one format for Near.
QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Bounds are inclusive; QRect(1, 4, 16, 16) scans x 1..16 and y 4..19, with a loose tolerance of
// 30 per channel.
bool HasWhite(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(image.pixel(x, y), Qt::white, 30))
                return true;
    return false;
}

// Press and move events report the button as held; a release holds none; a move names no button.
// sendEvent is synchronous, so the widget's state can be checked right after.
void SendMouse(QWidget& widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(ZRQTAppStyle, LibraryImagesExistInBothResolutions)
{
    TestApplication();
    ZRQTLoadLibraryResources();
    for (const char* name : {"arrowDown_active", "arrowDown_mousedown", "arrowDown_mouseover", "arrowDown_disabled",
                             "slider_circle_white", "slider_circle_gray", "whiteCheck"})
    {
        // Each name is looked up twice, plain and @2x, and the @2x image must be exactly twice the
        // size in both dimensions.
        const QString base = QStringLiteral(":/submodules/qt-core/images/") + QLatin1String(name);
        const QImage plain(base + QStringLiteral(".png"));
        const QImage doubled(base + QStringLiteral("@2x.png"));
        ASSERT_FALSE(plain.isNull()) << name;
        ASSERT_FALSE(doubled.isNull()) << name;
        EXPECT_EQ(plain.size() * 2, doubled.size()) << name;
    }
}

TEST(ZRQTAppStyle, StyleSheetUrlsNameTheVariantOfThePixelRatio)
{
    mixora::test::ApplicationFirst application;
    HighResolutionButton sharp;
    QPushButton plain;
    // Guards the rest of the test: the paths below depend on this ratio.
    ASSERT_EQ(2, sharp.devicePixelRatio());
    // For ratio 2 the path gets the @2x file, with a backslash before the @ in the sheet text;
    // ratio 1 gets the plain file.
    EXPECT_EQ(QStringLiteral(":/submodules/qt-core/images/arrowDown_active\\@2x.png"),
              ZRQTAppStyle::styleSheetImagePath(&sharp, "arrowDown_active", ":/submodules/qt-core/images"));
    EXPECT_EQ(QStringLiteral(":/submodules/qt-core/images/arrowDown_active.png"),
              ZRQTAppStyle::styleSheetImagePath(&plain, "arrowDown_active", ":/submodules/qt-core/images"));
    // A null widget yields an empty path.
    EXPECT_TRUE(ZRQTAppStyle::styleSheetImagePath(nullptr, "x", ":/images").isEmpty());

    ZRQTAppStyle::applyDropDownButtonStyle(&sharp);
    EXPECT_TRUE(sharp.styleSheet().contains(
        QStringLiteral("image: url(:/submodules/qt-core/images/arrowDown_active\\@2x.png)")))
        << sharp.styleSheet().toStdString();
    ZRQTAppStyle::applyDropDownButtonStyle(&plain);
    EXPECT_TRUE(plain.styleSheet().contains(QStringLiteral("url(:/submodules/qt-core/images/arrowDown_active.png)")));
    EXPECT_TRUE(plain.styleSheet().contains(QStringLiteral("url(:/submodules/qt-core/images/arrowDown_mouseover.png)")));

    // Null widgets are ignored.
    ZRQTAppStyle::applyDropDownButtonStyle(nullptr);
    ZRQTAppStyle::applyPushButtonStyle(nullptr);
    // With a null widget, the colour passed in is still returned.
    EXPECT_EQ(QColor(Qt::red), ZRQTAppStyle::applyColorButtonStyle(nullptr, Qt::red));
}

TEST(ZRQTAppStyle, PushButtonSheetDefaultsAndLook)
{
    mixora::test::ApplicationFirst application;
    // Empty arguments give the default selector ZRQTStyledPushButton and a grey border of
    // rgb(150,150,150).
    const QString sheet = ZRQTAppStyle::pushButtonStyleSheet(QString(), QString());
    EXPECT_TRUE(sheet.startsWith(QStringLiteral("ZRQTStyledPushButton {"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("border-color: rgb(150,150,150);")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("ZRQTStyledPushButton:hover:!pressed { background-color: rgb(70,70,70); }")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("ZRQTStyledPushButton:pressed { background-color: rgb(48,48,48); color: "
                                              "rgb(150,150,150); border-color: rgb(100,100,100); }")));
    // A selector and a border colour that are given replace both defaults, and no default selector
    // is left in the sheet.
    const QString custom = ZRQTAppStyle::pushButtonStyleSheet(QStringLiteral("QPushButton"), QStringLiteral("#ff0000"));
    EXPECT_TRUE(custom.startsWith(QStringLiteral("QPushButton {")));
    EXPECT_TRUE(custom.contains(QStringLiteral("border-color: #ff0000;")));
    EXPECT_FALSE(custom.contains(QStringLiteral("ZRQTStyledPushButton")));

    // The class name is the selector: the styled button is drawn with it.
    ZRQTStyledPushButton button;
    button.resize(80, 24);
    const QImage image = Grab(button);
    // The centre shows the background of rgb(48,48,48), and the left edge shows the grey border.
    EXPECT_TRUE(Near(image.pixel(40, 12), QColor(48, 48, 48)));
    EXPECT_TRUE(Near(image.pixel(0, 12), QColor(150, 150, 150)));
    EXPECT_EQ(QColor(150, 150, 150), ZRQTAppStyle::greyTextColor());
    EXPECT_EQ(QColor(230, 230, 230), ZRQTAppStyle::lightTextColor());
}

TEST(ZRQTAppStyle, ColorButtonIsAWhiteSwatchWithAGreyBorder)
{
    mixora::test::ApplicationFirst application;
    ZRQTColorButton button;
    // The constructor's sheet is compared exactly, tabs included, so any change to its text fails
    // here.
    EXPECT_EQ(QStringLiteral("QPushButton {\tborder: 1px solid rgb(150,150,150);\tbackground: rgb(255,255,255);\toutline: "
                             "none; } QPushButton::menu-indicator { width:0px; image:None; } "),
              button.styleSheet());
    EXPECT_EQ(Qt::ClickFocus, button.focusPolicy());
    button.resize(30, 20);
    const QImage image = Grab(button);
    EXPECT_TRUE(Near(image.pixel(15, 10), Qt::white));
    EXPECT_TRUE(Near(image.pixel(0, 10), QColor(150, 150, 150)));
    // Returns the colour it applied and writes it into the sheet as background.
    EXPECT_TRUE(ZRQTAppStyle::applyColorButtonStyle(&button, QColor(1, 2, 3)) == QColor(1, 2, 3));
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("background: rgb(1,2,3);")));
}

TEST(ZRQTSlider, AGrooveClickJumpsThereAndTheHandleDragsOn)
{
    mixora::test::ApplicationFirst application;
    ZRQTSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(200, 20);
    slider.show();
    QCoreApplication::processEvents();

    // On a 200 px groove, a press at x 100 jumps to about 50 and starts a drag; moving to 150
    // drags on to about 77.
    SendMouse(slider, QEvent::MouseButtonPress, QPoint(100, 10));
    EXPECT_NEAR(50, slider.value(), 1);
    EXPECT_TRUE(slider.isSliderDown());
    SendMouse(slider, QEvent::MouseMove, QPoint(150, 10));
    EXPECT_NEAR(77, slider.value(), 2);
    SendMouse(slider, QEvent::MouseButtonRelease, QPoint(150, 10));
    const int value = slider.value();

    // On the handle itself a click only starts a drag.
    const int handleCentre = 6 + value * 187 / 100;
    SendMouse(slider, QEvent::MouseButtonPress, QPoint(handleCentre + 2, 10));
    EXPECT_EQ(value, slider.value());
    SendMouse(slider, QEvent::MouseButtonRelease, QPoint(handleCentre + 2, 10));

    // Other buttons do not jump; a click at the far left gives the minimum.
    SendMouse(slider, QEvent::MouseButtonPress, QPoint(20, 10), Qt::RightButton);
    EXPECT_EQ(value, slider.value());
    SendMouse(slider, QEvent::MouseButtonPress, QPoint(2, 10));
    EXPECT_EQ(0, slider.value());
    SendMouse(slider, QEvent::MouseButtonRelease, QPoint(2, 10));

    // The wheel does nothing and does not travel on.
    QWheelEvent wheel(QPointF(100, 10), QPointF(slider.mapToGlobal(QPoint(100, 10))), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event starts out ignored, so isAccepted() afterwards shows the slider accepted the
    // wheel, which keeps it from reaching a parent.
    wheel.ignore();
    QCoreApplication::sendEvent(&slider, &wheel);
    EXPECT_EQ(0, slider.value());
    EXPECT_TRUE(wheel.isAccepted());
}

TEST(ZRQTStyledCheckBox, IndicatorColoursFollowStateAndCheck)
{
    struct Case
    {
        int state;
        bool checked;
        const char* color;
    } cases[] = {{0, true, "#3579F6"}, {0, false, "#555555"}, {1, true, "#8AACEB"},
                 {1, false, "#848484"}, {2, true, "#9A9A9A"}, {2, false, "#3F3F3F"}};
    // indicatorColor is checked for all six rows without an application.
    for (const Case& c : cases)
        EXPECT_EQ(QColor(c.color), ZRQTStyledCheckBox::indicatorColor(c.state, c.checked)) << c.state << c.checked;

    mixora::test::ApplicationFirst application;
    ZRQTStyledCheckBox box;
    box.resize(30, 24);
    box.setChecked(true);
    box.setDown(true);
    QImage image = Grab(box);
    // Checked and down draws the colour of the {1, true} row, and some near-white pixel lies in
    // the indicator area.
    EXPECT_TRUE(Near(image.pixel(3, 18), QColor("#8AACEB"))) << std::hex << image.pixel(3, 18);
    EXPECT_TRUE(HasWhite(image, QRect(1, 4, 16, 16)));

    box.setDown(false);
    box.setChecked(false);
    box.setEnabled(false);
    image = Grab(box);
    // Disabled and unchecked draws the colour of the {2, false} row, with no near-white pixel in
    // the same area.
    EXPECT_TRUE(Near(image.pixel(3, 18), QColor("#3F3F3F")));
    EXPECT_TRUE(Near(image.pixel(9, 12), QColor("#3F3F3F")));
    EXPECT_FALSE(HasWhite(image, QRect(1, 4, 16, 16)));
}

TEST(ZRQTNoFocusItemDelegate, RowsNeverCarryFocus)
{
    // The local Probe exposes the protected initStyleOption. An invalid index is enough, because
    // only the focus flag is checked.
    struct Probe : ZRQTNoFocusItemDelegate
    {
        using ZRQTNoFocusItemDelegate::initStyleOption;
    } delegate;
    QStyleOptionViewItem option;
    option.state = QStyle::State_HasFocus | QStyle::State_Selected;
    // HasFocus is cleared while Selected stays.
    delegate.initStyleOption(&option, QModelIndex());
    EXPECT_FALSE(option.state.testFlag(QStyle::State_HasFocus));
    EXPECT_TRUE(option.state.testFlag(QStyle::State_Selected));
}
