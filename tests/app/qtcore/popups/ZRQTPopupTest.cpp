#include "ZRQTBalloonPopup.h"
#include "ZRQTPopup.h"

#include "support/QtCoreTestApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using mixora::test::RunLoopUntil;

namespace
{

class BalloonPopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        window.move(100, 100);
        button = new QPushButton(&window);
        button->setGeometry(180, 50, 40, 40);
        window.show();
        QCoreApplication::processEvents();

        balloon.setBalloonStyle({15, 2.0, 16, 6});
        content = new QWidget();
        content->setFixedSize(100, 50);
        balloon.setContentWidget(content);
        balloon.setBackgroundColor(QColor(29, 29, 29));
    }

    mixora::test::ApplicationFirst application;
    QWidget window;
    QPushButton* button = nullptr;
    ZRQTBalloonPopup balloon{nullptr, Qt::Popup | Qt::FramelessWindowHint};
    QWidget* content = nullptr;
};

} // namespace

TEST_F(BalloonPopup, BelowAButtonTheTipTouchesItsBottomCentre)
{
    balloon.setDirection(ZRQTPopup::DirectionBelow);
    balloon.showAt(button);
    ASSERT_TRUE(balloon.isVisible());
    EXPECT_EQ(content, balloon.contentWidget());
    EXPECT_EQ(&balloon, content->parentWidget());

    // Content 16 from the left, right and bottom, 31 (margin and arrow) from
    // the top.
    EXPECT_EQ(QRect(16, 31, 100, 50), content->geometry());
    EXPECT_EQ(QSize(132, 97), balloon.size());

    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QPoint tip(anchor.center().x(), anchor.bottom());
    EXPECT_EQ(tip, balloon.anchorPoint());
    EXPECT_EQ(tip, balloon.pos() + QPoint(balloon.width() / 2, 0));

    // The shape: the tip at the top centre, the body from the arrow band
    // down, the outline one pixel beyond the rounded body.
    const QPainterPath shape = balloon.shape();
    EXPECT_TRUE(shape.contains(QPointF(66, 0.5)));
    EXPECT_FALSE(shape.contains(QPointF(40, 10)));
    EXPECT_TRUE(shape.contains(QPointF(66, 60)));
    EXPECT_NEAR(-1.0, shape.boundingRect().left(), 0.01);
    EXPECT_NEAR(133.0, shape.boundingRect().right(), 0.01);
    EXPECT_NEAR(97.0 + 1.0, shape.boundingRect().bottom(), 0.01);

    // The transparent corners are outside the mask (clicks go past) and are
    // not painted.
    const QRegion mask = balloon.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(0, 15)));
    EXPECT_FALSE(mask.contains(QPoint(131, 96)));
    EXPECT_TRUE(mask.contains(QPoint(66, 2)));
    EXPECT_TRUE(mask.contains(QPoint(10, 50)));
    const QImage image = balloon.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qRgb(29, 29, 29), image.pixel(66, 60) | 0xff000000u);
    EXPECT_EQ(255, qAlpha(image.pixel(66, 60)));
    EXPECT_EQ(0, qAlpha(image.pixel(0, 0)));
    EXPECT_EQ(0, qAlpha(image.pixel(20, 5)));
}

TEST_F(BalloonPopup, AVisiblePopupOnlyMovesToANewAnchor)
{
    balloon.setDirection(ZRQTPopup::DirectionBelow);
    balloon.showAt(button);
    button->move(20, 150);
    balloon.showAt(button);
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_EQ(QPoint(anchor.center().x() - 66, anchor.bottom()), balloon.pos());
    EXPECT_EQ(QRect(16, 31, 100, 50), content->geometry());
}

TEST_F(BalloonPopup, EachDirectionPlacesThePopupAgainstItsEdge)
{
    struct Case
    {
        int direction;
        QMargins margins;
    } cases[] = {
        {ZRQTPopup::DirectionBelow, {16, 31, 16, 16}},
        {ZRQTPopup::DirectionAbove, {16, 16, 16, 31}},
        {ZRQTPopup::DirectionRight, {31, 16, 16, 16}},
        {ZRQTPopup::DirectionLeft, {16, 16, 31, 16}},
        {ZRQTPopup::DirectionNone, {16, 16, 16, 16}},
    };
    for (const Case& c : cases)
    {
        balloon.setDirection(c.direction);
        EXPECT_EQ(c.margins, balloon.shapeMargins()) << c.direction;
    }

    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    balloon.setDirection(ZRQTPopup::DirectionLeft);
    balloon.showAt(button);
    const QSize size = balloon.size();
    EXPECT_EQ(QPoint(anchor.left() - size.width(), anchor.center().y() - size.height() / 2), balloon.pos());
    balloon.hide();
    balloon.setDirection(ZRQTPopup::DirectionAbove);
    balloon.showAt(button);
    EXPECT_EQ(QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height()), balloon.pos());
    balloon.hide();
    balloon.setDirection(ZRQTPopup::DirectionRight);
    balloon.showAt(button);
    EXPECT_EQ(QPoint(anchor.right(), anchor.center().y() - size.height() / 2), balloon.pos());
    // The arrow tip of a right-hand balloon is at its left edge.
    EXPECT_TRUE(balloon.shape().contains(QPointF(0.5, size.height() / 2)));
}

