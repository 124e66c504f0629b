// The device popup: its form, the name and its click forwarding, the icon on
// its coloured square and the locked icon page, through user clicks and
// painted pixels.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "ZRMXAudioDevicePopup.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"

#include "support/GuiApplication.h"

#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// Tests the device popup hosted in a 400 by 100 window with a horizontal layout, checking its form
// and geometry, its name handling, its icon painting and its hover page through clicks and grabbed
// pixels. The fixture loads the resources, places the popup in the layout and waits for exposure.
// IconArea maps the icon button's origin into popup coordinates and copies that rectangle from an
// RGB32 grab of the popup. kPanel is the default panel colour and kSquare the colour of the square
// behind the icon. WhiteIcon builds a near-white description so its pixels stand out from both.
const QRgb kPanel = qRgb(41, 41, 41);
const QColor kSquare(255, 108, 62);

// With rgb(249,249,249), the icon's pixels pass the later test of red and green both above 200,
// while kSquare fails it because its green is 108.
ZRQTSVGIconDescription WhiteIcon(const char* file)
{
    ZRQTSVGIconDescription icon(QLatin1String(file), false);
    ZRMXStyle::singleIconColor(icon, QColor(249, 249, 249));
    return icon;
}

class DevicePopup : public ::testing::Test
{
protected:
    DevicePopup()
    {
        ZRMXLoadViewResources();
        // The popup sits as a child in a layout, not as a top-level window, so its size policy and
        // its size limits decide its geometry.
        window = std::make_unique<QWidget>();
        window->resize(400, 100);
        auto* layout = new QHBoxLayout(window.get());
        popup = new ZRMXAudioDevicePopup(window.get());
        layout->addWidget(popup);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The icon button's area as painted inside the popup.
    QImage IconArea() const
    {
        // mapTo gives the icon button's top-left corner in popup coordinates, which is where its
        // pixels sit in the popup's grab.
        const QRect area(popup->iconButton()->mapTo(popup, QPoint(0, 0)), popup->iconButton()->size());
        // RGB32 makes every pixel opaque, so comparisons against qRgb values are not thrown off by
        // alpha.
        return popup->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
    }

    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt parenting and deleted along with it.
    ZRMXAudioDevicePopup* popup = nullptr;
};

} // namespace

TEST_F(DevicePopup, TheFormHasItsControlsAndSizes)
{
    EXPECT_EQ(QStringLiteral("ZRMXAudioDevicePopup"), popup->objectName());
    EXPECT_EQ(QStringLiteral("ZRMXAudioDevicePopup"), popup->windowTitle());
    EXPECT_EQ(QSizePolicy::Expanding, popup->sizePolicy().horizontalPolicy());
    EXPECT_EQ(QSizePolicy::Fixed, popup->sizePolicy().verticalPolicy());
    // The height is held between 32 and 44 while the width may grow; 16777215 is Qt's largest
    // widget size.
    EXPECT_EQ(QSize(0, 32), popup->minimumSize());
    EXPECT_EQ(QSize(16777215, 44), popup->maximumSize());
    EXPECT_LE(popup->height(), 44);
    // The stack has two pages: the icon button at index 0, which is shown first, and the remove
    // button at index 1.
    EXPECT_EQ(QSize(24, 24), popup->stackedWidget()->size());
    EXPECT_EQ(0, popup->stackedWidget()->currentIndex());
    EXPECT_EQ(popup->iconButton(), popup->stackedWidget()->widget(0));
    EXPECT_EQ(popup->removeButton(), popup->stackedWidget()->widget(1));
    EXPECT_EQ(QSize(24, 24), popup->iconButton()->iconSize());
    EXPECT_EQ(QSize(16, 16), popup->removeButton()->iconSize());
    EXPECT_EQ(QStringLiteral("removeDevice.svg"), popup->removeButton()->iconDescription()->fileName());

    ZRMXPopoverButton* name = popup->nameButton();
    EXPECT_EQ(QStringLiteral("name"), name->text());
    EXPECT_EQ(QStringLiteral("Open settings"), name->toolTip());
    EXPECT_EQ(32, name->height());
    EXPECT_EQ(QStringLiteral("popoverDown.svg"), name->iconDescription().fileName());
    EXPECT_EQ(QColor(249, 249, 249), name->iconDescription().color(0, 0));
    EXPECT_EQ(QColor(0xC6, 0xC6, 0xC6), name->iconDescription().color(2, 0));
    // 4 px margins, 4 px between the icon and the name, both centred down.
    EXPECT_EQ(4, popup->stackedWidget()->x());
    // A 4 px margin plus the 24 px stack plus 4 px of spacing puts the name at x = 32.
    EXPECT_EQ(4 + 24 + 4, name->x());
    EXPECT_EQ(popup->width() - 4, name->geometry().right() + 1);
    // Both checks hold only if the items are centred: at a height of 40, the 24 px stack sits at y
    // 8 and the 32 px name at y 4.
    EXPECT_EQ(popup->height(), 2 * popup->stackedWidget()->y() + 24);
    EXPECT_EQ(popup->height(), 2 * name->y() + 32);

    // The panel: a rounded rectangle in the panel colour.
    const QImage image = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Points near the left edge at mid height and near the top right corner, which the test
    // expects to fall inside the rounded panel.
    EXPECT_EQ(kPanel, image.pixel(2, 22));
    EXPECT_EQ(kPanel, image.pixel(popup->width() - 3, 2));
    // A new background colour must show on the very next grab.
    popup->setBackgroundColor(QColor(17, 17, 17));
    EXPECT_EQ(qRgb(17, 17, 17), popup->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(2, 22));
}

