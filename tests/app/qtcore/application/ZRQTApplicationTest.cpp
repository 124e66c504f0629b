/*
 * Checks the application's window actions: their texts, shortcuts and owner, what triggering them
 * counts, and how their enabled state follows the active window. Both tests use the one shared
 * test application, so counters are read first and checked as differences. Window activation
 * arrives through the event loop, so every check that depends on it waits in RunLoopUntil.
 */
#include "ZRQTApplication.h"

#include "support/QtCoreTestApplication.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

using mixora::test::RunLoopUntil;
using mixora::test::TestApplication;

namespace
{

// Shows the window and waits until it is the active one.
bool Activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Both activation requests are made, then the loop runs until the application reports this
    // window active; the result is false if that never happens.
    return RunLoopUntil([&] { return QApplication::activeWindow() == &window; });
}

} // namespace

TEST(ZRQTApplicationTest, ItsActions)
{
    auto* application = TestApplication();
    QAction* close = application->closeWindowAction();
    QAction* minimize = application->minimizeWindowAction();
    QAction* preferences = application->preferencesAction();
    ASSERT_TRUE(close && minimize && preferences);
    EXPECT_EQ(QStringLiteral("Close Window"), close->text());
    EXPECT_EQ(QKeySequence(QKeySequence::Close), close->shortcut());
    EXPECT_EQ(QStringLiteral("Minimize Window"), minimize->text());
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_M), minimize->shortcut());
    EXPECT_EQ(QString::fromUtf8("Preferences\xE2\x80\xA6"), preferences->text());
    EXPECT_EQ(QKeySequence(QKeySequence::Preferences), preferences->shortcut());
    EXPECT_EQ(application, close->parent());
    EXPECT_EQ(QStringLiteral("1.1.3.2092"), QCoreApplication::applicationVersion());

    // The counters live on in the shared application across tests, so only the increase from these
    // values is checked.
    const int shown = application->preferencesShown;
    const int minimized = application->windowsMinimized;
    preferences->trigger();
    // Minimize is enabled by hand, because it follows the active window and may be disabled here,
    // and a disabled QAction ignores trigger.
    minimize->setEnabled(true);
    minimize->trigger();
    EXPECT_EQ(shown + 1, application->preferencesShown);
    EXPECT_EQ(minimized + 1, application->windowsMinimized);
}

TEST(ZRQTApplicationTest, WindowActionsFollowTheActiveWindow)
{
    auto* application = TestApplication();
    // This window's flags leave out the minimize button, so once it is active, minimize turns
    // disabled while close stays enabled.
    QWidget withoutMinimize(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint);
    ASSERT_TRUE(Activate(withoutMinimize));
    ASSERT_TRUE(RunLoopUntil([&] { return !application->minimizeWindowAction()->isEnabled(); }));
    EXPECT_TRUE(application->closeWindowAction()->isEnabled());

    // Adding WindowMinimizeButtonHint is what makes minimize enabled again for this window.
    QWidget plain(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    ASSERT_TRUE(Activate(plain));
    ASSERT_TRUE(RunLoopUntil([&] { return application->minimizeWindowAction()->isEnabled(); }));
    EXPECT_TRUE(application->closeWindowAction()->isEnabled());

    // The close action closes the active window.
    application->closeWindowAction()->trigger();
    EXPECT_FALSE(plain.isVisible());

    withoutMinimize.hide();
    QApplication::setActiveWindow(nullptr);
    // With no active window, updateWindowActions is called directly so the state is recomputed at
    // once, and both actions must end up disabled.
    application->updateWindowActions();
    EXPECT_FALSE(application->closeWindowAction()->isEnabled());
    EXPECT_FALSE(application->minimizeWindowAction()->isEnabled());
    application->closeActiveWindow(); // nothing to close
}
