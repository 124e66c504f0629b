/*
 * Checks the five first-start wizard pages on their own, each shown as a top-level window. The
 * tests cover the fixed texts, fonts, colours and alignments of the labels, where the child
 * widgets sit relative to each other, which picture each page loads at the screen's pixel ratio,
 * and which signals the buttons and the sound-settings link emit. Every test creates a
 * GuiApplicationFirst before any widget. ShownPage loads the view resources before it constructs a
 * page. The three strip pages share ExpectMonitorMixStrip to check their embedded output view.
 */
#include "ZRMXFirstStartAddFirstChannelPage.h"
#include "ZRMXFirstStartAllChannelsPage.h"
#include "ZRMXFirstStartRouteAudioPage.h"
#include "ZRMXFirstStartSelectOutputPage.h"
#include "ZRMXFirstStartWelcomePage.h"

#include "OutputView.h"
#include "ZRMXChannelListView.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"

#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// A page shown as a window of its own.
template <class Page>
std::unique_ptr<Page> ShownPage()
{
    // Runs before make_unique so the resources are there when the page's constructor runs; every
    // shown page calls it again, so loading them more than once has to be tolerated.
    ZRMXLoadViewResources();
    auto page = std::make_unique<Page>();
    // A fixed position puts the window in the same place on each run.
    page->move(20, 20);
    page->show();
    // Waits until the window is on screen, so the sizes, polish and mouse events that follow act
    // on a laid-out window; a timeout only fails this expectation, and the page is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
}

QColor TextColor(QLabel* label)
{
    // Polishing applies the style sheet to the label's palette first; without it, a freshly shown
    // label could report its palette from before the style sheet was applied. The colour read is
    // from the palette's current colour group.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

TEST(FirstStartWelcomePage, TextsAndGetStarted)
{
    // Made before any widget; `page` is declared after it, so the page is destroyed first.
    GuiApplicationFirst application;
    auto page = ShownPage<ZRMXFirstStartWelcomePage>();
    EXPECT_EQ(QStringLiteral("Form"), page->windowTitle());
    EXPECT_EQ(QStringLiteral("WELCOME\nTO MIXORA"), page->labelHeader()->text());
    EXPECT_EQ(QStringLiteral("Mixora gives you ultimate control of your livestream, YouTube or podcast audio. Click "
                             "through this tutorial to get your audio mix set up in seconds!"),
              page->labelMessage()->text());
    EXPECT_EQ(QColor(17, 17, 17), TextColor(page->labelHeader()));

    // Found by object name; ASSERT ends the test if the button is absent, so it is never
    // dereferenced as null.
    auto* button = page->findChild<QPushButton*>(QStringLiteral("buttonGetStarted"));
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(QStringLiteral("GET STARTED"), button->text());
    EXPECT_EQ(QSize(140, 34), button->size());
    EXPECT_TRUE(button->font().bold());
    // Below the message, at its left edge.
    EXPECT_EQ(page->labelMessage()->mapTo(page.get(), QPoint(0, 0)).x(), button->mapTo(page.get(), QPoint(0, 0)).x());

    // The spy is connected before the click, so it counts only this one click.
    QSignalSpy started(page.get(), &ZRMXFirstStartWelcomePage::clickedGetStarted);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(1, started.count());
}

// Runs again at pixel ratio 2.
TEST(FirstStartPagesPixelRatio, PicturesOfTheRatio)
{
    GuiApplicationFirst application;
    // Each case gives the label's size at ratio 1; the pixmap is expected at that size times the
    // ratio.
    const struct
    {
        const char* name;
        // A factory rather than a page, so each case builds its page only when the loop reaches
        // it; unique_ptr<Page> converts to unique_ptr<QWidget>.
        std::function<std::unique_ptr<QWidget>()> make;
        QSize size;
    } cases[] = {
        {"welcome", [] { return std::unique_ptr<QWidget>(ShownPage<ZRMXFirstStartWelcomePage>()); }, QSize(457, 352)},
        {"route audio", [] { return std::unique_ptr<QWidget>(ShownPage<ZRMXFirstStartRouteAudioPage>()); },
         QSize(363, 242)},
    };
    for (const auto& c : cases)
    {
        // Destroyed at the end of each pass, before the next case shows its page, so only one page
        // window is alive at a time.
        const std::unique_ptr<QWidget> page = c.make();
        auto* label = page->findChild<QLabel*>(QStringLiteral("labelImage"));
        ASSERT_NE(nullptr, label) << c.name;
        EXPECT_EQ(c.size, label->size()) << c.name;
        // ReturnByValue gives a copy of the label's pixmap.
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        // Any screen ratio above 1, fractional ones included, expects the 2x picture: the welcome
        // picture of 457 x 352 is then 914 x 704 with devicePixelRatio 2.
        const qreal ratio = page->devicePixelRatioF() > 1.0 ? 2.0 : 1.0;
        EXPECT_EQ(c.size * ratio, pixmap.size()) << c.name;
        EXPECT_EQ(ratio, pixmap.devicePixelRatio()) << c.name;
    }
}

class FirstStartRouteAudioPage : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so mApplication exists before ShownPage runs,
    // and link is read only after page has been set.
    FirstStartRouteAudioPage() : page(ShownPage<ZRMXFirstStartRouteAudioPage>()), link(page->labelSoundSettings())
    {
        // Two moves: one to where the mouse already is would be dropped.
        QTest::mouseMove(page.get(), QPoint(3, 3));
        QTest::mouseMove(page.get(), QPoint(4, 4));
    }

    // Declared first so it is built before the page and destroyed after it.
    GuiApplicationFirst mApplication;
    std::unique_ptr<ZRMXFirstStartRouteAudioPage> page;
    // A child of the page; it stays valid only as long as page does.
    QLabel* link = nullptr;
};

