// The stream-mix help view: its form, the button clicks and the pointing
// hand over the buttons, through user events.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>

#include "ZRMXStreamMixHelpView.h"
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

// A 400 x 300 window holds the view at (20, 20), shown and exposed before each test.
class StreamMixHelpView : public ::testing::Test
{
protected:
    StreamMixHelpView()
    {
        // Loaded before the view is built; the form test checks that each button's icon is not
        // null.
        ZRMXLoadViewResources();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        view = new ZRMXStreamMixHelpView(window.get());
        view->move(20, 20);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    GuiApplicationFirst application;
    std::unique_ptr<QWidget> window;
    ZRMXStreamMixHelpView* view = nullptr;
};

} // namespace

TEST_F(StreamMixHelpView, TheFormTellsWhatToRecordAndShowsFourAppButtons)
{
    EXPECT_EQ(QStringLiteral("ZRMXStreamMixHelpView"), view->objectName());
    EXPECT_EQ(QStringLiteral("Form"), view->windowTitle());
    EXPECT_EQ(280, view->width());
    // The width is fixed at 280 by the minimum and maximum sizes, while the height may range from
    // 0 to 240.
    EXPECT_EQ(QSize(280, 0), view->minimumSize());
    EXPECT_EQ(QSize(280, 240), view->maximumSize());
    EXPECT_EQ(Qt::StrongFocus, view->focusPolicy());

    auto* title = view->findChild<QLabel*>(QStringLiteral("titleLabel"));
    ASSERT_NE(nullptr, title);
    EXPECT_EQ(QStringLiteral("STREAM MIX"), title->text());
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(14, title->font().pointSize());
    auto* text = view->findChild<QLabel*>(QStringLiteral("textLabel"));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(QStringLiteral("Select \"Mixora (Stream)\" as the audio source in your favorite streaming software."),
              text->text());
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(Qt::AlignCenter, text->alignment());

    // Object names and icon files listed in button index order.
    const char* names[] = {"buttonOBS", "buttonStreamlabsOBS", "buttonXSplitBroadcaster", "buttonTwitchStudio"};
    const char* files[] = {"OBS.svg", "StreamlabsOBS.svg", "XSplitBroadcaster.svg", "TwitchStudio.svg"};
    int previousRight = -1;
    for (int i = 0; i < 4; ++i)
    {
        ZRQTSVGIconButton* button = view->button(i);
        ASSERT_NE(nullptr, button) << i;
        EXPECT_EQ(QLatin1String(names[i]), button->objectName());
        EXPECT_EQ(QSize(26, 26), button->size());
        EXPECT_EQ(QSize(26, 26), button->iconSize());
        EXPECT_TRUE(button->text().isEmpty());
        ASSERT_NE(nullptr, button->iconDescription());
        EXPECT_EQ(QLatin1String(files[i]), button->iconDescription()->fileName());
        EXPECT_EQ(QColor(249, 249, 249), button->iconDescription()->color(0, 0));
        EXPECT_EQ(QColor(0x4D, 0x4D, 0x4D), button->iconDescription()->color(3, 0));
        EXPECT_FALSE(button->icon().isNull()) << files[i];
        // Each button must start right of the previous one's right edge, so the indices run left
        // to right without overlap.
        EXPECT_GT(button->x(), previousRight) << "in index order, left to right";
        previousRight = button->geometry().right();
    }
    // Indices outside 0 to 3 give nullptr at both ends.
    EXPECT_EQ(nullptr, view->button(4));
    EXPECT_EQ(nullptr, view->button(-1));
    // The row is centred.
    const int left = view->button(0)->x();
    // The right gap is measured from the inclusive right edge, so width - 1 is the last column. A
    // 1 px difference allows an odd leftover pixel.
    const int right = view->width() - 1 - view->button(3)->geometry().right();
    EXPECT_LE(std::abs(left - right), 1);
}

TEST_F(StreamMixHelpView, EachButtonAsksForItsOwnApplication)
{
    QSignalSpy clicked(view, &ZRMXStreamMixHelpView::moreInfoClicked);
    // Visiting the buttons out of order means a signal carrying anything but the index would fail
    // to match.
    for (int index : {2, 0, 3, 1})
    {
        clicked.clear();
        // With no position given, QTest clicks at the widget's centre.
        QTest::mouseClick(view->button(index), Qt::LeftButton);
        ASSERT_EQ(1, clicked.count()) << index;
        EXPECT_EQ(index, clicked.first().first().toInt());
    }
}

TEST_F(StreamMixHelpView, ThePointingHandShowsOverTheButtonsOnly)
{
    // Point (390, 290) is outside the view, which spans x 20 to 300.
    QTest::mouseMove(window.get(), QPoint(390, 290));
    for (int index = 0; index < 4; ++index)
    {
        ZRQTSVGIconButton* button = view->button(index);
        QTest::mouseMove(button, QPoint(13, 13));
        // The button's own cursor turns into the pointing hand on entry and back to the arrow on
        // leaving; the view's cursor stays an arrow throughout.
        EXPECT_EQ(Qt::PointingHandCursor, button->cursor().shape()) << index;
        QTest::mouseMove(window.get(), QPoint(390, 290));
        EXPECT_EQ(Qt::ArrowCursor, button->cursor().shape()) << index;
    }
    EXPECT_EQ(Qt::ArrowCursor, view->cursor().shape());
    // The filter lets the events through: the hover still recolours.
    QTest::mouseMove(view->button(0), QPoint(13, 13));
    EXPECT_TRUE(view->button(0)->underMouse());
}
