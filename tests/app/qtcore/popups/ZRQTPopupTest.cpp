#include "ZRQTBalloonPopup.h"
#include "ZRQTPopup.h"

#include "support/QtCoreTestApplication.h"

#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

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
