// The empty channel slot: its two looks, hover and keep-highlighted, the
// guarded add click and the unpainted bottom margin, through user events.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "ZRMXInputPlaceholderView.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"

#include "support/GuiApplication.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// Tests the empty channel slot, placed at 20,20 as 143 by 248 inside a window styled with the main
// sheet plus a red background, so anything the slot leaves unpainted shows as kBehind. kRest and
// kHighlighted are the card colours at rest and when highlighted. Helpers find the two labels by
// object name, grab the slot's rectangle from the window as RGB32, and move the mouse into the
// slot or well outside it. Highlighting swaps the add button's large number for an icon and shows
// both labels, and hover or setHighlighted drive it.
const QRgb kRest = qRgb(29, 29, 29);
const QRgb kHighlighted = qRgb(41, 41, 41);
const QRgb kBehind = qRgb(200, 0, 0);

class Placeholder : public ::testing::Test
{
protected:
    Placeholder()
    {
        ZRMXLoadViewResources();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet() +
                              QStringLiteral("QWidget#window { background: rgb(200,0,0) }"));
        window->resize(400, 300);
        view = new ZRMXInputPlaceholderView(window.get());
        view->setGeometry(20, 20, 143, 248);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QLabel* ChannelLabel() const { return view->findChild<QLabel*>(QStringLiteral("labelChannelIndex")); }
    QLabel* AddLabel() const { return view->findChild<QLabel*>(QStringLiteral("labelAddAudioInput")); }
    // The view as painted over the window.
    QImage Painted() const { return window->grab(view->geometry()).toImage().convertToFormat(QImage::Format_RGB32); }
    // (70, 200) lies in the slot's lower part, while (350, 150) lies in the window past the slot's
    // right edge at x 163.
    void Enter() { QTest::mouseMove(view, QPoint(70, 200)); }
    void Leave() { QTest::mouseMove(window.get(), QPoint(350, 150)); }

    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    ZRMXInputPlaceholderView* view = nullptr;
};

} // namespace

TEST_F(Placeholder, AtRestItShowsOnlyItsNumberLargeAndDark)
{
    EXPECT_EQ(QStringLiteral("ZRMXInputPlaceholderView"), view->objectName());
    EXPECT_EQ(QStringLiteral("Form"), view->windowTitle());
    EXPECT_EQ(QSize(143, 0), view->minimumSize());
    // The 8 px bottom margin, also reported by bottomMargin, is the band later checked to be
    // unpainted.
    EXPECT_EQ(QMargins(0, 0, 0, 8), view->contentsMargins());
    EXPECT_EQ(8, view->bottomMargin());
    EXPECT_FALSE(view->isHighlighted());
    EXPECT_FALSE(view->isHoverEnabled());
    EXPECT_EQ(0, view->channelIndex());
    ZRQTSVGIconButton* add = view->addButton();
    EXPECT_EQ(QSize(48, 48), add->size());
    EXPECT_EQ(QSize(25, 25), add->iconSize());
    // At rest, the button shows the channel index as text, starting at 0, and has no icon.
    EXPECT_EQ(QStringLiteral("0"), add->text());
    EXPECT_TRUE(add->icon().isNull());
    EXPECT_EQ(QStringLiteral("QPushButton { font-size: 42px; font: bold; color: #111111; background: transparent }"),
              add->styleSheet());
    EXPECT_EQ(QStringLiteral("color: #828282; font: bold"), ChannelLabel()->styleSheet());
    EXPECT_TRUE(ChannelLabel()->isHidden());
    EXPECT_TRUE(AddLabel()->isHidden());
    EXPECT_EQ(QStringLiteral("Add audio input"), AddLabel()->text());
    EXPECT_TRUE(AddLabel()->wordWrap());

    view->setChannelIndex(3);
    EXPECT_EQ(QStringLiteral("3"), add->text()) << "at once";
    EXPECT_GT(view->addButtonTextWidth(), 0);
    EXPECT_EQ(QStringLiteral("CHANNEL X"), ChannelLabel()->text()) << "the label waits for the next highlight";
    view->setChannelIndex(12);
    // 12 has two digits, so its measured text width must exceed that of 3.
    const int twoDigits = view->addButtonTextWidth();
    view->setChannelIndex(3);
    EXPECT_GT(twoDigits, view->addButtonTextWidth());

    // Highlighting fills the label from the index, shows both labels, and replaces the number with
    // the addDevice icon, so the text width drops to 0.
    view->setHighlighted(true);
    EXPECT_EQ(QStringLiteral("CHANNEL 3"), ChannelLabel()->text());
    EXPECT_FALSE(ChannelLabel()->isHidden());
    EXPECT_FALSE(AddLabel()->isHidden());
    EXPECT_TRUE(add->text().isEmpty());
    EXPECT_EQ(0, view->addButtonTextWidth());
    ASSERT_NE(nullptr, add->iconDescription());
    EXPECT_EQ(QStringLiteral("addDevice.svg"), add->iconDescription()->fileName());
    EXPECT_EQ(QColor(0x82, 0x82, 0x82), add->iconDescription()->color(0, 0));
    // The other colour entries are the base grey lightened by 120, once and then twice.
    EXPECT_EQ(QColor(0x82, 0x82, 0x82).lighter(120), add->iconDescription()->color(2, 0));
    EXPECT_EQ(QColor(0x82, 0x82, 0x82).lighter(120).lighter(120), add->iconDescription()->color(1, 0));
    EXPECT_FALSE(add->icon().isNull());

    // Unhighlighting brings the number back and clears the icon.
    view->setHighlighted(false);
    EXPECT_EQ(QStringLiteral("3"), add->text());
    EXPECT_TRUE(add->icon().isNull());
    EXPECT_TRUE(ChannelLabel()->isHidden());
}

