/*
 * Checks the preferences dialog shown on its own: its texts, which switches and buttons send which
 * signals, how hiding the reset button shrinks the layout, its fixed size and its close signal. A
 * fixture builds and shows a parentless dialog and finds children by object name. Helpers fetch
 * the two check boxes and the two spacers around the reset row. Two more tests build the dialog
 * under a MainWindow and without one. They check that its quit slot reaches the main window's
 * question, and that a missing main window is only logged.
 */
#include "PreferencesDialog.h"

#include "MainWindow.h"
#include "ZRMXMessageBox.h"
#include "support/AppLogCapture.h"
#include "support/GuiApplication.h"
#include "support/UserInput.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStyle>
#include <gtest/gtest.h>
#include <memory>

namespace
{

using mixora::apptest::GuiApplicationFirst;

// A shown dialog without a main window, as the gallery shows it.
class PreferencesDialogView : public ::testing::Test
{
protected:
    PreferencesDialogView()
    {
        dialog = std::make_unique<PreferencesDialog>();
        dialog->show();
    }

    template <class Widget>
    Widget* child(const char* name) const
    {
        // findChild searches recursively. A missing name records a non-fatal failure naming it and
        // returns nullptr.
        Widget* found = dialog->findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(nullptr, found) << name;
        return found;
    }
    QCheckBox* checkForUpdates() const { return child<QCheckBox>("checkForUpdatesCheckbox"); }
    QCheckBox* openAutomatically() const { return child<QCheckBox>("openAutomaticallyCheckbox"); }

    // The spacer above the reset row and the one beside the reset button.
    QSpacerItem* resetSpacer() const
    {
        // Walks the grid's items and returns the spacer of the first item found in row 9.
        // spacerItem() gives null for a non-spacer item, and null is also returned if no item sits
        // in row 9.
        auto* grid = child<QGridLayout>("gridLayout");
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        for (int i = 0; i < grid->count(); ++i)
        {
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            if (row == 9)
                return grid->itemAt(i)->spacerItem();
        }
        return nullptr;
    }
    // The second item of the reset row's horizontal layout.
    QSpacerItem* resetRowSpacer() const { return child<QHBoxLayout>("resetButtonLayout")->itemAt(1)->spacerItem(); }

