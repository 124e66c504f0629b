// The row of channel strips: the nine-slot rule with its numbered
// placeholders, hover only on the first free slot, adding, removing and
// resetting, hidden placeholders, the scroll bar from six strips on, the
// re-emitted clicks and the disabled row, through user events on a shown
// row.

#include "support/UserInput.h"

#include "InputMixerView.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListView.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconCheckbox.h"

#include "support/EventWait.h"
#include "support/ViewModelsTestApplication.h"

#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace channel_list_view_test
{

class ChannelRowOfStrips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        list = std::make_unique<ZRMXChannelListView>();
        list->resize(900, 300);
        list->move(40, 40);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        list->reset();
    }

    // Adds strips numbered from the next id on.
    void Add(int count, bool autoScroll = false)
    {
        for (int i = 0; i < count; ++i)
            list->addChannel(autoScroll)->setModelId(mNextId++);
    }
    // The slot numbers of the placeholders in list order.
    std::vector<int> Numbers() const
    {
        std::vector<int> numbers;
        for (ZRMXInputPlaceholderView* placeholder : list->placeholders())
            numbers.push_back(placeholder->channelIndex());
        return numbers;
    }
    std::vector<int> WithHover() const
    {
        std::vector<int> numbers;
        for (ZRMXInputPlaceholderView* placeholder : list->placeholders())
            if (placeholder->isHoverEnabled())
                numbers.push_back(placeholder->channelIndex());
        return numbers;
    }
    // Every strip and placeholder stands in the row, strips first, each in
    // its list order.
    void ExpectRowOrder() const
    {
        int index = 0;
        for (InputMixerView* strip : list->channelViews())
            EXPECT_EQ(index++, list->indexOf(strip)) << strip->modelId();
        for (ZRMXInputPlaceholderView* placeholder : list->placeholders())
            EXPECT_EQ(index++, list->indexOf(placeholder)) << placeholder->channelIndex();
    }
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> numbers;
        for (int n = from; n <= to; ++n)
            numbers.push_back(n);
        return numbers;
    }
    bool ScrollBarShown() const { return !list->horizontalScrollBar()->isHidden(); }
    // Moves the mouse onto a widget of the row, scrolling it into view first;
    // the mouse comes from the row's margin, so that the widget is entered.
    void HoverOver(QWidget* widget)
    {
        ASSERT_TRUE(mixora::apptest::RunUntil([widget] { return widget->isVisible(); }));
        list->ensureWidgetVisible(widget, 0, 0);
        QTest::mouseMove(list->widget(), QPoint(4, 4));
        QTest::mouseMove(widget, QPoint(70, 120));
    }

    std::unique_ptr<ZRMXChannelListView> list;
    int mNextId = 100;
};

TEST_F(ChannelRowOfStrips, NineSlotsForEveryNumberOfStrips)
{
    const struct
    {
        int strips;
        bool scrollBar;
    } cases[] = {{0, false}, {1, false}, {3, false}, {5, false}, {6, true}, {8, true}, {9, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strips);
        list->reset();
        Add(c.strips);
        ASSERT_EQ(c.strips, list->channelViews().size());
        EXPECT_EQ(Range(c.strips + 1, 9), Numbers());
        if (c.strips < 9)
        {
            EXPECT_EQ(std::vector<int>{c.strips + 1}, WithHover());
        }
        ExpectRowOrder();
        EXPECT_EQ(c.scrollBar, ScrollBarShown());
        for (InputMixerView* strip : list->channelViews())
            EXPECT_EQ(143, strip->width());
        for (ZRMXInputPlaceholderView* placeholder : list->placeholders())
            EXPECT_EQ(143, placeholder->width());
        for (int index : {-1, list->placeholders().size()})
            EXPECT_EQ(nullptr, list->placeholderAt(index)) << index;
        if (!list->placeholders().isEmpty())
        {
            EXPECT_EQ(list->placeholders().first(), list->placeholderAt(0));
        }
    }
}

TEST_F(ChannelRowOfStrips, ResettingWithStripsStartsAgainFromNinePlaceholders)
{
    Add(4);
    QPointer<InputMixerView> strip = list->channelViews().first();
    list->reset();
    EXPECT_TRUE(strip.isNull());
    EXPECT_TRUE(list->channelViews().isEmpty());
    EXPECT_EQ(Range(1, 9), Numbers());
    EXPECT_EQ(std::vector<int>{1}, WithHover());
    ExpectRowOrder();
}

