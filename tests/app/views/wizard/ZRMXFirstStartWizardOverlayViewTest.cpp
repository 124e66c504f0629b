/*
 * Drives the first-start wizard overlay inside a 1100 x 600 host window. The tests cover the stack
 * of five pages it builds, what each step shows, how its buttons and page signals reach the
 * overlay's own signals, the animated highlight that points at the next control, and the dot row
 * that numbers the pages. The fixture places the overlay over the whole host, gives it the overlay
 * style sheet, calls showOverlay, then shows the host and parks the mouse in an empty corner, so a
 * later move onto a control is a real enter. Tests change steps with setStep and call repaint
 * before checking the highlight. PageDots tests the dot row on its own.
 */
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXWizardPageNumberView.h"

#include "InputMixerView.h"
#include "OutputView.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListView.h"
#include "ZRMXFirstStartAddFirstChannelPage.h"
#include "ZRMXFirstStartAllChannelsPage.h"
#include "ZRMXFirstStartRouteAudioPage.h"
#include "ZRMXFirstStartSelectOutputPage.h"
#include "ZRMXFirstStartWelcomePage.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRMXWizardHighlightAnimation.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;
using mixora::apptest::RunUntil;

// A shown host of the main window's size with the wizard overlay over all
// of it, placed as the overlay presenter places it.
class WizardOverlay : public ::testing::Test
{
protected:
    WizardOverlay()
    {
        // Loaded before the overlay is constructed, so its pages find their pictures.
        ZRMXLoadViewResources();
        host = std::make_unique<QWidget>();
        host->resize(1100, 600);
        host->move(20, 20);
        // Parented to host, which deletes it when the fixture ends; the fixture keeps only a raw
        // pointer.
        overlay = new ZRMXFirstStartWizardOverlayView(host.get());
        // Covers the host from its top-left corner.
        overlay->setGeometry(0, 0, host->width(), host->height());
        overlay->setStyleSheet(ZRMXStyle::overlayStyleSheet());
        // Called before the host is shown.
        overlay->showOverlay();
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        RestTheMouse();
    }

    // Two moves onto an empty corner: a move to where the mouse already is
    // is dropped, and the widget under it would not learn that it came in.
    void RestTheMouse()
    {
        // With a height of 600 the mouse goes to (5, 595) and then to (6, 594).
        QTest::mouseMove(host.get(), QPoint(5, host->height() - 5));
        QTest::mouseMove(host.get(), QPoint(6, host->height() - 6));
    }

    // The label that plays the highlight animation.
    QLabel* Highlight() const
    {
        // Searches all descendants but keeps only a label that plays a movie and is a direct child
        // of the overlay, so animated labels inside the pages are skipped; returns null when there
        // is none.
        for (QLabel* label : overlay->findChildren<QLabel*>())
            if (label->movie() != nullptr && label->parentWidget() == overlay)
                return label;
        return nullptr;
    }
    bool HighlightShown() const
    {
        QLabel* label = Highlight();
        // Counts as shown only if the label exists, is visible and its movie is running; a paused
        // or stopped movie counts as not shown.
        return label != nullptr && label->isVisible() && label->movie()->state() == QMovie::Running;
    }
    // Paints the overlay now (the paint shows the step's highlight).
    bool PaintedHighlight(bool shown)
    {
        // repaint paints at once, so the highlight's state can be read straight after, without
        // running the event loop.
        overlay->repaint();
        return HighlightShown() == shown;
    }
    // Where the highlight stands, in the target's coordinates.
    QPoint HighlightOffsetFrom(QWidget* target) const
    {
        // The highlight is a direct child, so its geometry is already in overlay coordinates;
        // callers use this only after PaintedHighlight(true) has found a highlight.
        return Highlight()->geometry().topLeft() - target->mapTo(overlay, QPoint(0, 0));
    }

    // Declared first, so the application exists before host and outlives it.
    GuiApplicationFirst mApplication;
    std::unique_ptr<QWidget> host;
    ZRMXFirstStartWizardOverlayView* overlay = nullptr;
};