TEST_F(DevicePopup, TheSameNameTwiceChangesNothingAndAClickIsForwardedOnce)
{
    QSignalSpy clicked(popup, &ZRMXAudioDevicePopup::nameButtonClicked);
    // setName stores the name and also copies it into the button's text.
    popup->setName(QStringLiteral("Mixora System"));
    EXPECT_EQ(QStringLiteral("Mixora System"), popup->name());
    EXPECT_EQ(QStringLiteral("Mixora System"), popup->nameButton()->text());

    // A repeated name does not touch the button.
    popup->nameButton()->setText(QStringLiteral("shown elsewhere"));
    popup->setName(QStringLiteral("Mixora System"));
    EXPECT_EQ(QStringLiteral("shown elsewhere"), popup->nameButton()->text());
    EXPECT_EQ(0, clicked.count());

    // Distinct names, including an empty one and a return to an earlier one, emit no click, and
    // only the last one stays on the button.
    for (const char* name : {"Speakers", "Headphones", "", "Speakers", "Mixora Game"})
        popup->setName(QLatin1String(name));
    EXPECT_EQ(QStringLiteral("Mixora Game"), popup->nameButton()->text());
    EXPECT_EQ(0, clicked.count());
    // Each real click on the name button forwards exactly one nameButtonClicked.
    QTest::mouseClick(popup->nameButton(), Qt::LeftButton);
    EXPECT_EQ(1, clicked.count());
    QTest::mouseClick(popup->nameButton(), Qt::LeftButton);
    EXPECT_EQ(2, clicked.count());
}

TEST_F(DevicePopup, ALongNameIsElidedWithTheArrowStillShown)
{
    // A 200 px window leaves too little width for the name; processEvents lets the layout resize
    // the popup before setName runs.
    window->resize(200, 100);
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("Headset Earphone (Wireless Controller With A Long Name)");
    popup->setName(name);
    ZRMXPopoverButton* button = popup->nameButton();
    // U+2026 is the ellipsis character: the shown text ends with it, while name() still returns
    // the full string.
    EXPECT_TRUE(button->elidedText().endsWith(QChar(0x2026)));
    EXPECT_EQ(name, popup->name());
    const QRect arrow = button->arrowRect();
    EXPECT_TRUE(button->rect().contains(arrow));
    // The text must end at least 8 px left of the arrow, so eliding keeps the arrow clear.
    EXPECT_LE(button->textRect().right(), arrow.left() - 8);
}

