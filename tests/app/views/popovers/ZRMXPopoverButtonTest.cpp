// The popover button driven as a user drives it: mouse events through the
// window system layer (hover, press, release), painted pixels looked at.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRQTSVGIconDescription.h"

#include "support/GuiApplication.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

const QString kLongName = QStringLiteral("Speakers (High Definition Audio Device With A Very Long Name)");

// Builds the down-arrow description used as the button's icon, coloured with the style's popover
// icon colours.
ZRQTSVGIconDescription ArrowDescription()
{
    ZRQTSVGIconDescription arrow(QStringLiteral("popoverDown.svg"), false);
    ZRMXStyle::popoverIconColors(arrow);
    return arrow;
}

// Pixels of the button's text colour (light on the dark window).
bool IsLight(QRgb pixel)
{
    // All three channels must be above 120. Any grey with a channel at or below 120 counts as
    // dark, such as the #111111 background at 17 per channel.
    return qRed(pixel) > 120 && qGreen(pixel) > 120 && qBlue(pixel) > 120;
}

// Each test gets a fresh 400 x 120 dark window holding one 180 x 32 button at (20, 20). The
// constructor waits until the window is exposed, so grabs and mouse events reach a real on-screen
// window.
class PopoverButton : public ::testing::Test
{
protected:
    PopoverButton()
    {
        // Called before the button is created, so the button is built with the view resources
        // already loaded.
        ZRMXLoadViewResources();
        window = std::make_unique<QWidget>();
        // The selector matches only the widget whose object name is window, set on the next line.
        // The dark background therefore does not cascade into the button's own style.
        window->setStyleSheet(QStringLiteral("QWidget#window { background: #111111 }"));
        window->setObjectName(QStringLiteral("window"));
        window->resize(400, 120);
        // The window owns the button through Qt parenting. Destroying the unique_ptr also deletes
        // the button, so the raw pointer is never deleted on its own.
        button = new ZRMXPopoverButton(window.get());
        button->setGeometry(20, 20, 180, 32);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // grab() renders the widget into a pixmap. Converting it to RGB32 gives one fixed pixel
    // format, so IsLight reads plain RGB values.
    QImage Painted() const { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Members are destroyed in reverse order of declaration, so the window and its button go
    // before the application object.
    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    ZRMXPopoverButton* button = nullptr;
};

} // namespace

// The default is horizontal centre. The setter folds every value into left, right or centre, and
// the table below is that mapping. For example, 0 and a lone vertical flag give right, -1 gives
// centre, and left combined with a vertical flag is not kept as left.
TEST_F(PopoverButton, OnlyLeftRightAndCentreAreTextAlignments)
{
    EXPECT_EQ(int(Qt::AlignHCenter), button->textAlignment());
    const struct
    {
        int given;
        int expected;
    } cases[] = {
        {Qt::AlignLeft, Qt::AlignLeft},
        {Qt::AlignJustify, Qt::AlignLeft}, // 8
        {3, Qt::AlignLeft},                // left and right together
        {Qt::AlignRight, Qt::AlignRight},
        {Qt::AlignVCenter, Qt::AlignRight},
        {0, Qt::AlignRight},
        {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight},
        {Qt::AlignHCenter, Qt::AlignHCenter},
        {-1, Qt::AlignHCenter},
    };
    // Each case starts from whatever alignment the previous case left, so the mapping must not
    // depend on the prior value.
    for (const auto& c : cases)
    {
        button->setTextAlignment(c.given);
        EXPECT_EQ(c.expected, button->textAlignment()) << "given " << c.given;
    }
}

TEST_F(PopoverButton, ALongNameEndsInAnEllipsisWellLeftOfTheArrowWhichStaysPut)
{
    button->setIconDescription(ArrowDescription());
    button->setTextAlignment(Qt::AlignLeft);
    button->setText(QStringLiteral("Mic"));
    // The arrow rectangle with a short name, kept to compare against the one after the long name.
    const QRect arrowShort = button->arrowRect();
    EXPECT_EQ(QStringLiteral("Mic"), button->elidedText());

    button->setText(kLongName);
    const QRect arrow = button->arrowRect();
    EXPECT_EQ(arrowShort, arrow) << "the arrow does not move for a long name";
    // With a 16 px arrow 8 px in from the right edge, x = 180 - 8 - 16 = 156, at y 5.
    EXPECT_EQ(QRect(180 - 8 - 16, 5, 16, 16), arrow);
    const QString elided = button->elidedText();
    EXPECT_LT(elided.size(), kLongName.size());
    EXPECT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
    // With a description, elidedText() holds the cut form and text() keeps the full name. Without
    // one, the last test shows text() itself being cut.
    EXPECT_EQ(kLongName, button->text()) << "with a description the full text stays";
    // The text area must end at least 8 px left of the arrow, and the elided string must fit
    // inside it.
    EXPECT_LE(button->textRect().right(), arrow.left() - 8);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(elided), button->textRect().width());