TEST_F(WizardOverlay, BuildsTheFormAtStepZero)
{
    EXPECT_EQ(QStringLiteral("ZRMXFirstStartWizardOverlayView"), overlay->objectName());
    EXPECT_EQ(QStringLiteral("Form"), overlay->windowTitle());
    EXPECT_EQ(0, overlay->step());

    QStackedWidget* stack = overlay->stackedWidget();
    // ASSERT so that indexes 0 to 4 below exist.
    ASSERT_EQ(5, stack->count());
    const QStringList names = {QStringLiteral("welcomePage"), QStringLiteral("selectOutputPage"),
                               QStringLiteral("addFirstChannelPage"), QStringLiteral("allChannelsPage"),
                               QStringLiteral("routeAudioPage")};
    for (int page = 0; page < stack->count(); ++page)
        EXPECT_EQ(names[page], stack->widget(page)->objectName()) << page;
    EXPECT_EQ(stack->widget(0), overlay->welcomePage());
    EXPECT_EQ(stack->widget(4), overlay->routeAudioPage());
    EXPECT_EQ(overlay->welcomePage(), stack->currentWidget());
    // Cast because the getter returns the page's own type and EXPECT_EQ compares pointers of one
    // type.
    EXPECT_EQ(stack->widget(1), static_cast<QWidget*>(overlay->selectOutputPage()));
    EXPECT_EQ(stack->widget(2), static_cast<QWidget*>(overlay->addFirstChannelPage()));
    EXPECT_EQ(stack->widget(3), static_cast<QWidget*>(overlay->allChannelsPage()));

    EXPECT_EQ(QStringLiteral("BACK"), overlay->buttonBack()->text());
    EXPECT_EQ(QStringLiteral("NEXT"), overlay->buttonNext()->text());
    EXPECT_TRUE(overlay->buttonBack()->font().bold());
    EXPECT_EQ(1, overlay->buttonBack()->iconTextLayout);
    EXPECT_EQ(2, overlay->buttonNext()->iconTextLayout);
    ASSERT_NE(nullptr, overlay->buttonNext()->iconDescription());
    const ZRQTSVGIconDescription& next = *overlay->buttonNext()->iconDescription();
    EXPECT_EQ(QStringLiteral("wizard_right.svg"), next.fileName());
    EXPECT_EQ(QColor(0x11, 0x11, 0x11), next.color(ZRQTSVGIconDescription::Normal, 0));
    EXPECT_EQ(QColor(0x11, 0x11, 0x11), next.color(ZRQTSVGIconDescription::Pressed, 0));
    EXPECT_EQ(QColor(0x66, 0x66, 0x66), next.color(ZRQTSVGIconDescription::Hovered, 0));
    // For the disabled state only the alpha is checked: 51 of 255 is 20%.
    EXPECT_EQ(51, next.color(ZRQTSVGIconDescription::Disabled, 0).alpha());
    EXPECT_EQ(QStringLiteral("wizard_left.svg"), overlay->buttonBack()->iconDescription()->fileName());

    ZRMXWizardPageNumberView* dots = overlay->pageNumberView();
    // Three dots, although the stack holds five pages.
    EXPECT_EQ(3, dots->pageCount());
    EXPECT_EQ(0, dots->currentPage());
    EXPECT_EQ(12, dots->font().pointSize());

    // The pages' texts take the overlay's header and body fonts.
    EXPECT_TRUE(overlay->welcomePage()->labelHeader()->styleSheet().contains(
        QStringLiteral("QLabel#labelHeader{font-family: Segoe UI Semibold;font-weight: bold;font-size: 40px}")));
    EXPECT_EQ(15, overlay->routeAudioPage()->labelMessage()->font().pixelSize());
    EXPECT_TRUE(overlay->routeAudioPage()->labelHeader()->styleSheet().contains(QStringLiteral("font-size: 40px")));
    for (QLabel* header : {overlay->selectOutputPage()->labelHeader(), overlay->addFirstChannelPage()->labelHeader()})
    {
        EXPECT_TRUE(header->styleSheet().contains(QStringLiteral("font-size: 40px"))) << qPrintable(header->text());
        EXPECT_TRUE(header->styleSheet().contains(QStringLiteral("QLabel:disabled"))) << "kept beside the font";
    }
    EXPECT_EQ(15, overlay->selectOutputPage()->labelDescription()->font().pixelSize());
    EXPECT_EQ(15, overlay->addFirstChannelPage()->labelDescription()->font().pixelSize());
    // The channel lists' rows are white on the white page.
    for (ZRMXChannelListView* list :
         {overlay->addFirstChannelPage()->channelListView(), overlay->allChannelsPage()->channelListView()})
    {
        // qobject_cast returns null if the list's widget is of another type, and the ASSERT then
        // stops the test.
        auto* row = qobject_cast<ZRMXHorizontalScrollableWidget*>(list->widget());
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(QColor(Qt::white), row->fillColor());
    }
}

