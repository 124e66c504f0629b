// The popover balloon: its look, and closing on a mouse release outside the
// balloon, driven through the window system layer as a user's mouse.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "ZRMXPopoverView.h"

#include "support/GuiApplication.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// A 500 x 400 window at (50, 50) holds a 100 x 30 anchor button at (200, 40). The popover is
// created after the window is exposed, with a fixed 200 x 100 content widget and a spy on closed.
class PopoverView : public ::testing::Test
{
protected:
    PopoverView()
    {
        window = std::make_unique<QWidget>();
        window->resize(500, 400);
        window->move(50, 50);
        anchor = new QPushButton(QStringLiteral("Device"), window.get());
        anchor->setGeometry(200, 40, 100, 30);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        popover = new ZRMXPopoverView(window.get());
        // Created without a parent and handed to the popover as its content.
        content = new QWidget();
        content->setFixedSize(200, 100);
        popover->setContentWidget(content);
        popover->setDirection(1);
        // A unique_ptr so the spy can be built once the popover exists; QSignalSpy takes the raw
        // pointer.
        closed = std::make_unique<QSignalSpy>(popover.data(), &ZRMXPopoverView::closed);
    }
    // The popover is deleted explicitly before the window. If it was already destroyed, the
    // QPointer is null, and deleting a null pointer does nothing.
    ~PopoverView() override { delete popover.data(); }

    // ASSERTs in this void helper end only Open, not the calling test. A Qt::Popup window becomes
    // the active popup widget when shown.
    void Open()
    {
        popover->showAt(anchor);
        ASSERT_TRUE(popover->isVisible());
        ASSERT_EQ(popover.data(), QApplication::activePopupWidget());
    }

    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    QPushButton* anchor = nullptr;
    // A QPointer, so the tests can tell whether closing deleted the popover.
    QPointer<ZRMXPopoverView> popover;
    QWidget* content = nullptr;
    std::unique_ptr<QSignalSpy> closed;
};

} // namespace

TEST_F(PopoverView, IsAFramelessPopupBalloonInThePopoverColour)
{
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.get(), popover->parentWidget());
    const ZRQTBalloonStyle style = popover->balloonStyle();
    EXPECT_EQ(15, style.arrowSize);
    EXPECT_DOUBLE_EQ(2.0, style.strokeWidth);
    EXPECT_EQ(16, style.margin);
    EXPECT_EQ(6, style.cornerRadius);
    EXPECT_EQ(QMargins(16, 16, 16, 16), popover->margins());
    EXPECT_STREQ("ZRMXPopoverView", popover->metaObject()->className());

    Open();
    // Content 16 px in from the body's edges, below the 15 px arrow band.
    EXPECT_EQ(QRect(16, 31, 200, 100), content->geometry());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // The popover is centred horizontally on the anchor: its top-centre point equals the anchor's
    // bottom-centre point in global coordinates.
    EXPECT_EQ(QPoint(anchorRect.center().x(), anchorRect.bottom()), popover->pos() + QPoint(popover->width() / 2, 0));
    const QImage image = popover->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // ORing in a full alpha compares the colour alone; the alpha is checked on the next line.
    // Point (10, 60) lies inside the body's left margin.
    EXPECT_EQ(qRgb(29, 29, 29), image.pixel(10, 60) | 0xff000000u);
    EXPECT_EQ(255, qAlpha(image.pixel(10, 60)));
    // Point (2, 2) is above the body and far from the arrow's tip.
    EXPECT_EQ(0, qAlpha(image.pixel(2, 2))) << "outside the balloon nothing is painted";
}

TEST_F(PopoverView, AReleaseOutsideTheBalloonClosesItOnce)
{
    struct Case
    {
        const char* where;
        QPoint point; // in the popover's coordinates
        bool closes;
    };
    // The popover is 232 x 147: the arrow's tip at the top centre, the body
    // from y 15 down.
    const Case cases[] = {
        {"body, middle", {116, 80}, false},
        {"body, near the left edge", {3, 100}, false},
        {"content widget", {116, 60}, false},
        {"arrow, near the tip", {116, 4}, false},
        {"arrow, half-way down", {110, 12}, false},
        {"left of the arrow, above the body", {40, 5}, true},
        {"right of the arrow, above the body", {200, 8}, true},
        {"outside the popover, over the window", {-60, 200}, true},
        {"outside the popover, below it", {116, 400}, true},
    };
    // Each case reopens the popover and hides it at the end; SCOPED_TRACE labels any failure with
    // the case name.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        Open();
        // 232 = 200 + 2 x 16 and 147 = 100 + 2 x 16 + 15, the content plus margins plus the arrow
        // band.
        ASSERT_EQ(QSize(232, 147), popover->size());
        // Cleared after Open, so only the click's own close is counted.
        closed->clear();
        // A press and release at one point in the popover's coordinates. Negative or oversized
        // points fall outside the widget.
        QTest::mouseClick(popover, Qt::LeftButton, {}, c.point);
        // Closing hides the popover but must not delete it.
        ASSERT_FALSE(popover.isNull());
        EXPECT_EQ(!c.closes, popover->isVisible());
        EXPECT_EQ(c.closes ? 1 : 0, closed->count());
        popover->hide();
    }
}

TEST_F(PopoverView, ReleasingOnTheBalloonAfterPressingOutsideItKeepsItOpen)
{
    Open();
    // Point (30, 6) is above the body, left of the arrow, so it lies outside the balloon.
    QTest::mousePress(popover, Qt::LeftButton, {}, QPoint(30, 6));
    EXPECT_TRUE(popover->isVisible()) << "a press does not close it";
    QTest::mouseRelease(popover, Qt::LeftButton, {}, QPoint(116, 80));
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(0, closed->count());
    // And the other way round: pressed on the body, released outside.
    QTest::mousePress(popover, Qt::LeftButton, {}, QPoint(116, 80));
    // Only the release position decides: pressing on the body and releasing outside still closes
    // it, once.
    QTest::mouseRelease(popover, Qt::LeftButton, {}, QPoint(30, 6));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(1, closed->count());
}

TEST_F(PopoverView, EveryCloseIsAnnounced)
{
    Open();
    // Both close() and Escape emit closed exactly once.
    popover->close();
    EXPECT_EQ(1, closed->count());
    Open();
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(2, closed->count());
    // Showing it again at the same anchor works after each close.
    Open();
    // Reopening does not emit closed.
    EXPECT_EQ(2, closed->count());
}