    GuiApplicationFirst application;
    std::unique_ptr<PreferencesDialog> dialog;
};

TEST_F(PreferencesDialogView, ShowsItsTextsWithTheProductName)
{
    const struct
    {
        const char* name;
        const char* text;
    } labels[] = {
        {"versionTitleLabel", "Software Version:"},
        {"labelSoftwareVersion", "1.0"},
        {"buttonCheckUpdates", "Check for updates\u2026"},
        {"checkForUpdatesCheckbox", "Automatically check for updates"},
        {"openAutomaticallyCheckbox", "Open automatically at login"},
        {"resetButton", "Restore Defaults\u2026"},
        {"buttonCopyright", "More\u2026"},
        {"poweredByQtLabel", "Mixora is powered by Qt."},
    };
    for (const auto& label : labels)
    {
        const QObject* widget = child<QWidget>(label.name);
        ASSERT_NE(nullptr, widget);
        // Reads the text property generically, so labels, buttons and check boxes share one path.
        // UTF-8 literals such as the ellipsis are converted with fromUtf8.
        EXPECT_EQ(QString::fromUtf8(label.text), widget->property("text").toString()) << label.name;
    }
    EXPECT_EQ(QStringLiteral("Preferences"), dialog->windowTitle());
    EXPECT_TRUE(child<QLabel>("copyrightLabel")->text().startsWith(QStringLiteral("Copyright \u00a9")));
    // With autoDefault off, this button does not become the dialog's default when it gets focus.
    EXPECT_FALSE(child<QPushButton>("buttonCopyright")->autoDefault());

    // The version string is shown exactly as given.
    dialog->setSoftwareVersion(QStringLiteral("1.1.3 (2092)"));
    EXPECT_EQ(QStringLiteral("1.1.3 (2092)"), child<QLabel>("labelSoftwareVersion")->text());
}

TEST_F(PreferencesDialogView, SettersAreSilentAndAUserClickEmitsOnce)
{
    const struct
    {
        const char* name;
        QCheckBox* box;
        // Member function pointers let one loop drive both switches through their setter and their
        // changed signal.
        void (PreferencesDialog::*set)(bool);
        void (PreferencesDialog::*changed)(bool);
    } switches[] = {
        {"check for updates", checkForUpdates(), &PreferencesDialog::setCheckForUpdates,
         &PreferencesDialog::checkForUpdatesChanged},
        {"open automatically", openAutomatically(), &PreferencesDialog::setOpenAutomatically,
         &PreferencesDialog::openAutomaticallyChanged},
    };
    for (const auto& s : switches)
    {
        QSignalSpy changed(dialog.get(), s.changed);
        QSignalSpy toggled(s.box, &QCheckBox::toggled);
        (dialog.get()->*s.set)(false); // the state it has
        // QCheckBox::toggled fires only on a real change, so setting the current state emits
        // nothing.
        EXPECT_EQ(0, toggled.count()) << s.name;
        (dialog.get()->*s.set)(true);
        EXPECT_TRUE(s.box->isChecked()) << s.name;
        EXPECT_EQ(1, toggled.count()) << s.name;
        // The setter moves the box, so toggled fires, but the dialog's own signal stays silent.
        EXPECT_EQ(0, changed.count()) << s.name;

        QTest::mouseClick(s.box, Qt::LeftButton);
        ASSERT_EQ(1, changed.count()) << s.name;
        // A user click from checked gives changed(false). takeFirst removes the entry, so the next
        // ASSERT counts only the new one.
        EXPECT_FALSE(changed.takeFirst().at(0).toBool()) << s.name;
        QTest::mouseClick(s.box, Qt::LeftButton);
        ASSERT_EQ(1, changed.count()) << s.name;
        EXPECT_TRUE(changed.takeFirst().at(0).toBool()) << s.name;

        // After a silent change the box still forwards, once.
        (dialog.get()->*s.set)(false);
        EXPECT_EQ(0, changed.count()) << s.name;
        QTest::mouseClick(s.box, Qt::LeftButton);
        EXPECT_EQ(1, changed.count()) << s.name;
    }
}

TEST_F(PreferencesDialogView, APartlyCheckedBoxReportsFalse)
{
    for (QCheckBox* box : {checkForUpdates(), openAutomatically()})
    {
        QSignalSpy updates(dialog.get(), &PreferencesDialog::checkForUpdatesChanged);
        QSignalSpy open(dialog.get(), &PreferencesDialog::openAutomaticallyChanged);
        // A tristate box cycles from unchecked to partly checked on a click.
        box->setTristate(true);
        // Both boxes are reset to unchecked each round; the setters are silent, so the spies stay
        // empty.
        dialog->setCheckForUpdates(false);
        dialog->setOpenAutomatically(false);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(Qt::PartiallyChecked, box->checkState());
        // Picks the spy of the box being clicked.
        QSignalSpy& spy = box == checkForUpdates() ? updates : open;
        ASSERT_EQ(1, spy.count()) << box->objectName().toStdString();
        EXPECT_FALSE(spy.front().at(0).toBool());
        EXPECT_EQ(1, updates.count() + open.count()) << "only the clicked box reports";
    }
}

TEST_F(PreferencesDialogView, EachButtonHasItsSignal)
{
    const struct
    {
        const char* name;
        void (PreferencesDialog::*signal)();
    } buttons[] = {
        {"buttonCheckUpdates", &PreferencesDialog::checkForUpdatesClicked},
        {"resetButton", &PreferencesDialog::resetButtonClicked},
        {"buttonCopyright", &PreferencesDialog::copyrightInfoClicked},
    };
    for (const auto& b : buttons)
    {
        // All three spies run every time, and the sum must be 1, so each button sends only its own
        // signal while the dialog stays open.
        QSignalSpy checkNow(dialog.get(), &PreferencesDialog::checkForUpdatesClicked);
        QSignalSpy reset(dialog.get(), &PreferencesDialog::resetButtonClicked);
        QSignalSpy more(dialog.get(), &PreferencesDialog::copyrightInfoClicked);
        QSignalSpy wanted(dialog.get(), b.signal);
        QTest::mouseClick(child<QPushButton>(b.name), Qt::LeftButton);
        EXPECT_EQ(1, wanted.count()) << b.name;
        EXPECT_EQ(1, checkNow.count() + reset.count() + more.count()) << b.name;
        EXPECT_TRUE(dialog->isVisible()) << b.name;
    }
}

TEST_F(PreferencesDialogView, AHiddenResetButtonTakesNoRoom)
{
    auto* button = child<QPushButton>("resetButton");
    ASSERT_NE(nullptr, resetSpacer());
    ASSERT_NE(nullptr, resetRowSpacer());
    // Read before hiding, to compare once the row is shown again.
    const int defaultSpacing = child<QHBoxLayout>("resetButtonLayout")->spacing();

    dialog->setResetButtonVisible(false);
    EXPECT_FALSE(button->isVisible());
    // Hidden, both spacers collapse to zero height and the row's spacing drops to 0.
    EXPECT_EQ(QSize(20, 0), resetSpacer()->sizeHint());
    EXPECT_EQ(QSize(40, 0), resetRowSpacer()->sizeHint());
    EXPECT_EQ(0, child<QHBoxLayout>("resetButtonLayout")->spacing());
    EXPECT_EQ(QSizePolicy::Minimum, resetSpacer()->sizePolicy().verticalPolicy());
    const int hiddenHeight = dialog->layout()->sizeHint().height();

    dialog->setResetButtonVisible(true);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(QSize(20, 6), resetSpacer()->sizeHint());
    EXPECT_EQ(QSize(40, 20), resetRowSpacer()->sizeHint());
    EXPECT_EQ(QSizePolicy::Expanding, resetRowSpacer()->sizePolicy().horizontalPolicy());
    EXPECT_EQ(defaultSpacing, child<QHBoxLayout>("resetButtonLayout")->spacing());
    // Shown, the layout height grows by at least the 6 px spacer plus the button's height.
    EXPECT_GE(dialog->layout()->sizeHint().height(), hiddenHeight + 6 + button->sizeHint().height());
}

TEST_F(PreferencesDialogView, CannotBeResizedAndHasNoHelpButton)
{
    const QSize size = dialog->size();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(size, dialog->minimumSize());
    EXPECT_GE(size.width(), dialog->layout()->minimumSize().width());
    EXPECT_GE(size.height(), dialog->layout()->minimumSize().height());
    // Minimum and maximum are equal, so both a larger and a smaller resize are ignored.
    dialog->resize(size + QSize(200, 150));
    EXPECT_EQ(size, dialog->size());
    dialog->resize(QSize(100, 100));
    EXPECT_EQ(size, dialog->size());

    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(PreferencesDialogView, ClosingTellsOnce)
{
    QSignalSpy closed(dialog.get(), &PreferencesDialog::dialogClosed);
    // close() returns true when the close was accepted.
    EXPECT_TRUE(dialog->close());
    EXPECT_EQ(1, closed.count());
    EXPECT_FALSE(dialog->isVisible());
}

TEST(PreferencesDialogQuit, TheQuitSignalReachesTheMainWindowsQuestion)
{
    // Sets up the application before any widget is created.
    mixora::apptest::GuiApplication();
    MainWindow window;
    // Parented to the window, so it is deleted with it.
    auto* dialog = new PreferencesDialog(&window);
    // Discards texts asked by earlier tests, so the next read holds only this question.
    ZRMXMessageBox::takeAskedTexts();
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
    QSignalSpy quitting(&window, &MainWindow::applicationShouldQuit);
    // Invoked by name, so onQuit must be known to the meta-object system. On the same thread, the
    // call runs directly before invokeMethod returns.
    QMetaObject::invokeMethod(dialog, "onQuit");
    const QStringList asked = ZRMXMessageBox::takeAskedTexts();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(QStringLiteral("Are you sure you want to quit Mixora?"), asked.front());
    EXPECT_EQ(0, quitting.count()) << "Cancel keeps the program running";
    // Clears the scripted answers so later tests are not given them.
    ZRMXMessageBox::setScriptedAnswers({});
}

TEST(PreferencesDialogQuit, WithoutAMainWindowTheQuitConnectionIsLoggedAndTheDialogWorks)
{
    mixora::apptest::GuiApplication();
    mixora::test::AppLogCapture log;
    PreferencesDialog dialog;
    // Building the dialog without a main window logs exactly one line with this text.
    EXPECT_EQ(1u, log.LinesWith("SafeConnection failed").size());
    dialog.show();
    QSignalSpy checkNow(&dialog, &PreferencesDialog::checkForUpdatesClicked);
    // The dialog's buttons still send their signals.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("buttonCheckUpdates")), Qt::LeftButton);
    EXPECT_EQ(1, checkNow.count());
}

} // namespace