// What each step shows; steps outside 0..5 leave page and dots alone.
TEST_F(WizardOverlay, EachStepShowsItsPageButtonsAndDots)
{
    struct Case
    {
        int step;
        int page;
        bool back;
        bool next;
        bool nextEnabled;
        bool dots;
        int dot;
    };
    // Cases run in order on one overlay, so each starts from the state the last one left. Step 9
    // keeps page 4 and dot 2 from step 5. Step -1 keeps them too but hides both buttons. Step 0
    // shows page 0 and hides the dots, while the dot index stays 2. The final step 2 sets dot 0,
    // yet the dots stay hidden.
    const Case cases[] = {
        {1, 1, false, true, false, true, 0},   {2, 1, false, true, true, true, 0},
        {3, 2, true, true, true, true, 1},     {4, 3, true, true, true, true, 1},
        {5, 4, true, true, true, true, 2},     {9, 4, true, true, true, true, 2},
        {-1, 4, false, false, false, true, 2}, {0, 0, false, false, false, false, 2},
        {2, 1, false, true, true, false, 0},
    };
    for (const Case& c : cases)
    {
        overlay->setStep(c.step);
        // step() returns the value set, even when it is out of range.
        EXPECT_EQ(c.step, overlay->step());
        EXPECT_EQ(c.page, overlay->stackedWidget()->currentIndex()) << c.step;
        EXPECT_EQ(c.back, overlay->buttonBack()->isVisible()) << c.step;
        EXPECT_EQ(c.next, overlay->buttonNext()->isVisible()) << c.step;
        EXPECT_EQ(c.nextEnabled, overlay->buttonNext()->isEnabled()) << c.step;
        EXPECT_EQ(c.dots, overlay->pageNumberView()->isVisible()) << c.step;
        EXPECT_EQ(c.dot, overlay->pageNumberView()->currentPage()) << c.step;
        // The views the wizard binds at this step.
        OutputView* output = nullptr;
        ZRMXChannelListView* list = nullptr;
        // Only steps 1 to 4 bind views; steps 0 and 5 and the out-of-range steps expect both to be
        // null.
        switch (c.step)
        {
        case 1:
        case 2:
            output = overlay->selectOutputPage()->localOutputView();
            break;
        case 3:
            output = overlay->addFirstChannelPage()->localOutputView();
            list = overlay->addFirstChannelPage()->channelListView();
            break;
        case 4:
            output = overlay->allChannelsPage()->localOutputView();
            list = overlay->allChannelsPage()->channelListView();
            break;
        default:
            break;
        }
        EXPECT_EQ(output, overlay->currentLocalOutputView()) << c.step;
        EXPECT_EQ(list, overlay->currentChannelListView()) << c.step;
    }
}