    // Painted: light text and a light arrow, dark between them.
    const QImage image = Painted();
    // Counts light pixels over the full height in the inclusive column range from..to.
    auto lightInColumns = [&](int from, int to)
    {
        int count = 0;
        for (int x = from; x <= to; ++x)
            for (int y = 0; y < image.height(); ++y)
                count += IsLight(image.pixel(x, y)) ? 1 : 0;
        return count;
    };
    EXPECT_GT(lightInColumns(arrow.left(), arrow.right()), 0) << "the arrow is drawn";
    EXPECT_GT(lightInColumns(4, 40), 0) << "the text starts at the left";
    // With the arrow at x 156, this checks columns 148 to 155, the 8 px gap that must stay dark.
    EXPECT_EQ(0, lightInColumns(arrow.left() - 8, arrow.left() - 1)) << "8 px free left of the arrow";
    // The first three columns stay dark, leaving a left margin before the text.
    EXPECT_EQ(0, lightInColumns(0, 2));
}

TEST_F(PopoverButton, TheTextIsPaintedWithItsAlignmentAndTheStateColour)
{
    button->setIconDescription(ArrowDescription());
    button->setText(QStringLiteral("Mic"));
    // Grabs afresh and scans columns left to right, stopping before the arrow, so arrow pixels
    // never count. Returns the first column holding a light pixel, or -1 when there is none.
    auto firstLightColumn = [&]
    {
        const QImage image = Painted();
        for (int x = 0; x < button->arrowRect().left(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (IsLight(image.pixel(x, y)))
                    return x;
        return -1;
    };
    button->setTextAlignment(Qt::AlignLeft);
    const int left = firstLightColumn();
    button->setTextAlignment(Qt::AlignHCenter);
    const int centre = firstLightColumn();
    button->setTextAlignment(Qt::AlignRight);
    const int right = firstLightColumn();
    // Left-aligned text starts 4 to 9 px in. Centre and right must each start more than 20 px
    // further right, which leaves room because "Mic" is short.
    EXPECT_GE(left, 4);
    EXPECT_LT(left, 10);
    EXPECT_GT(centre, left + 20);
    EXPECT_GT(right, centre + 20);

    // Disabled: text and arrow in the disabled grey, no light pixel left.
    button->setEnabled(false);
    // Disabling gives icon state 3, and re-enabling returns it to 0.
    EXPECT_EQ(3, button->iconState());
    const QImage disabled = Painted();
    int light = 0;
    for (int x = 0; x < disabled.width(); ++x)
        for (int y = 0; y < disabled.height(); ++y)
            light += IsLight(disabled.pixel(x, y)) ? 1 : 0;
    // The scan covers the whole image, arrow included.
    EXPECT_EQ(0, light);
    button->setEnabled(true);
    EXPECT_EQ(0, button->iconState());
}

TEST_F(PopoverButton, HoverAndPressFollowTheMouse)
{
    button->setIconDescription(ArrowDescription());
    EXPECT_EQ(0, button->iconState());
    // Parking the mouse on the window outside the button first makes the next move a real entry
    // into the button.
    QTest::mouseMove(window.get(), QPoint(300, 100));
    QTest::mouseMove(button, QPoint(50, 16));
    // The expected states are 0 at rest, 2 under the mouse and 1 while pressed. The release
    // returns to 2 because the mouse is still over the button.
    EXPECT_EQ(2, button->iconState());
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 16));
    EXPECT_EQ(1, button->iconState());
    EXPECT_TRUE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 16));
    EXPECT_EQ(2, button->iconState());
    EXPECT_FALSE(button->isDown());
    // Leaving the button brings the state back to 0.
    QTest::mouseMove(window.get(), QPoint(300, 100));
    EXPECT_EQ(0, button->iconState());

    // Without a description the state stays at rest.
    ZRMXPopoverButton plain(window.get());
    plain.setGeometry(220, 20, 100, 32);
    plain.show();
    QTest::mouseMove(&plain, QPoint(20, 16));
    EXPECT_EQ(0, plain.iconState());
    // With no description there is no icon and no state change.
    EXPECT_TRUE(plain.icon().isNull());
}

