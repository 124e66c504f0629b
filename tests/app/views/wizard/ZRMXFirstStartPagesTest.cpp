#include "ZRMXFirstStartRouteAudioPage.h"
#include "ZRMXFirstStartWelcomePage.h"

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
    ZRMXLoadViewResources();
    auto page = std::make_unique<Page>();
    page->move(20, 20);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
}

QColor TextColor(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

TEST(FirstStartWelcomePage, TextsAndGetStarted)
{
    GuiApplicationFirst application;
    auto page = ShownPage<ZRMXFirstStartWelcomePage>();
    EXPECT_EQ(QStringLiteral("Form"), page->windowTitle());
    EXPECT_EQ(QStringLiteral("WELCOME\nTO MIXORA"), page->labelHeader()->text());
    EXPECT_EQ(QStringLiteral("Mixora gives you ultimate control of your livestream, YouTube or podcast audio. Click "
                             "through this tutorial to get your audio mix set up in seconds!"),
              page->labelMessage()->text());
    EXPECT_EQ(QColor(17, 17, 17), TextColor(page->labelHeader()));

    auto* button = page->findChild<QPushButton*>(QStringLiteral("buttonGetStarted"));
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(QStringLiteral("GET STARTED"), button->text());
    EXPECT_EQ(QSize(140, 34), button->size());
    EXPECT_TRUE(button->font().bold());
    // Below the message, at its left edge.
    EXPECT_EQ(page->labelMessage()->mapTo(page.get(), QPoint(0, 0)).x(), button->mapTo(page.get(), QPoint(0, 0)).x());

    QSignalSpy started(page.get(), &ZRMXFirstStartWelcomePage::clickedGetStarted);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(1, started.count());
}

// Runs again at pixel ratio 2.
TEST(FirstStartPagesPixelRatio, PicturesOfTheRatio)
{
    GuiApplicationFirst application;
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        QSize size;
    } cases[] = {
        {"welcome", [] { return std::unique_ptr<QWidget>(ShownPage<ZRMXFirstStartWelcomePage>()); }, QSize(457, 352)},
        {"route audio", [] { return std::unique_ptr<QWidget>(ShownPage<ZRMXFirstStartRouteAudioPage>()); },
         QSize(363, 242)},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<QWidget> page = c.make();
        auto* label = page->findChild<QLabel*>(QStringLiteral("labelImage"));
        ASSERT_NE(nullptr, label) << c.name;
        EXPECT_EQ(c.size, label->size()) << c.name;
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        const qreal ratio = page->devicePixelRatioF() > 1.0 ? 2.0 : 1.0;
        EXPECT_EQ(c.size * ratio, pixmap.size()) << c.name;
        EXPECT_EQ(ratio, pixmap.devicePixelRatio()) << c.name;
    }
}

class FirstStartRouteAudioPage : public ::testing::Test
{
protected:
    FirstStartRouteAudioPage() : page(ShownPage<ZRMXFirstStartRouteAudioPage>()), link(page->labelSoundSettings())
    {
        // Two moves: one to where the mouse already is would be dropped.
        QTest::mouseMove(page.get(), QPoint(3, 3));
        QTest::mouseMove(page.get(), QPoint(4, 4));
    }

    GuiApplicationFirst mApplication;
    std::unique_ptr<ZRMXFirstStartRouteAudioPage> page;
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

    QTest::mouseMove(link, middle);
    EXPECT_EQ(QColor(102, 102, 102), TextColor(link));
    EXPECT_EQ(Qt::PointingHandCursor, link->cursor().shape());

    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(1, clicked.count());
    EXPECT_EQ(QColor(17, 17, 17), TextColor(link));
    QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(1, clicked.count());
    EXPECT_EQ(QColor(102, 102, 102), TextColor(link));

    QTest::mouseMove(page.get(), QPoint(3, 3));
    EXPECT_EQ(QColor(17, 17, 17), TextColor(link));
    EXPECT_EQ(Qt::ArrowCursor, link->cursor().shape());

    // A double-click: the first press, then the double-click event.
    QTest::mouseMove(link, middle);
    QTest::mouseDClick(link, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(3, clicked.count());
    EXPECT_EQ(0, done.count());

    // Other widgets' events pass untouched.
    QTest::mouseClick(page->labelMessage(), Qt::LeftButton);
    EXPECT_EQ(3, clicked.count());
}

} // namespace
