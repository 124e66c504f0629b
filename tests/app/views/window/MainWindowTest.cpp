// mixora: one-process-per-test (each case builds a main window, whose actions the process's tray menu keeps)
// The main window on its own: its form (names, classes, sizes, texts), the
// fixed size, the header buttons and their signals, the sound-settings
// button's absence on older Windows builds, enabling and disabling the
// strips, the listen switches wired to each other, closing that only hides
// and keeps the position, the quit question and the quit at the end of the
// session.

#include "MainWindow.h"

#include "OutputView.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListView.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXManager.h"
#include "ZRMXMonitorSwitchCheckbox.h"
#include "ZRMXStyle.h"
#include "ZRMXSystemMessageWindow.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"

#include "SimDesktop.h"

#include "support/EventWait.h"
#include "support/GuiApplication.h"
#include "support/ModalHelper.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace main_window_test
{

using mixora::apptest::ModalHelper;
using mixora::apptest::RunUntil;

// A fresh window each test, made on a Windows build that has the system's
// app-volume page unless the test says otherwise; nothing saved of an
// earlier window.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::apptest::GuiApplication();
        ZRMXAppHelpers::setMainWindowGeometry(QByteArray());
        ZRMXAppHelpers::setMainWindowState(QByteArray());
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = false;
    }
    void TearDown() override
    {
        if (window != nullptr)
            window->hide();
        // A quit posted by a test ends no later test's event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        mixora::sim::SetWindowsBuildNumber(19045);
    }
    // Like the program's, the windows are never destroyed: the tray's menus
    // live on the first one.
    MainWindow* Make(unsigned long build = 19045)
    {
        if (window != nullptr)
            window->hide();
        mixora::sim::SetWindowsBuildNumber(build);
        window = new MainWindow;
        return window;
    }
    template <typename T>
    T* Child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    QLayout* Layout(const char* name) const { return window->findChild<QLayout*>(QLatin1String(name)); }

    MainWindow* window = nullptr;
};