TEST_F(PopoverButton, AReleaseClicksWhereverTheMouseIsAndTheMenuNeverOpens)
{
    button->setIconDescription(ArrowDescription());
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy pressed(button, &QPushButton::pressed);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(0, clicked.count());
    // Released over the window, outside the button (the button holds the
    // mouse since the press).
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(350, 100));
    // ASSERT because first() below needs an entry. A stock QAbstractButton clicks only when
    // released over itself; this one clicks even though the release is at window point (350, 100).
    ASSERT_EQ(1, clicked.count());
    // The clicked signal's bool argument arrives as false.
    EXPECT_FALSE(clicked.first().first().toBool());
    EXPECT_FALSE(button->isDown());

    // A right button works the same.
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(40, 16));
    EXPECT_EQ(2, clicked.count());

    // A click from code and the space bar click too, and none opens the
    // empty menu (which would run an event loop of its own until closed).
    button->click();
    EXPECT_EQ(3, clicked.count());
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(4, clicked.count());
    ASSERT_NE(nullptr, button->menu());
    EXPECT_FALSE(button->menu()->isVisible());
    EXPECT_TRUE(button->menu()->actions().isEmpty());
    // No popup is active, confirming that nothing was opened as a popup.
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
}

TEST_F(PopoverButton, WithoutADescriptionTheTextIsCutToFitBesideTheSheetArrow)
{
    // A default-constructed description has an empty file name and triStateNames() false.
    EXPECT_TRUE(button->iconDescription().fileName().isEmpty());
    EXPECT_FALSE(button->iconDescription().triStateNames());
    button->setText(QStringLiteral("Mic"));
    // Repainting before reading text() ensures any cutting done while painting has already
    // happened.
    button->repaint();
    EXPECT_EQ(QStringLiteral("Mic"), button->text());

    button->setText(kLongName);
    button->repaint();
    const QString shown = button->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // For the 180 px button, the cut text may be at most 180 - 19 = 161 px wide.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(shown), button->width() - 19);

    // The description read back is a copy; replacing it redraws the icon.
    ZRQTSVGIconDescription arrow = ArrowDescription();
    button->setIconDescription(arrow);
    EXPECT_EQ(QStringLiteral("popoverDown.svg"), button->iconDescription().fileName());
    EXPECT_FALSE(button->icon().isNull());
    ZRQTSVGIconDescription red = button->iconDescription();
    // Only the local copy is recoloured; the button sees the new colours only after it is set back
    // on the next line.
    ZRMXStyle::mutedIconColors(red);
    button->setIconDescription(red);
    EXPECT_EQ(QColor(208, 2, 27), button->iconDescription().color(0, 0));
}