// Hidden, BACK and NEXT keep their room, so the dots stay in the middle.
TEST_F(WizardOverlay, HiddenButtonsKeepTheirRoom)
{
    overlay->setStep(1);
    // Layout changes are applied through events, so they are processed before geometry is read.
    QCoreApplication::processEvents();
    const QRect dotsAtStepOne = overlay->pageNumberView()->geometry();
    overlay->setStep(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(dotsAtStepOne, overlay->pageNumberView()->geometry());
    // With BACK ending at x 300 and NEXT starting at x 800 the middle is 550; the dots' centre may
    // be up to 2 px off because of integer rounding.
    const int middle = (overlay->buttonBack()->geometry().right() + overlay->buttonNext()->geometry().left()) / 2;
    EXPECT_LE(std::abs(dotsAtStepOne.center().x() - middle), 2);
    overlay->setStep(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay->buttonNext()->isVisible());
    // retainSizeWhenHidden keeps a hidden button's space in the layout.
    EXPECT_TRUE(overlay->buttonNext()->sizePolicy().retainSizeWhenHidden());
    EXPECT_TRUE(overlay->buttonBack()->sizePolicy().retainSizeWhenHidden());
}

TEST_F(WizardOverlay, ButtonsAndPagesReachTheOverlaysSignals)
{
    QSignalSpy next(overlay, &ZRMXFirstStartWizardOverlayView::clickedNext);
    QSignalSpy back(overlay, &ZRMXFirstStartWizardOverlayView::clickedBack);
    QSignalSpy sound(overlay, &ZRMXFirstStartWizardOverlayView::clickedSoundSettings);

    // "GET STARTED" on the welcome page.
    QPushButton* getStarted = overlay->welcomePage()->findChild<QPushButton*>(QStringLiteral("buttonGetStarted"));
    ASSERT_NE(nullptr, getStarted);
    // GET STARTED is forwarded as clickedNext.
    QTest::mouseClick(getStarted, Qt::LeftButton);
    EXPECT_EQ(1, next.count());

    // NEXT is disabled at step 1 and works from step 2; BACK from step 3.
    overlay->setStep(1);
    // A disabled NEXT ignores the click, so the count stays at 1.
    QTest::mouseClick(overlay->buttonNext(), Qt::LeftButton);
    EXPECT_EQ(1, next.count());
    overlay->setStep(3);
    QTest::mouseClick(overlay->buttonNext(), Qt::LeftButton);
    EXPECT_EQ(2, next.count());
    QTest::mouseClick(overlay->buttonBack(), Qt::LeftButton);
    EXPECT_EQ(1, back.count());

    // The route-audio page's link and its done signal.
    overlay->setStep(5);
    // The link fires on the press; the release adds nothing.
    QTest::mousePress(overlay->routeAudioPage()->labelSoundSettings(), Qt::LeftButton);
    QTest::mouseRelease(overlay->routeAudioPage()->labelSoundSettings(), Qt::LeftButton);
    EXPECT_EQ(1, sound.count());
    // The page's clickedDone is emitted directly and reaches the overlay as clickedNext, raising
    // the count from 2 to 3.
    emit overlay->routeAudioPage()->clickedDone();
    EXPECT_EQ(3, next.count());
    EXPECT_EQ(1, back.count());
}

// The highlight points at NEXT at step 2 and at the sound-settings link at
// step 5; once the mouse has been on it, that step never shows it again.
TEST_F(WizardOverlay, HighlightsTheNextControlUntilTheUserHasSeenIt)
{
    EXPECT_TRUE(PaintedHighlight(false)) << "no highlight on the welcome page";

    overlay->setStep(1);
    overlay->setStep(2);
    ASSERT_TRUE(PaintedHighlight(true));
    QWidget* next = overlay->buttonNext();
    EXPECT_EQ(QSize(32, 32), Highlight()->size());
    // A 32 x 32 label 35 px left of NEXT, vertically centred: a button 34 px high gives a y offset
    // of 1.
    EXPECT_EQ(QPoint(-35, (next->height() - 32) / 2), HighlightOffsetFrom(next));
    EXPECT_EQ(QStringLiteral(":/images/wizard-highlight-rgb255255255-48.gif"), Highlight()->movie()->fileName());

    // The mouse onto the highlight dismisses it for step 2.
    RestTheMouse();
    QTest::mouseMove(Highlight(), QPoint(16, 16));
    // The highlight does not go away within the move itself, so the event loop runs until it does.
    ASSERT_TRUE(RunUntil([&] { return !HighlightShown(); }));
    EXPECT_TRUE(overlay->isHighlightDismissed(2));
    EXPECT_TRUE(PaintedHighlight(false));

    // Step 5 still shows its own, beside the link.
    overlay->setStep(5);
    ASSERT_TRUE(PaintedHighlight(true));
    QLabel* link = overlay->routeAudioPage()->labelSoundSettings();
    // 3 px past the link's right edge, vertically centred on it.
    EXPECT_EQ(QPoint(link->width() + 3, (link->height() - 32) / 2), HighlightOffsetFrom(link));

    // Back to step 2: NEXT stays without highlight.
    overlay->setStep(2);
    // Dismissal is remembered per step, so returning to step 2 does not bring it back.
    EXPECT_TRUE(PaintedHighlight(false));
    overlay->setStep(4);
    EXPECT_TRUE(PaintedHighlight(false)) << "no highlight on the all-channels page";

    // At step 5 the mouse onto the link itself dismisses that one.
    overlay->setStep(5);
    ASSERT_TRUE(PaintedHighlight(true));
    RestTheMouse();
    QTest::mouseMove(link, link->rect().center());
    ASSERT_TRUE(RunUntil([&] { return !HighlightShown(); }));
    EXPECT_TRUE(overlay->isHighlightDismissed(5));
    // Setting step 5 again does not clear its dismissal.
    overlay->setStep(5);
    EXPECT_TRUE(PaintedHighlight(false));
}

// The output strips' device icon: the icon file the device button shows.
QString OverlayDeviceIcon(OutputView* output)
{
    const ZRQTSVGIconDescription* icon = output->devicePopoverButton()->iconButton()->iconDescription();
    // A strip without an icon gives an empty name, which the tests read as the icon being hidden.
    return icon != nullptr ? icon->fileName() : QString();
}

// The select-output texts fade from step 2 on; the strip on the page shown
// hides its device icon up to step 1 and shows it from step 2 on.
TEST_F(WizardOverlay, StepsDimTheSelectOutputTextsAndShowTheDeviceIcon)
{
    ZRMXFirstStartSelectOutputPage* select = overlay->selectOutputPage();
    ASSERT_NE(nullptr, select);
    OutputView* selectOutput = select->localOutputView();
    EXPECT_TRUE(select->labelHeader()->isEnabled());

    overlay->setStep(1);
    EXPECT_TRUE(select->labelHeader()->isEnabled());
    EXPECT_TRUE(select->labelDescription()->isEnabled());
    EXPECT_TRUE(OverlayDeviceIcon(selectOutput).isEmpty());

    overlay->setStep(2);
    EXPECT_EQ(select, overlay->stackedWidget()->currentWidget());
    EXPECT_FALSE(select->labelHeader()->isEnabled());
    EXPECT_FALSE(select->labelDescription()->isEnabled());
    EXPECT_EQ(QStringLiteral("monitorOutputPopover_speakers.svg"), OverlayDeviceIcon(selectOutput));
    // The dimmed header is drawn faintly on the white page.
    QCoreApplication::processEvents();
    QLabel* label = select->labelHeader();
    // Grabs only the header's area, taken in overlay coordinates.
    const QImage header = overlay->grab(QRect(label->mapTo(overlay, QPoint(0, 0)), label->size())).toImage();
    int darkest = 255;
    for (int y = 0; y < header.height(); ++y)
        for (int x = 0; x < header.width(); ++x)
            darkest = std::min(darkest, qGray(header.pixel(x, y)));
    // Every pixel's grey value must stay above 150, so no dark text pixel is drawn; opaque 17, 17,
    // 17 text would give a grey near 17.
    EXPECT_GT(darkest, 150);

    overlay->setStep(3);
    EXPECT_FALSE(select->labelHeader()->isEnabled());
    EXPECT_EQ(QStringLiteral("monitorOutputPopover_speakers.svg"),
              OverlayDeviceIcon(overlay->addFirstChannelPage()->localOutputView()));
    overlay->setStep(4);
    EXPECT_EQ(QStringLiteral("monitorOutputPopover_speakers.svg"),
              OverlayDeviceIcon(overlay->allChannelsPage()->localOutputView()));

    // Back to the start: the texts come back, the icon goes.
    overlay->setStep(1);
    EXPECT_TRUE(select->labelHeader()->isEnabled());
    EXPECT_TRUE(OverlayDeviceIcon(selectOutput).isEmpty());
    overlay->setStep(0);
    EXPECT_TRUE(select->labelDescription()->isEnabled());
}

// Step 1 points at the output strip's device button, step 3 at the first
// free slot of the channel list, between its number and its right edge.
TEST_F(WizardOverlay, HighlightsTheDeviceButtonAndTheFirstFreeSlot)
{
    overlay->setStep(1);
    ASSERT_TRUE(PaintedHighlight(true));
    QWidget* device = overlay->selectOutputPage()->localOutputView()->devicePopoverButton();
    // Right-aligned inside the device button: a button of 100 x 40 gives an offset of (68, 4).
    EXPECT_EQ(QPoint(device->width() - 32, (device->height() - 32) / 2), HighlightOffsetFrom(device));
    EXPECT_EQ(QStringLiteral(":/images/wizard-highlight-rgb414141-48.gif"), Highlight()->movie()->fileName());
    // Inside the device button, at its right end.
    EXPECT_TRUE(QRect(device->mapTo(overlay, QPoint(0, 0)), device->size()).contains(Highlight()->geometry()));

    // Without placeholders in the list, step 3 has nothing to point at.
    overlay->setStep(3);
    EXPECT_TRUE(PaintedHighlight(false));

    ZRMXChannelListView* list = overlay->currentChannelListView();
    ASSERT_NE(nullptr, list);
    // Empties the list, then adds one channel, which leaves a free slot for the highlight.
    list->reset();
    list->addChannel(false);
    // Step 3 is set again after the list changed, and events are processed so the list is laid out
    // before the paint.
    overlay->setStep(3);
    QCoreApplication::processEvents();
    ASSERT_TRUE(PaintedHighlight(true));
    ZRMXInputPlaceholderView* slot = list->placeholderAt(0);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(2, slot->channelIndex());
    const int tw = slot->width();
    const int th = slot->height();
    // For a slot of 200 x 100 with a text width of 40 and a bottom margin of 20: x = (40 + 600 -
    // 64) / 4 = 144 and y = (100 - 20 - 32) / 2 = 24.
    EXPECT_EQ(QPoint((slot->addButtonTextWidth() + 3 * tw - 64) / 4, (th - slot->bottomMargin() - 32) / 2),
              HighlightOffsetFrom(slot));
    EXPECT_EQ(QStringLiteral(":/images/wizard-highlight-rgb292929-48.gif"), Highlight()->movie()->fileName());

    // The mouse onto the slot dismisses it; step 1 still has its own.
    RestTheMouse();
    QTest::mouseMove(slot, slot->rect().center());
    ASSERT_TRUE(RunUntil([&] { return !HighlightShown(); }));
    EXPECT_TRUE(overlay->isHighlightDismissed(3));
    overlay->setStep(1);
    // Dismissing step 3's highlight leaves step 1's in place.
    EXPECT_TRUE(PaintedHighlight(true));
    overlay->setStep(3);
    EXPECT_TRUE(PaintedHighlight(false));
}

TEST_F(WizardOverlay, DeletingEmitsBeingDeletedOnce)
{
    int deleted = 0;
    QObject::connect(overlay, &ZRMXFirstStartWizardOverlayView::beingDeleted, [&] { ++deleted; });
    // QPointer becomes null when its label is destroyed, so the final check shows the label goes
    // with the overlay.
    QPointer<QLabel> highlight = Highlight();
    overlay->setStep(2);
    PaintedHighlight(true);
    // Deleting the child directly also removes it from host's children, so the host does not
    // delete it a second time.
    delete overlay;
    EXPECT_EQ(1, deleted);
    EXPECT_TRUE(highlight.isNull());
}

// The dot row alone, on a white window.
class PageDots : public ::testing::Test
{
protected:
    PageDots()
    {
        window = std::make_unique<QWidget>();
        // A white background, so the colour checks below compare against white.
        window->setStyleSheet(QStringLiteral("background: white"));
        dots = new ZRMXWizardPageNumberView(window.get());
        window->resize(100, 40);
        window->move(40, 40);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    GuiApplicationFirst mApplication;
    std::unique_ptr<QWidget> window;
    ZRMXWizardPageNumberView* dots = nullptr;
};

TEST_F(PageDots, SizeFollowsTheCountAndTheCurrentDotIsBlueWithItsNumber)
{
    EXPECT_EQ(0, dots->pageCount());
    // Four pixels plus twenty per page: no pages give a width of 4, three give 4 + 3 * 20 = 64.
    EXPECT_EQ(QSize(4, 24), dots->sizeHint());
    dots->setPageCount(3);
    EXPECT_EQ(QSize(64, 24), dots->sizeHint());
    dots->setCurrentPage(1);
    dots->resize(dots->sizeHint());

    const QImage image = dots->grab().toImage();
    const auto near = [](QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
               std::abs(a.blue() - b.blue()) < 24;
    };
    const QColor blue(21, 81, 255);
    const QColor grey(0x66, 0x66, 0x66);
    // Cells at x = 4, 24, 44: grey dot, blue circle with "2", grey dot.
    EXPECT_TRUE(near(grey, image.pixelColor(12, 12)));
    EXPECT_TRUE(near(grey, image.pixelColor(52, 12)));
    EXPECT_FALSE(near(grey, image.pixelColor(6, 12))) << "the grey dots are 8 x 8";
    EXPECT_FALSE(near(grey, image.pixelColor(12, 6)));
    // Both points lie inside the second cell, from x 24 to 44, on the left and the right of the
    // circle.
    EXPECT_TRUE(near(blue, image.pixelColor(26, 12)));
    EXPECT_TRUE(near(blue, image.pixelColor(38, 12)));
    // The white number in the blue circle.
    int white = 0;
    // Counts near-white pixels in the middle of the circle; more than four means some number is
    // drawn, without checking which one.
    for (int x = 28; x <= 36; ++x)
        for (int y = 5; y <= 18; ++y)
            white += near(Qt::white, image.pixelColor(x, y)) ? 1 : 0;
    EXPECT_GT(white, 4);
}

TEST_F(PageDots, TheStoredValueDoesNotRepaint)
{
    dots->setPageCount(3);
    dots->resize(dots->sizeHint());
    // Waits until the row is visible, then processes events so that paints already pending are out
    // of the way before counting starts.
    ASSERT_TRUE(RunUntil([&] { return dots->isVisible(); }));
    QCoreApplication::processEvents();

    int paints = 0;
    // Counts paint events and returns false, so each event still reaches the dots.
    struct Counter : QObject
    {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    dots->installEventFilter(&counter);

    // Sets the values already stored, which must not cause a paint.
    dots->setPageCount(3);
    dots->setCurrentPage(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, paints);

    dots->setCurrentPage(2);
    // RunUntil keeps the event loop running until at least one paint arrives.
    ASSERT_TRUE(RunUntil([&] { return paints > 0; }));
    EXPECT_EQ(2, dots->currentPage());
    // Removed before counter, a local object, goes out of scope.
    dots->removeEventFilter(&counter);
}

} // namespace