TEST_F(MainWindowTest, TheFormHoldsItsPartsByNameAndTheWindowIsFixedAt930By515)
{
    Make();
    EXPECT_EQ(MainWindow::instance(), window);
    EXPECT_EQ(QStringLiteral("Mixora"), window->windowTitle());
    EXPECT_EQ(QSize(930, 515), window->size());
    EXPECT_EQ(QSize(930, 515), window->minimumSize());
    EXPECT_EQ(QSize(930, 515), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(ZRMXStyle::mainWindowStyleSheet(), window->styleSheet());

    ASSERT_NE(nullptr, Child<QWidget>("centralWidget"));
    EXPECT_EQ(Child<QWidget>("centralWidget"), window->centralWidget());
    EXPECT_EQ(window->channelList(), Child<ZRMXChannelListView>("channelList"));
    EXPECT_EQ(window->localMixOutputView(), Child<OutputView>("outputViewLocalMix"));
    EXPECT_EQ(window->streamMixOutputView(), Child<OutputView>("outputViewStreamMix"));
    EXPECT_EQ(window->preferencesButton(), Child<ZRQTSVGIconButton>("buttonOpenPreferences"));
    EXPECT_EQ(window->soundSettingsButton(), Child<ZRQTSVGIconButton>("buttonWinOpenSoundSettings"));
    ASSERT_NE(nullptr, window->channelList());
    ASSERT_NE(nullptr, window->soundSettingsButton());

    // Headers: texts, bold 11 pt, grey at the default size.
    const QString headerStyle = QStringLiteral("QLabel { color: #666666; font-size: 12px bold }");
    for (const auto& [name, text] : {std::pair{"inputsLabel", "INPUTS"}, std::pair{"outputsLabel", "OUTPUTS"}})
    {
        auto* label = Child<QLabel>(name);
        ASSERT_NE(nullptr, label) << name;
        EXPECT_EQ(QLatin1String(text), label->text());
        EXPECT_EQ(11, label->font().pointSize());
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(headerStyle, label->styleSheet());
    }

    // Header buttons: 16 x 16 icons with their tooltips.
    EXPECT_EQ(QStringLiteral("Open preferences"), window->preferencesButton()->toolTip());
    EXPECT_EQ(QStringLiteral("Select app audio output in Windows sound settings."),
              window->soundSettingsButton()->toolTip());
    for (ZRQTSVGIconButton* button : {window->preferencesButton(), window->soundSettingsButton()})
    {
        EXPECT_EQ(QSize(16, 16), button->minimumSize());
        EXPECT_EQ(QSize(16, 16), button->maximumSize());
        EXPECT_EQ(QSize(16, 16), button->iconSize());
    }
    EXPECT_EQ(QStringLiteral("preferences.svg"), window->preferencesButton()->iconDescription()->fileName());
    EXPECT_EQ(QStringLiteral("winSoundSettings.svg"), window->soundSettingsButton()->iconDescription()->fileName());

    // Layouts: spacing and margins.
    struct LayoutCase
    {
        const char* name;
        int spacing;
        QMargins margins;
    };
    const LayoutCase layouts[] = {
        {"verticalLayout_2", 0, QMargins(0, 0, 0, 0)},
        {"horizontalLayoutTop", 12, QMargins(24, 12, 28, 12)},
        {"outputsLabelLayout", 0, QMargins(24, 12, 28, 9)},
        {"verticalLayoutOutputs", 8, QMargins(16, 8, 16, 16)},
    };
    for (const LayoutCase& expected : layouts)
    {
        QLayout* layout = Layout(expected.name);
        ASSERT_NE(nullptr, layout) << expected.name;
        EXPECT_EQ(expected.spacing, layout->spacing()) << expected.name;
        EXPECT_EQ(expected.margins, layout->contentsMargins()) << expected.name;
    }
    EXPECT_EQ(1, Layout("horizontalLayoutInputs")->contentsMargins().top());
    auto* column = qobject_cast<QVBoxLayout*>(Layout("verticalLayout"));
    ASSERT_NE(nullptr, column);
    ASSERT_EQ(5, column->count());
    EXPECT_EQ(Layout("horizontalLayoutTop"), column->itemAt(1)->layout());
    EXPECT_EQ(Layout("horizontalLayoutInputs"), column->itemAt(2)->layout());
    EXPECT_EQ(1, column->stretch(2)) << "the row of strips takes the height left";
    EXPECT_EQ(Layout("verticalLayoutOutputs"), column->itemAt(4)->layout());

    // The output strips: monitor mix above stream mix, 48 px high.
    EXPECT_EQ(1, window->localMixOutputView()->outputMixerType());
    EXPECT_EQ(2, window->streamMixOutputView()->outputMixerType());
    for (OutputView* strip : {window->localMixOutputView(), window->streamMixOutputView()})
    {
        EXPECT_EQ(QSize(118, 48), strip->minimumSize());
        EXPECT_EQ(QSize(16777215, 48), strip->maximumSize());
        EXPECT_EQ(QSizePolicy::Expanding, strip->sizePolicy().horizontalPolicy());
        EXPECT_EQ(QSizePolicy::Fixed, strip->sizePolicy().verticalPolicy());
    }

    // The menu bar never shows; the tray's "View" menu lives in it.
    QMenuBar* bar = window->menuBar();
    EXPECT_EQ(0, bar->maximumHeight());
    bool viewMenu = false;
    for (QAction* action : bar->actions())
        viewMenu = viewMenu || action->text() == QStringLiteral("View");
    EXPECT_TRUE(viewMenu);

    // Shown: the row of strips fills the width and the strips sit under it.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(QSize(930, 515), window->size());
    EXPECT_EQ(930, window->channelList()->width());
    EXPECT_EQ(48, window->localMixOutputView()->height());
    EXPECT_EQ(930 - 32, window->localMixOutputView()->width());
    EXPECT_LT(window->localMixOutputView()->y(), window->streamMixOutputView()->y());
    EXPECT_EQ(515 - 16 - 48, window->streamMixOutputView()->geometry().top());
}

TEST_F(MainWindowTest, TheWindowCannotBeResizedWhateverTheFormSays)
{
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const QSize& asked : {QSize(1200, 800), QSize(400, 300), QSize(930, 600)})
    {
        window->resize(asked);
        QCoreApplication::processEvents();
        EXPECT_EQ(QSize(930, 515), window->size()) << asked.width() << "x" << asked.height();
    }
    // The form's own size does not hold either.
    EXPECT_NE(790, window->width());
}