TEST_F(BalloonPopup, DirectionNoneStaysInPlaceWithoutArrow)
{
    balloon.setDirection(ZRQTPopup::DirectionNone);
    balloon.move(300, 250);
    balloon.showAt(button);
    EXPECT_EQ(QPoint(300, 250), balloon.pos());
    EXPECT_EQ(QRect(16, 16, 100, 50), content->geometry());
    // Only the rounded body with its outline: no point above the body.
    const QRectF bounds = balloon.shape().boundingRect();
    EXPECT_NEAR(-1.0, bounds.top(), 0.01);
    EXPECT_NEAR(-1.0, bounds.left(), 0.01);
    EXPECT_FALSE(balloon.mask().contains(QPoint(0, 0)));
}

TEST(ZRQTPopup, APlainPopupIsOneRectangle)
{
    mixora::test::ApplicationFirst application;
    ZRQTPopup popup(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.testAttribute(Qt::WA_TranslucentBackground));
    popup.resize(50, 30);
    EXPECT_EQ(QRectF(0, 0, 50, 30), popup.shape().boundingRect());

    // Without arrow a balloon is a plain rounded rectangle, with no stroke.
    ZRQTBalloonPopup flat(nullptr, Qt::Popup);
    flat.setBalloonStyle({0, 2.0, 8, 6});
    flat.setDirection(ZRQTPopup::DirectionBelow);
    flat.resize(50, 30);
    EXPECT_EQ(QRectF(0, 0, 50, 30), flat.shape().boundingRect());
    EXPECT_FALSE(flat.shape().contains(QPointF(0.2, 0.2)));
}

namespace
{

// Balloons as the popovers make them (a new one for each opening, with a
// 100 x 50 content: 132 x 97 above or below the anchor, 147 x 82 beside
// it), opened from a 40 x 40 button at a given place of the screen.
class BalloonOnTheScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(nullptr, screen);
        area = screen->availableGeometry();
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(area);
        button = new QPushButton(&window);
        button->resize(40, 40);
        window.show();
        QCoreApplication::processEvents();
    }
    // A new balloon opened from the button with its top-left corner at the
    // point of the screen; answers the button's global rectangle.
    QRect Open(const QPoint& buttonAt, int direction)
    {
        button->move(window.mapFromGlobal(buttonAt));
        balloon = std::make_unique<ZRQTBalloonPopup>(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        balloon->setBalloonStyle({15, 2.0, 16, 6});
        content = new QWidget();
        content->setFixedSize(100, 50);
        balloon->setContentWidget(content);
        balloon->setDirection(direction);
        balloon->showAt(button);
        return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    }

    mixora::test::ApplicationFirst application;
    QRect area;
    QWidget window;
    QPushButton* button = nullptr;
    std::unique_ptr<ZRQTBalloonPopup> balloon;
    QWidget* content = nullptr;
};

} // namespace