TEST_F(Placeholder, TheAddClickCountsOnlyWhileHighlighted)
{
    QSignalSpy added(view, &ZRMXInputPlaceholderView::addInputButtonClicked);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    EXPECT_EQ(0, added.count()) << "a click at rest";

    // Hover must be on; leaving and then entering produces the enter event that highlights the
    // slot.
    view->setHoverEnabled(true);
    Leave();
    Enter();
    ASSERT_TRUE(view->isHighlighted());
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    EXPECT_EQ(1, added.count());
}

TEST_F(Placeholder, HoverHighlightsAndKeepHighlightedSurvivesLeaving)
{
    Leave();
    Enter();
    EXPECT_FALSE(view->isHighlighted()) << "hover is off at first";

    view->setHoverEnabled(true);
    Leave();
    Enter();
    EXPECT_TRUE(view->isHighlighted());
    Leave();
    EXPECT_FALSE(view->isHighlighted());

    // Keeping the highlight does not highlight by itself; the next Enter does, and that highlight
    // then outlives Leave.
    view->setKeepHighlighted(true);
    Enter();
    Leave();
    EXPECT_TRUE(view->isHighlighted()) << "kept after leaving";
    view->setHoverEnabled(false);
    EXPECT_FALSE(view->isHighlighted()) << "turning hover off removes even a kept highlight";
    Enter();
    EXPECT_FALSE(view->isHighlighted());
}

TEST_F(Placeholder, TheCardLeavesTheBottomEightPixelsUnpainted)
{
    for (bool highlighted : {false, true})
    {
        SCOPED_TRACE(highlighted ? "highlighted" : "at rest");
        view->setHighlighted(highlighted);
        const QImage image = Painted();
        const QRgb card = highlighted ? kHighlighted : kRest;
        const int h = image.height();
        for (int x : {10, 70, 132})
        {
            // h - 9 is the last row of the card; rows h - 8 through h - 1 show the red window
            // behind it.
            EXPECT_EQ(card, image.pixel(x, h - 9)) << x;
            for (int y = h - 8; y < h; ++y)
                EXPECT_EQ(kBehind, image.pixel(x, y)) << x << "," << y;
        }
        // Rounded corners: the very corner shows what is behind.
        EXPECT_NE(card, image.pixel(0, 0));
        // (4, 4) already lies inside the rounding.
        EXPECT_EQ(card, image.pixel(4, 4));
    }
}

TEST_F(Placeholder, AtRestTheNumberIsDarkOnTheCardWithoutABox)
{
    view->setChannelIndex(3);
    const QImage image = Painted();
    const QRect button = view->addButton()->geometry();
    int darkText = 0;
    int darkerThanText = 0;
    int edgeNotCard = 0;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
        {
            const QRgb pixel = image.pixel(x, y);
            // The card's red is 29; the #111111 text's red is 17, which is under 22 but not under
            // 15, so any pixel under 15 would be a darker fill.
            darkText += qRed(pixel) < 22 ? 1 : 0;
            darkerThanText += qRed(pixel) < 15 ? 1 : 0;
            // The two outer pixel rings of the button's rectangle must be pure card colour, so no
            // border is drawn.
            const bool edge =
                x <= button.left() + 1 || x >= button.right() - 1 || y <= button.top() + 1 || y >= button.bottom() - 1;
            edgeNotCard += edge && pixel != kRest ? 1 : 0;
        }
    EXPECT_GT(darkText, 50) << "the number in rgb(17,17,17)";
    EXPECT_EQ(0, darkerThanText) << "no fill behind it";
    EXPECT_EQ(0, edgeNotCard) << "no frame around it";
}