TEST_F(ChannelRowOfStrips, RemovingAStripFreesTheSlotAfterTheLastStrip)
{
    Add(3);
    const int second = list->channelViews().at(1)->modelId();
    QPointer<InputMixerView> removed = list->channelView(second);
    ASSERT_FALSE(removed.isNull());
    list->removeChannel(second);
    EXPECT_TRUE(removed.isNull());
    EXPECT_EQ(nullptr, list->channelView(second));
    ASSERT_EQ(2, list->channelViews().size());
    EXPECT_EQ(100, list->channelViews().at(0)->modelId());
    EXPECT_EQ(102, list->channelViews().at(1)->modelId());
    EXPECT_EQ(Range(3, 9), Numbers());
    EXPECT_EQ(std::vector<int>{3}, WithHover());
    ExpectRowOrder();

    // An id no strip shows: nothing.
    list->removeChannel(4711);
    list->removeChannel(-1);
    EXPECT_EQ(2, list->channelViews().size());
    EXPECT_EQ(Range(3, 9), Numbers());
}

TEST_F(ChannelRowOfStrips, OnlyTheFirstFreeSlotOffersToAddAnInput)
{
    Add(2);
    QSignalSpy add(list.get(), &ZRMXChannelListView::addInputButtonClicked);
    ZRMXInputPlaceholderView* first = list->placeholderAt(0);
    ZRMXInputPlaceholderView* second = list->placeholderAt(1);
    ASSERT_NE(nullptr, second);

    // The first free slot lights up under the mouse and offers to add.
    HoverOver(first);
    EXPECT_TRUE(mixora::apptest::RunUntil([&] { return first->isHighlighted(); }));
    QTest::mouseClick(first->addButton(), Qt::LeftButton, {}, first->addButton()->rect().center());
    ASSERT_EQ(1, add.count());
    EXPECT_EQ(first, add.at(0).at(0).value<ZRMXInputPlaceholderView*>());

    // The mouse goes on to the next slot: the first one goes dark, the next
    // stays dark and its button asks for nothing.
    HoverOver(second);
    EXPECT_TRUE(mixora::apptest::RunUntil([&] { return !first->isHighlighted(); }));
    EXPECT_FALSE(second->isHighlighted());
    QTest::mouseClick(second->addButton(), Qt::LeftButton, {}, second->addButton()->rect().center());
    EXPECT_FALSE(second->isHighlighted());
    EXPECT_EQ(1, add.count());

    // The strip added next takes that slot; the next placeholder now reacts.
    Add(1);
    ZRMXInputPlaceholderView* now = list->placeholderAt(0);
    EXPECT_EQ(second, now);
    EXPECT_TRUE(now->isHoverEnabled());
    EXPECT_EQ(4, now->channelIndex());
}

TEST_F(ChannelRowOfStrips, StripClicksAreReEmittedWithTheModelId)
{
    Add(2);
    QSignalSpy name(list.get(), &ZRMXChannelListView::nameButtonClicked);
    QSignalSpy icon(list.get(), &ZRMXChannelListView::inputIconButtonClicked);
    InputMixerView* strip = list->channelViews().at(1);
    ASSERT_TRUE(mixora::apptest::RunUntil([&] { return strip->isVisible(); }));
    QTest::mouseClick(strip->nameButton(), Qt::LeftButton, {}, strip->nameButton()->rect().center());
    ZRQTSVGIconButton* iconButton = strip->audioDevicePopup()->iconButton();
    QTest::mouseClick(iconButton, Qt::LeftButton, {}, iconButton->rect().center());
    ASSERT_EQ(1, name.count());
    EXPECT_EQ(101, name.at(0).at(0).toInt());
    ASSERT_EQ(1, icon.count());
    EXPECT_EQ(101, icon.at(0).at(0).toInt());
}