TEST_F(FirstStartRouteAudioPage, Texts)
{
    EXPECT_EQ(QStringLiteral("ROUTE APP AUDIO"), page->labelHeader()->text());
    EXPECT_EQ(QStringLiteral("You can route any application audio to Mixora in Windows sound settings. Simply click "
                             "the Output dropdown menu alongside an application, and select a Mixora channel."),
              page->labelMessage()->text());
    EXPECT_EQ(QStringLiteral("OPEN WINDOWS SOUND SETTINGS"), link->text());
    EXPECT_FALSE(link->wordWrap());
    EXPECT_TRUE(link->font().bold());
    EXPECT_EQ(11, link->font().pointSize());
    EXPECT_EQ(QColor(17, 17, 17), TextColor(link));
}

TEST_F(FirstStartRouteAudioPage, TheLinkFiresOnThePressAndFollowsTheMouse)
{
    QSignalSpy clicked(page.get(), &ZRMXFirstStartRouteAudioPage::clickedSoundSettings);
    QSignalSpy done(page.get(), &ZRMXFirstStartRouteAudioPage::clickedDone);
    const QPoint middle = link->rect().center();

    // Hovering turns the link to 102, 102, 102 and shows the pointing-hand cursor.
    QTest::mouseMove(link, middle);
    EXPECT_EQ(QColor(102, 102, 102), TextColor(link));
    EXPECT_EQ(Qt::PointingHandCursor, link->cursor().shape());

    // The link fires on the press: the count is already 1 here and stays 1 after the release, and
    // while pressed the text returns to 17, 17, 17.
    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(1, clicked.count());
    EXPECT_EQ(QColor(17, 17, 17), TextColor(link));
    QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(1, clicked.count());
    // After the release the mouse is still over the link, so the hover colour comes back.
    EXPECT_EQ(QColor(102, 102, 102), TextColor(link));

    // Leaving the link restores the normal colour and the arrow cursor.
    QTest::mouseMove(page.get(), QPoint(3, 3));
    EXPECT_EQ(QColor(17, 17, 17), TextColor(link));
    EXPECT_EQ(Qt::ArrowCursor, link->cursor().shape());

    // A double-click: the first press, then the double-click event.
    QTest::mouseMove(link, middle);
    // The press and the double-click event each count once, which raises the count from 1 to 3;
    // clickedDone is never emitted by the link.
    QTest::mouseDClick(link, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(3, clicked.count());
    EXPECT_EQ(0, done.count());

    // Other widgets' events pass untouched.
    QTest::mouseClick(page->labelMessage(), Qt::LeftButton);
    EXPECT_EQ(3, clicked.count());
}

// The strip pages' embedded views keep the main window's style and show the
// monitor mix.
void ExpectMonitorMixStrip(OutputView* output)
{
    // ASSERT here only returns from this helper, which is why the helper returns void.
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(QStringLiteral("localOutputView"), output->objectName());
    EXPECT_EQ(1, output->outputMixerType());
    EXPECT_EQ(QStringLiteral("MONITOR MIX"), output->outputLabel()->text());
    // Compared as a whole string, so any extra rule set on the view fails the check.
    EXPECT_EQ(ZRMXStyle::mainWindowStyleSheet(), output->styleSheet());
}

TEST(FirstStartStripPages, SelectOutputTextsAndStrip)
{
    GuiApplicationFirst application;
    // The form's size; shown, the page grows to the output strip's minimum
    // width.
    EXPECT_EQ(QSize(557, 300), ZRMXFirstStartSelectOutputPage().size());
    auto page = ShownPage<ZRMXFirstStartSelectOutputPage>();
    EXPECT_EQ(QStringLiteral("ZRMXFirstStartSelectOutputPage"), page->objectName());
    EXPECT_EQ(QStringLiteral("Form"), page->windowTitle());
    EXPECT_EQ(QStringLiteral("SELECT YOUR\nMONITOR OUTPUT"), page->labelHeader()->text());
    EXPECT_EQ(QStringLiteral("To get started, please select an output device for your monitor mix. You can change "
                             "this setting at any time."),
              page->labelDescription()->text());
    EXPECT_EQ(Qt::AlignHCenter | Qt::AlignBottom, page->labelHeader()->alignment());
    EXPECT_EQ(Qt::AlignHCenter | Qt::AlignTop, page->labelDescription()->alignment());
    EXPECT_TRUE(page->labelHeader()->wordWrap());
    EXPECT_TRUE(page->labelDescription()->wordWrap());
    ExpectMonitorMixStrip(page->localOutputView());
    // The strip below the texts, 16 px in from both sides.
    OutputView* output = page->localOutputView();
    EXPECT_EQ(16, output->x());
    // right() is the last pixel column, so right() + 1 is the right edge; a page 600 wide expects
    // the strip to end at right() 583.
    EXPECT_EQ(page->width() - 16, output->geometry().right() + 1);
    // The strip begins below the description's last row, so the two never overlap.
    EXPECT_LT(page->labelDescription()->geometry().bottom(), output->y());
}

// Disabled, the header is drawn in rgba(17, 17, 17, 20%) and the
// description in rgba(0, 0, 0, 20%); enabled in the page's own colours.
TEST(FirstStartStripPages, DisabledTextsFade)
{
    GuiApplicationFirst application;
    auto page = ShownPage<ZRMXFirstStartSelectOutputPage>();
    // Uses the same style sheet the wizard overlay is given, so the colours below match the page
    // as the wizard shows it.
    page->setStyleSheet(ZRMXStyle::overlayStyleSheet());
    QLabel* header = page->labelHeader();
    QLabel* description = page->labelDescription();
    EXPECT_EQ(QColor(17, 17, 17), TextColor(header));

    // One call switches both the header and the description.
    page->setTextEnabled(false);
    EXPECT_FALSE(header->isEnabled());
    EXPECT_FALSE(description->isEnabled());
    // Polished first, as in TextColor, but the disabled group is read explicitly because TextColor
    // reads only the current group.
    header->ensurePolished();
    description->ensurePolished();
    const QColor faintHeader = header->palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor faintDescription = description->palette().color(QPalette::Disabled, QPalette::WindowText);
    // A 20% alpha is 51 of 255.
    EXPECT_EQ(QColor(17, 17, 17, 51), faintHeader);
    EXPECT_EQ(QColor(0, 0, 0, 51), faintDescription);

    page->setTextEnabled(true);
    EXPECT_TRUE(header->isEnabled());
    EXPECT_TRUE(description->isEnabled());
    // Re-enabling brings the opaque colour back.
    EXPECT_EQ(QColor(17, 17, 17), TextColor(header));
}

TEST(FirstStartStripPages, AddFirstChannelTextsListAndStrip)
{
    GuiApplicationFirst application;
    // The form's size; shown, the page grows to the output strip's minimum
    // width.
    EXPECT_EQ(QSize(659, 300), ZRMXFirstStartAddFirstChannelPage().size());
    auto page = ShownPage<ZRMXFirstStartAddFirstChannelPage>();
    EXPECT_EQ(QStringLiteral("ZRMXFirstStartAddFirstChannelPage"), page->objectName());
    EXPECT_EQ(QStringLiteral("Form"), page->windowTitle());
    EXPECT_EQ(QStringLiteral("ADD YOUR CHANNELS"), page->labelHeader()->text());
    EXPECT_EQ(QStringLiteral("Mixora allows you to control multiple audio input channels. Please select the audio "
                             "input channels you wish to add to Mixora. You can add or remove channels at any "
                             "time."),
              page->labelDescription()->text());
    EXPECT_EQ(Qt::AlignLeft | Qt::AlignBottom, page->labelHeader()->alignment());
    EXPECT_EQ(Qt::AlignLeft | Qt::AlignTop, page->labelDescription()->alignment());
    // The header's own style sheet carries a disabled-state rule.
    EXPECT_TRUE(page->labelHeader()->styleSheet().contains(QStringLiteral("QLabel:disabled")));

    ZRMXChannelListView* list = page->channelListView();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(QStringLiteral("channelListView"), list->objectName());
    EXPECT_EQ(315, list->width());
    // With a Fixed horizontal policy the layout does not stretch the list past 315 px when the
    // page grows.
    EXPECT_EQ(QSizePolicy::Fixed, list->sizePolicy().horizontalPolicy());
    EXPECT_EQ(ZRMXStyle::mainWindowStyleSheet(), list->styleSheet());
    // The texts 66 px right of the list.
    EXPECT_EQ(list->geometry().right() + 1 + 66, page->labelHeader()->x());
    ExpectMonitorMixStrip(page->localOutputView());
    EXPECT_LT(list->geometry().bottom(), page->localOutputView()->y());
}

TEST(FirstStartStripPages, AllChannelsListAndStrip)
{
    GuiApplicationFirst application;
    // The form's size; shown, the page grows to the output strip's minimum
    // width.
    EXPECT_EQ(QSize(400, 300), ZRMXFirstStartAllChannelsPage().size());
    auto page = ShownPage<ZRMXFirstStartAllChannelsPage>();
    EXPECT_EQ(QStringLiteral("ZRMXFirstStartAllChannelsPage"), page->objectName());
    EXPECT_EQ(QStringLiteral("Form"), page->windowTitle());
    // FindDirectChildrenOnly skips labels inside the list and the strip, so only labels placed on
    // the page itself count.
    EXPECT_TRUE(page->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) << "no texts";
    ZRMXChannelListView* list = page->channelListView();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, list->x());
    EXPECT_EQ(page->width(), list->width()) << "the list spans the page";
    EXPECT_EQ(ZRMXStyle::mainWindowStyleSheet(), list->styleSheet());
    ExpectMonitorMixStrip(page->localOutputView());
    // 45 px between the list and the strip, 74 px below the strip.
    EXPECT_EQ(list->geometry().bottom() + 1 + 45, page->localOutputView()->y());
    // The strip's bottom edge sits 74 px above the page's bottom edge.
    EXPECT_EQ(page->height() - 74, page->localOutputView()->geometry().bottom() + 1);
}

} // namespace