// Where the balloon would cross the screen's edge on the side it was asked
// for, it opens on the opposite side; where it would cross an edge along
// the button's edge, it moves along it. Either way its arrow's tip touches
// the button where the button's middle meets the edge the balloon opened on.
TEST_F(BalloonOnTheScreen, ItOpensOnTheOtherSideOrMovesAlongTheEdgeToStayOnTheScreen)
{
    const struct
    {
        const char* what;
        QPoint buttonAt; // from the area's top-left corner, or back from its
                         // right or bottom end where negative
        int asked;
        int placed;
        QPoint contentAt;
        int offset;
    } cases[] = {
        {"below, room below", {200, 100}, ZRQTPopup::DirectionBelow, ZRQTPopup::DirectionBelow, {16, 31}, 0},
        {"below, at the bottom", {200, -60}, ZRQTPopup::DirectionBelow, ZRQTPopup::DirectionAbove, {16, 16}, 0},
        {"above, at the top", {200, 10}, ZRQTPopup::DirectionAbove, ZRQTPopup::DirectionBelow, {16, 31}, 0},
        {"right, at the right", {-60, 200}, ZRQTPopup::DirectionRight, ZRQTPopup::DirectionLeft, {16, 16}, 0},
        {"left, at the left", {10, 200}, ZRQTPopup::DirectionLeft, ZRQTPopup::DirectionRight, {31, 16}, 0},
        // The button's middle is 30 px from the right end: the balloon, 65
        // px right of it, moves 35 px left, its tip 35 px right of its
        // middle.
        {"below, at the right", {-50, 100}, ZRQTPopup::DirectionBelow, ZRQTPopup::DirectionBelow, {16, 31}, 35},
        {"below, at the left", {10, 100}, ZRQTPopup::DirectionBelow, ZRQTPopup::DirectionBelow, {16, 31}, -37},
        {"right, at the bottom", {100, -45}, ZRQTPopup::DirectionRight, ZRQTPopup::DirectionRight, {31, 16}, 15},
        {"below, at the bottom right corner",
         {-50, -45},
         ZRQTPopup::DirectionBelow,
         ZRQTPopup::DirectionAbove,
         {16, 16},
         35},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QPoint at(c.buttonAt.x() < 0 ? area.right() + 1 + c.buttonAt.x() : area.left() + c.buttonAt.x(),
                        c.buttonAt.y() < 0 ? area.bottom() + 1 + c.buttonAt.y() : area.top() + c.buttonAt.y());
        const QRect anchor = Open(at, c.asked);
        ASSERT_TRUE(balloon->isVisible());
        EXPECT_EQ(c.asked, balloon->direction());
        EXPECT_EQ(c.placed, balloon->placedDirection());
        EXPECT_EQ(c.offset, balloon->arrowOffset());
        const bool beside = c.asked == ZRQTPopup::DirectionRight || c.asked == ZRQTPopup::DirectionLeft;
        const QSize size = beside ? QSize(147, 82) : QSize(132, 97);
        EXPECT_EQ(size, balloon->size());
        EXPECT_TRUE(area.contains(balloon->frameGeometry()))
            << balloon->frameGeometry().x() << "," << balloon->frameGeometry().y();
        // The content keeps clear of the arrow on the side it is on.
        EXPECT_EQ(c.contentAt, content->pos());

        QPoint touched = anchor.center();
        QPoint tip;
        const int w = size.width();
        const int h = size.height();
        switch (c.placed)
        {
        case ZRQTPopup::DirectionBelow:
            touched.setY(anchor.bottom());
            tip = QPoint(w / 2 + c.offset, 0);
            break;
        case ZRQTPopup::DirectionAbove:
            touched.setY(anchor.top());
            tip = QPoint(w / 2 + c.offset, h - 1);
            break;
        case ZRQTPopup::DirectionRight:
            touched.setX(anchor.right());
            tip = QPoint(0, h / 2 + c.offset);
            break;
        default:
            touched.setX(anchor.left());
            tip = QPoint(w - 1, h / 2 + c.offset);
            break;
        }
        EXPECT_EQ(touched, balloon->anchorPoint());
        // Above or left of the button the balloon ends just before the
        // point.
        const QPoint local = balloon->anchorPoint() - balloon->pos();
        EXPECT_EQ(tip, QPoint(std::min(local.x(), w - 1), std::min(local.y(), h - 1)));
        // The arrow's tip is there, in the shape and in the mask.
        EXPECT_TRUE(balloon->mask().contains(tip)) << tip.x() << "," << tip.y();
        EXPECT_TRUE(balloon->shape().contains(QPointF(tip) + QPointF(0.5, 0.5)));
    }
}

// The tip stays on the straight part of the balloon's edge: a button whose
// middle is nearer the screen's end than that leaves the balloon partly
// off the screen, its arrow still at the button.
TEST_F(BalloonOnTheScreen, TheArrowKeepsToTheStraightEdgeToFollowTheButton)
{
    const QRect anchor = Open(QPoint(area.right() - 25, area.top() + 100), ZRQTPopup::DirectionBelow);
    // Arrow 15 and corner 6: the tip at most 132 - 21 - 66 = 45 px right of
    // the middle.
    EXPECT_EQ(45, balloon->arrowOffset());
    EXPECT_EQ(QPoint(anchor.center().x(), anchor.bottom()), balloon->anchorPoint());
    EXPECT_EQ(balloon->anchorPoint(), balloon->pos() + QPoint(66 + 45, 0));
    EXPECT_GT(balloon->frameGeometry().right(), area.right());
}

// A visible balloon that moves to a button with room on the side it was
// asked for goes back to that side, its content and arrow with it.
TEST_F(BalloonOnTheScreen, AVisibleBalloonTurnsBackWhereThereIsRoomAgain)
{
    Open(QPoint(area.left() + 200, area.bottom() - 59), ZRQTPopup::DirectionBelow);
    ASSERT_EQ(ZRQTPopup::DirectionAbove, balloon->placedDirection());
    EXPECT_EQ(QPoint(16, 16), content->pos());
    EXPECT_TRUE(balloon->mask().contains(QPoint(20, 5)));

    button->move(window.mapFromGlobal(QPoint(area.left() + 200, area.top() + 100)));
    balloon->showAt(button);
    EXPECT_EQ(ZRQTPopup::DirectionBelow, balloon->placedDirection());
    EXPECT_EQ(QPoint(16, 31), content->pos());
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_EQ(QPoint(anchor.center().x() - 66, anchor.bottom()), balloon->pos());
    EXPECT_TRUE(balloon->mask().contains(QPoint(66, 1)));
    EXPECT_FALSE(balloon->mask().contains(QPoint(20, 5)));
}