TEST_F(ChannelRowOfStrips, HiddenPlaceholders)
{
    Add(2);
    QPointer<ZRMXInputPlaceholderView> placeholder = list->placeholderAt(0);
    list->setPlaceholdersHidden(true);
    EXPECT_TRUE(list->placeholdersHidden());
    EXPECT_TRUE(placeholder.isNull());
    EXPECT_TRUE(list->placeholders().isEmpty());
    for (int index : {-1, 0, 1, 8})
        EXPECT_EQ(nullptr, list->placeholderAt(index)) << index;

    // New strips are appended; a reset makes no placeholders.
    Add(2);
    ExpectRowOrder();
    EXPECT_EQ(4, list->channelViews().size());
    list->removeChannel(101);
    EXPECT_TRUE(list->placeholders().isEmpty());
    ExpectRowOrder();
    list->reset();
    EXPECT_TRUE(list->placeholders().isEmpty());
    EXPECT_TRUE(list->channelViews().isEmpty());

    // Shown again: none until the next reset, which fills the nine slots.
    list->setPlaceholdersHidden(false);
    EXPECT_TRUE(list->placeholders().isEmpty());
    Add(1);
    ExpectRowOrder();
    list->reset();
    EXPECT_EQ(Range(1, 9), Numbers());
}

// With nine strips no slot is left; a further strip (a settings file may
// hold more inputs than slots) goes after the others instead of lying
// loose over the row.
TEST_F(ChannelRowOfStrips, AStripBeyondTheNinthSlotIsStillInTheRow)
{
    Add(9);
    EXPECT_TRUE(list->placeholders().isEmpty());
    Add(1);
    ASSERT_EQ(10, list->channelViews().size());
    ExpectRowOrder();
    InputMixerView* tenth = list->channelViews().last();
    EXPECT_EQ(list->widget(), tenth->parentWidget());
    list->removeChannel(tenth->modelId());
    EXPECT_EQ(std::vector<int>{10}, Numbers());
}

TEST_F(ChannelRowOfStrips, TheScrollBarFromSixStripsOn)
{
    Add(6);
    EXPECT_TRUE(ScrollBarShown());
    QScrollBar* bar = list->horizontalScrollBar();
    ASSERT_TRUE(mixora::apptest::RunUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    list->removeChannel(list->channelViews().last()->modelId());
    EXPECT_FALSE(ScrollBarShown());
    EXPECT_EQ(bar->minimum(), bar->value());

    // A channel added from the add-input popover scrolls the row to its
    // new end once.
    list->reset();
    Add(5);
    Add(1, true);
    EXPECT_TRUE(ScrollBarShown());
    EXPECT_TRUE(mixora::apptest::RunUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // The user scrolls back: the row stays where the user put it.
    bar->setValue(0);
    Add(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mixora::apptest::RunUntil([&] { return list->widget()->width() > 16 + 9 * 151; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(0, bar->value());
}

TEST_F(ChannelRowOfStrips, DisablingTheRow)
{
    Add(3);
    list->enableControls(false);
    EXPECT_FALSE(list->horizontalScrollBar()->isEnabled());
    for (InputMixerView* strip : list->channelViews())
    {
        EXPECT_FALSE(strip->isEnabled());
        EXPECT_FALSE(strip->localSlider()->isEnabled());
    }
    for (ZRMXInputPlaceholderView* placeholder : list->placeholders())
        EXPECT_FALSE(placeholder->isEnabled());
    // A disabled strip takes no clicks.
    QSignalSpy name(list.get(), &ZRMXChannelListView::nameButtonClicked);
    InputMixerView* strip = list->channelViews().first();
    QTest::mouseClick(strip->nameButton(), Qt::LeftButton, {}, strip->nameButton()->rect().center());
    EXPECT_EQ(0, name.count());

    list->enableControls(true);
    EXPECT_TRUE(list->horizontalScrollBar()->isEnabled());
    for (InputMixerView* each : list->channelViews())
        EXPECT_TRUE(each->localSlider()->isEnabled());
    for (ZRMXInputPlaceholderView* placeholder : list->placeholders())
        EXPECT_TRUE(placeholder->isEnabled());
    // An unavailable strip stays greyed where the row enables its strips.
    strip->setAvailable(false);
    list->enableControls(false);
    list->enableControls(true);
    EXPECT_FALSE(strip->localSlider()->isEnabled());
}

} // namespace channel_list_view_test
