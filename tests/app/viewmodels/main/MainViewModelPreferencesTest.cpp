/*
 * Opens the program's preferences over the main window, checks the shown software version, then
 * hides them again and checks that the dialog is deleted.
 */
#include "MainViewModel.h"

#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "PreferencesViewModel.h"

#include "support/ViewModelsTestApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace
{

TEST(MainViewModelPreferences, TheProgramsPreferencesOpenOverTheMainWindowAndHideAgain)
{
    mixora::test::ViewModelsTestApplication();
    MainViewModel* viewModel = MainViewModel::instance();
    ASSERT_NE(nullptr, viewModel->preferencesViewModel());

    viewModel->showPreferences();
    // A QPointer turns null once the dialog is destroyed, which lets the end of the test see its
    // deletion.
    QPointer<PreferencesDialog> dialog = viewModel->preferencesViewModel()->dialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(viewModel->mainWindow(), dialog->parentWidget());
    EXPECT_EQ(QStringLiteral("1.1.3 (2092)"),
              dialog->findChild<QLabel*>(QStringLiteral("labelSoftwareVersion"))->text());

    viewModel->hidePreferences();
    EXPECT_EQ(nullptr, viewModel->preferencesViewModel()->dialog());
    // The dialog is gone only once the posted deferred-delete events run; sending them here does
    // that without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    viewModel->mainWindow()->hide();
}

} // namespace
