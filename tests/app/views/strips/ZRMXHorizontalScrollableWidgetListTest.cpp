// The channel row: its spacing around and between the strips, its colour and
// a row built again.

#include "ZRMXHorizontalScrollableWidgetList.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// Tests the horizontally scrolling channel row, whose inner widget must be a
// ZRMXHorizontalScrollableWidget named scrollWidget, with 16 px side margins and 8 px between
// strips. The fixture shows a 300 by 240 list. Strip makes plain fixed-size widgets, and Row
// fetches the list's current inner widget, which createScrollWidget replaces. Positions are
// checked only after RunUntil has spun the event loop, since the strips show and the row grows
// through queued work rather than at once.
QWidget* Strip(int width)
{
    auto* strip = new QWidget();
    strip->setFixedSize(width, 200);
    return strip;
}

class ChannelRow : public ::testing::Test
{
protected:
    ChannelRow()
    {
        list = std::make_unique<ZRMXHorizontalScrollableWidgetList>();
        list->resize(300, 240);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }

    // Fetched again on each call, because createScrollWidget replaces the inner widget.
    QWidget* Row() const { return list->widget(); }

    GuiApplicationFirst application;
    std::unique_ptr<ZRMXHorizontalScrollableWidgetList> list;
};

} // namespace

TEST_F(ChannelRow, SixteenPixelsAroundTheStripsAndEightBetweenThem)
{
    ASSERT_NE(nullptr, qobject_cast<ZRMXHorizontalScrollableWidget*>(Row()));
    EXPECT_EQ(QStringLiteral("scrollWidget"), Row()->objectName());
    EXPECT_EQ(QFrame::NoFrame, list->frameShape());
    // widgetResizable lets the scroll area resize the row to its viewport.
    EXPECT_TRUE(list->widgetResizable());

    // More strips than fit: the row is as wide as its content and scrolls.
    QWidget* strips[] = {Strip(143), Strip(143), Strip(100)};
    for (QWidget* strip : strips)
        list->addWidget(strip);
    // The strips show, and the row grows, once the queued shows have run.
    const int full = 16 + 143 + 8 + 143 + 8 + 100 + 16;
    EXPECT_TRUE(mixora::apptest::RunUntil([&] { return Row()->width() == full; })) << Row()->width();
    EXPECT_EQ(16, strips[0]->x());
    EXPECT_EQ(strips[0]->geometry().right() + 1 + 8, strips[1]->x());
    EXPECT_EQ(strips[1]->geometry().right() + 1 + 8, strips[2]->x());
    // The right margin mirrors the left: the last strip ends 16 px before the row's edge.
    EXPECT_EQ(Row()->width() - 16, strips[2]->geometry().right() + 1);

    // Fewer than fit: packed to the left with the same spacing.
    list->removeWidget(strips[2]);
    delete strips[2];
    // The remaining content is 16 + 143 + 8 + 143 + 16 = 326 px, less than 800, so the row
    // stretches while the strips stay packed at the left.
    list->resize(800, 240);
    EXPECT_TRUE(mixora::apptest::RunUntil([&] { return Row()->width() >= 700; }));
    EXPECT_EQ(16, strips[0]->x());
    EXPECT_EQ(16 + 143 + 8, strips[1]->x());
}

TEST_F(ChannelRow, TheRowShowsItsColourOnceGivenOne)
{
    list->addWidget(Strip(50));
    // Waiting until the row nearly fills the 300 px list puts the sampled point in empty row space
    // to the right of the 50 px strip.
    ASSERT_TRUE(mixora::apptest::RunUntil([&] { return Row()->width() >= 290; }));
    const QPoint free(Row()->width() - 5, 100);
    list->setBackgroundColor(QColor(17, 17, 17));
    EXPECT_EQ(QColor(17, 17, 17), static_cast<ZRMXHorizontalScrollableWidget*>(Row())->fillColor());
    // OR-ing in 0xff000000 forces full alpha, so only the colour is compared, whatever alpha the
    // grab holds.
    EXPECT_EQ(qRgb(17, 17, 17), Row()->grab().toImage().pixel(free) | 0xff000000u);
    list->setBackgroundColor(Qt::white);
    EXPECT_EQ(qRgb(255, 255, 255), Row()->grab().toImage().pixel(free) | 0xff000000u);
}

TEST_F(ChannelRow, ANewRowReplacesTheOldOneWithTheSameLayout)
{
    // QPointer becomes null when the old row is deleted, which is how the replacement is detected.
    QPointer<QWidget> old = Row();
    list->addWidget(Strip(60));
    list->createScrollWidget();
    EXPECT_TRUE(old.isNull()) << "the previous row and its strips are gone";
    ASSERT_NE(nullptr, qobject_cast<ZRMXHorizontalScrollableWidget*>(Row()));
    EXPECT_EQ(QStringLiteral("scrollWidget"), Row()->objectName());
    auto* layout = qobject_cast<QHBoxLayout*>(Row()->layout());
    ASSERT_NE(nullptr, layout);
    EXPECT_EQ(QMargins(16, 0, 16, 0), layout->contentsMargins());
    EXPECT_EQ(8, layout->spacing());
    EXPECT_EQ(0, layout->count());
    // The new row starts with an invalid fill colour, meaning none is set.
    EXPECT_FALSE(static_cast<ZRMXHorizontalScrollableWidget*>(Row())->fillColor().isValid());

    QWidget* strip = Strip(60);
    list->addWidget(strip);
    EXPECT_EQ(0, list->indexOf(strip));
    // In the fresh row, the strip sits at index 0 and, once shown, at the 16 px margin.
    EXPECT_TRUE(mixora::apptest::RunUntil([&] { return strip->isVisible() && strip->x() == 16; }));
}