TEST_F(MainWindowTest, HeaderButtonsAnnounceTheirClicksAndOlderWindowsHasNoSoundSettingsButton)
{
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy preferences(window, &MainWindow::openPreferencesClicked);
    QSignalSpy sound(window, &MainWindow::openSoundSettingsClicked);
    QTest::mouseClick(window->preferencesButton(), Qt::LeftButton);
    EXPECT_EQ(1, preferences.count());
    EXPECT_EQ(0, sound.count());
    QTest::mouseClick(window->soundSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(1, sound.count());
    EXPECT_EQ(1, preferences.count());

    // Build 18362 has the page; 18363 and later too; 18361 not.
    for (const auto& [build, present] : {std::pair{18362ul, true}, std::pair{18361ul, false}, std::pair{0ul, false}})
    {
        Make(build);
        EXPECT_EQ(present, window->soundSettingsButton() != nullptr) << build;
        EXPECT_EQ(present, Child<ZRQTSVGIconButton>("buttonWinOpenSoundSettings") != nullptr) << build;
    }
    // Without it the header holds the label, the spacer and the preferences.
    QLayout* top = Layout("horizontalLayoutTop");
    ASSERT_EQ(3, top->count());
    EXPECT_EQ(Child<QLabel>("inputsLabel"), top->itemAt(0)->widget());
    EXPECT_EQ(window->preferencesButton(), top->itemAt(2)->widget());
}

TEST_F(MainWindowTest, EnableControlsReachesBothOutputStripsAndTheRowOfStrips)
{
    Make();
    window->channelList()->reset();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(ZRMXChannelListView::SlotCount, window->channelList()->placeholders().size());
    for (bool enable : {false, true, false})
    {
        window->enableControls(enable);
        for (OutputView* strip : {window->localMixOutputView(), window->streamMixOutputView()})
        {
            EXPECT_EQ(enable, strip->volumeSlider()->isEnabled()) << enable;
            EXPECT_EQ(enable, strip->muteCheckBox()->isEnabled()) << enable;
            EXPECT_EQ(enable, strip->monitorTypeSwitch()->isEnabled()) << enable;
        }
        EXPECT_EQ(enable, window->channelList()->horizontalScrollBar()->isEnabled()) << enable;
        for (ZRMXInputPlaceholderView* placeholder : window->channelList()->placeholders())
            EXPECT_EQ(enable, placeholder->isEnabled()) << enable;
    }
}

TEST_F(MainWindowTest, MakingOneMixTheListenedOneTurnsTheOtherStripsSwitchOff)
{
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ZRMXMonitorSwitchCheckbox* local = window->localMixOutputView()->monitorTypeSwitch();
    ZRMXMonitorSwitchCheckbox* stream = window->streamMixOutputView()->monitorTypeSwitch();

    window->setListenedOutputType(MonitorOutputTypeLocalMix);
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::On, local->switchState());
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::Off, stream->switchState());

    // The user clicks the stream strip's switch: only that one stays on.
    QSignalSpy listened(window->streamMixOutputView(), &OutputView::outputTypeListenedToChanged);
    QTest::mouseClick(stream, Qt::LeftButton);
    ASSERT_EQ(1, listened.count());
    EXPECT_EQ(MonitorOutputTypeStreamMix, listened.first().first().value<MonitorOutputType>());
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::On, stream->switchState());
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::Off, local->switchState());

    // And back from the monitor strip.
    QTest::mouseClick(local, Qt::LeftButton);
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::On, local->switchState());
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::Off, stream->switchState());

    // Set by the program: no user change comes back.
    QSignalSpy localListened(window->localMixOutputView(), &OutputView::outputTypeListenedToChanged);
    window->setListenedOutputType(MonitorOutputTypeStreamMix);
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::On, stream->switchState());
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::Off, local->switchState());
    EXPECT_EQ(0, localListened.count());
}

TEST_F(MainWindowTest, ClosingOnlyHidesAndTheNextShowPutsTheWindowBackWhereItWas)
{
    Make();
    // A fresh installation: centred on the screen.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The test screen is narrower than the window: no screen holds its
    // corner, and the primary one is taken.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(nullptr, screen);
    // Within the frame's few pixels, which the offscreen screen adds late.
    const QPoint offCentre = window->frameGeometry().center() - screen->geometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 6) << offCentre.x() << "," << offCentre.y();

    window->move(40, 60);
    ASSERT_TRUE(RunUntil([&] { return window->pos() == QPoint(40, 60); }));
    QSignalSpy closed(window, &MainWindow::mainWindowClosed);
    QSignalSpy quit(window, &MainWindow::applicationShouldQuit);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(1, closed.count());
    EXPECT_EQ(0, quit.count());
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(ZRMXAppHelpers::mainWindowGeometry().isEmpty()) << "the geometry is saved before the signal";
    EXPECT_FALSE(ZRMXAppHelpers::mainWindowState().isEmpty());

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(QPoint(40, 60), window->pos());

    // The next run restores where this one was left.
    const QByteArray saved = ZRMXAppHelpers::mainWindowGeometry();
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(QPoint(40, 60), window->pos());
    EXPECT_EQ(QSize(930, 515), window->size());
    EXPECT_EQ(saved, ZRMXAppHelpers::mainWindowGeometry());
}