TEST_F(DevicePopup, TheIconIsBlankUntilSetThenCentredOnARoundedSquare)
{
    // Blank: the icon button shows the panel only.
    const QImage blank = IconArea();
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            ASSERT_EQ(kPanel, blank.pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(popup->iconButton()->icon().isNull());

    // A 16 px icon inside the 24 px button leaves a 4 px band on each side where the square shows.
    popup->setIcon(WhiteIcon("inputs-system.svg"), kSquare, QSize(16, 16));
    EXPECT_EQ(QSize(16, 16), popup->iconButton()->iconSize());
    const QImage shown = IconArea();
    ASSERT_EQ(QSize(24, 24), shown.size());
    // The square's colour between its edge and the 16 px icon, on all sides.
    for (const QPoint& p : {QPoint(2, 12), QPoint(21, 12), QPoint(12, 2), QPoint(12, 21)})
        EXPECT_EQ(kSquare.rgb(), shown.pixel(p)) << p.x() << "," << p.y();
    // Rounded: the very corner is not the square's colour.
    EXPECT_NE(kSquare.rgb(), shown.pixel(0, 0));
    // The icon's light pixels lie inside the middle 16 x 16, centred.
    int left = 24, right = -1, top = 24, bottom = -1;
    // Finds the bounding box of the pixels whose red and green both exceed 200, which picks out
    // the white icon but not the orange square or the dark panel.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (qRed(shown.pixel(x, y)) > 200 && qGreen(shown.pixel(x, y)) > 200)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the icon is drawn";
    // A 16 px icon centred in 24 px spans 4 through 19.
    EXPECT_GE(left, 4);
    EXPECT_LE(right, 19);
    EXPECT_GE(top, 4);
    EXPECT_LE(bottom, 19);
    // With left 4 and right 19, 23 - 19 = 4 equals left; the test allows one pixel of difference
    // across and two down.
    EXPECT_LE(std::abs(left - (23 - right)), 1) << "centred across";
    EXPECT_LE(std::abs(top - (23 - bottom)), 2) << "centred down";

    // A click on the icon button emits inputIconButtonClicked once.
    QSignalSpy icon(popup, &ZRMXAudioDevicePopup::inputIconButtonClicked);
    QTest::mouseClick(popup->iconButton(), Qt::LeftButton);
    EXPECT_EQ(1, icon.count());
}

TEST_F(DevicePopup, ALockedPopupKeepsItsIconPage)
{
    QSignalSpy removed(popup, &ZRMXAudioDevicePopup::removeButtonClicked);
    // Unlocked, the hover page switch works and sets the fading.
    popup->setHoverPage(true, true);
    EXPECT_EQ(popup->removeButton(), popup->stackedWidget()->currentWidget());
    EXPECT_TRUE(popup->iconButton()->fadeOnVisibilityChange);
    EXPECT_TRUE(popup->removeButton()->fadeOnVisibilityChange);
    QTest::mouseClick(popup->removeButton(), Qt::LeftButton);
    EXPECT_EQ(1, removed.count());
    // Going back with fade false returns to the icon page and clears the icon button's fading.
    popup->setHoverPage(false, false);
    EXPECT_EQ(popup->iconButton(), popup->stackedWidget()->currentWidget());
    EXPECT_FALSE(popup->iconButton()->fadeOnVisibilityChange);

    popup->setHoverPage(true, true);
    // Locking while the remove page is shown returns to the icon page and clears the fading on
    // both buttons.
    popup->disableRemoveButton();
    EXPECT_TRUE(popup->isLocked());
    EXPECT_EQ(popup->iconButton(), popup->stackedWidget()->currentWidget());
    EXPECT_FALSE(popup->iconButton()->fadeOnVisibilityChange);
    EXPECT_FALSE(popup->removeButton()->fadeOnVisibilityChange);
    // Once locked, setHoverPage stays on the icon page with fading off, whatever the fade
    // argument.
    for (bool fade : {true, false})
    {
        popup->setHoverPage(true, fade);
        EXPECT_EQ(popup->iconButton(), popup->stackedWidget()->currentWidget());
        EXPECT_FALSE(popup->iconButton()->fadeOnVisibilityChange);
    }
    // A second call leaves the popup locked.
    popup->disableRemoveButton();
    EXPECT_TRUE(popup->isLocked());

    // The name alignment reaches the name button.
    popup->setNameAlignment(Qt::AlignLeft);
    EXPECT_EQ(int(Qt::AlignLeft), popup->nameButton()->textAlignment());
    // AlignJustify is not taken up, so the button keeps AlignLeft.
    popup->setNameAlignment(Qt::AlignJustify);
    EXPECT_EQ(int(Qt::AlignLeft), popup->nameButton()->textAlignment());
}
