/*
 * Tests the horizontal scroll list. Its inner layout keeps widgets in order and ends in one
 * stretch, auto-scroll to the end can be turned on and off, and horizontalScrollValueChanged
 * follows whichever bar is installed. The fixture declares the application before the list, so the
 * application exists first. Layout prints the inner layout as a short string, such as "abc|", for
 * compact comparisons.
 */
#include "ZRQTHorizontalScrollableWidgetList.h"
#include "ZRQTScrollBar.h"

#include "support/QtCoreTestApplication.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

using mixora::test::RunLoopUntil;

namespace
{

class ScrollableList : public ::testing::Test
{
protected:
    // Widgets then '|' for a stretch, e.g. "ab|".
    std::string Layout()
    {
        std::string text;
        // Reads the layout of the inner scroll widget; any item that is neither spacer nor widget
        // prints as '?'.
        QLayout* layout = list.widget()->layout();
        for (int i = 0; i < layout->count(); ++i)
        {
            QLayoutItem* item = layout->itemAt(i);
            if (item->spacerItem() != nullptr)
                text += '|';
            else if (item->widget() != nullptr)
                text += item->widget()->objectName().toStdString();
            else
                text += '?';
        }
        return text;
    }

    QWidget* Strip(const char* name)
    {
        // Parentless until added to the list. The fixed 150 px width means three strips, 450 px,
        // overflow a 300 px list and give the bar a range.
        auto* strip = new QWidget();
        strip->setObjectName(QString::fromLatin1(name));
        strip->setFixedSize(150, 40);
        return strip;
    }

    mixora::test::ApplicationFirst application;
    ZRQTHorizontalScrollableWidgetList list;
};

} // namespace

TEST_F(ScrollableList, TheRowAlwaysEndsInOneStretch)
{
    EXPECT_EQ(QStringLiteral("scrollWidget"), list.widget()->objectName());
    EXPECT_TRUE(list.widgetResizable());
    list.addWidget(Strip("a"));
    list.addWidget(Strip("b"));
    list.addWidget(Strip("c"));
    EXPECT_EQ("abc|", Layout());
    QWidget* inserted = Strip("n");
    list.insertWidget(1, inserted);
    EXPECT_EQ("anbc|", Layout());
    EXPECT_EQ(1, list.indexOf(inserted));

    list.removeWidget(inserted);
    EXPECT_EQ("abc|", Layout());
    EXPECT_EQ(-1, list.indexOf(inserted));
    EXPECT_EQ(list.widget(), inserted->parentWidget()); // kept, not deleted
    QWidget stranger;
    // Removing a widget that was never added leaves the layout unchanged.
    list.removeWidget(&stranger);
    EXPECT_EQ("abc|", Layout());
}

TEST_F(ScrollableList, AutoScrollFollowsTheEndUntilTurnedOff)
{
    list.resize(300, 80);
    list.show();
    list.addWidget(Strip("a"));
    list.addWidget(Strip("b"));
    list.setAutoScrollToEnd(true);
    // The repeated call is deliberate; a single switch-off below must still end auto-scroll.
    list.setAutoScrollToEnd(true);
    QScrollBar* bar = list.horizontalScrollBar();
    list.addWidget(Strip("c"));
    // The bar's maximum grows only once the layout runs in the event loop, so the test waits for
    // it.
    ASSERT_TRUE(RunLoopUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    list.scrollToStart();
    EXPECT_EQ(0, bar->value());

    // One switch-off ends it: the second call did not add a connection.
    list.setAutoScrollToEnd(false);
    const int before = bar->maximum();
    list.addWidget(Strip("d"));
    ASSERT_TRUE(RunLoopUntil([&] { return bar->maximum() > before; }));
    // After the bar has grown, this lets any pending scroll run before the value is checked at 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(0, bar->value());
}

TEST_F(ScrollableList, PublishesTheScrollValueAlsoFromANewBar)
{
    QSignalSpy spy(&list, &ZRQTHorizontalScrollableWidgetList::horizontalScrollValueChanged);
    list.horizontalScrollBar()->setRange(0, 100);
    list.horizontalScrollBar()->setValue(30);
    // One signal for one value change of the original bar.
    ASSERT_EQ(1, spy.count());
    EXPECT_EQ(30, spy.at(0).at(0).toInt());

    auto* thin = new ZRQTScrollBar(nullptr, Qt::Horizontal);
    list.setScrollBar(thin);
    EXPECT_EQ(thin, list.horizontalScrollBar());
    thin->setRange(0, 100);
    thin->setValue(70);
    // A second emission, carrying 70, shows the list relays the installed bar's value.
    ASSERT_EQ(2, spy.count());
    EXPECT_EQ(70, spy.at(1).at(0).toInt());

    list.setScrollWidgetStyleSheet(QStringLiteral("background: red;"));
    // The sheet goes to the inner widget, not to the list.
    EXPECT_EQ(QStringLiteral("background: red;"), list.widget()->styleSheet());
}