// The first show of a fresh installation on the X screen of the
// screenshots (1280 x 800, no window manager, no frame): the window's
// centre is the screen's.
TEST_F(MainWindowTest, TheFirstShowCentresTheWindowOnTheXvfbScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(nullptr, screen);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || screen->geometry() != QRect(0, 0, 1280, 800))
        GTEST_SKIP() << "needs the 1280 x 800 X screen of xvfb-run (registered as <tests>.XvfbScreen)";
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(RunUntil([&] { return window->frameGeometry().topLeft() == QPoint(175, 142); }))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_EQ(QSize(930, 515), window->size());
}

TEST_F(MainWindowTest, QuittingAsksFirstAndCancelKeepsEverythingRunning)
{
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy quit(window, &MainWindow::applicationShouldQuit);
    QString text, informative;
    ModalHelper cancel(
        [&](QWidget* box)
        {
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text().startsWith(QStringLiteral("Are you")))
                    text = label->text();
                else if (label->text().startsWith(QStringLiteral("You need")))
                    informative = label->text();
            ASSERT_NE(nullptr, ModalHelper::findButton(box, QStringLiteral("Quit")));
            ModalHelper::clickButton(box, QStringLiteral("Cancel"));
        });
    window->onQuitEvent();
    ASSERT_TRUE(cancel.handled());
    EXPECT_EQ(QStringLiteral("Are you sure you want to quit Mixora?"), text);
    EXPECT_EQ(QStringLiteral("You need to keep Mixora running to stay in the mix."), informative);
    EXPECT_EQ(0, quit.count());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(ZRMXCoreCodeHelper::instance()->quitAlertSuppressed);
}

TEST_F(MainWindowTest, QuitWithDontAskAgainTickedQuitsCleanlyAndRemembersTheChoice)
{
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy quit(window, &MainWindow::applicationShouldQuit);
    QSignalSpy closed(window, &MainWindow::mainWindowClosed);
    ModalHelper confirm(
        [](QWidget* box)
        {
            auto* check = box->findChild<QCheckBox*>();
            ASSERT_NE(nullptr, check);
            EXPECT_EQ(QStringLiteral("Don't ask me again"), check->text());
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
            EXPECT_TRUE(check->isChecked());
            ModalHelper::clickButton(box, QStringLiteral("Quit"));
        });
    window->onQuitEvent();
    ASSERT_TRUE(confirm.handled());
    EXPECT_EQ(1, quit.count());
    EXPECT_GE(closed.count(), 1);
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(ZRMXCoreCodeHelper::instance()->quitAlertSuppressed);
    EXPECT_FALSE(ZRMXAppHelpers::mainWindowGeometry().isEmpty());
}

// The question is skipped when "Don't ask me again" was saved in an earlier
// run (the engine's application settings, read at each quit) or given in
// this one; otherwise it is asked.
TEST_F(MainWindowTest, TheQuitQuestionIsSkippedOnceTheUserChoseSoNowOrInAnEarlierRun)
{
    const struct
    {
        const char* what;
        bool savedEarlier;
        bool givenThisRun;
        bool asks;
    } cases[] = {
        {"never chosen", false, false, true},
        {"saved by an earlier run", true, false, false},
        {"given in this run", false, true, false},
        {"both", true, true, false},
    };
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    ZRMX_Settings::ZRMXApplicationSettings original;
    ASSERT_TRUE(engine->GetApplicationSettings(original).Succeeded());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZRMX_Settings::ZRMXApplicationSettings settings = original;
        settings.SetDontShowAlertOnQuit(c.savedEarlier);
        engine->SetApplicationSettings(settings);
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = c.givenThisRun;
        Make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QSignalSpy quit(window, &MainWindow::applicationShouldQuit);

        // A box is answered "Cancel": asked, the program keeps running.
        ModalHelper box(QStringLiteral("Cancel"));
        window->onQuitEvent();
        EXPECT_EQ(c.asks, box.handled());
        EXPECT_EQ(c.asks ? 0 : 1, quit.count());
        EXPECT_EQ(c.asks, window->isVisible());
        QCoreApplication::sendPostedEvents();
    }
    engine->SetApplicationSettings(original);
}

TEST_F(MainWindowTest, TheEndOfTheSessionQuitsCleanlyWithoutAsking)
{
    Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy quit(window, &MainWindow::applicationShouldQuit);
    // Any box would fail the test: it is answered "Cancel" and counted.
    ModalHelper box(QStringLiteral("Cancel"), 200);
    ZRMXSystemMessageWindow messages;
    EXPECT_EQ(TRUE, messages.endSession(0)) << "the window does not veto the end of the session";
    EXPECT_EQ(1, quit.count());
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(box.handled());
}

} // namespace main_window_test
