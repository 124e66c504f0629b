/*
 * Tests the update progress dialog. It is a fixed-size modal box with no close button. In a
 * progress phase, setState updates the text and bar while Escape and Return are swallowed. In a
 * result phase a button appears and Enter emits canceled. The fixture holds the dialog in a
 * QPointer because delete-on-close may destroy it first.
 */
#include "ZRQTUpdateProgressDialog.h"

#include "support/QtCoreTestApplication.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using mixora::test::RunLoopUntil;

namespace
{

// The event starts out ignored, so true means the dialog accepted the key.
bool SendKey(QWidget& widget, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    event.ignore();
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

class UpdateProgressDialog : public ::testing::Test
{
protected:
    // If delete-on-close already destroyed the dialog, the QPointer is null and the delete does
    // nothing.
    void TearDown() override { delete dialog.data(); }

    QProgressBar* Bar() { return dialog->findChild<QProgressBar*>(); }

    mixora::test::ApplicationFirst application;
    // Declared after the application, so the application exists before the dialog is built.
    QPointer<ZRQTUpdateProgressDialog> dialog = new ZRQTUpdateProgressDialog(QStringLiteral("Firmware Update"));
};

} // namespace

TEST_F(UpdateProgressDialog, IsAFixedModalBoxWithoutCloseButton)
{
    EXPECT_EQ(QStringLiteral("Firmware Update"), dialog->windowTitle());
    EXPECT_EQ(QSize(400, 150), dialog->size());
    EXPECT_EQ(QSize(400, 150), dialog->minimumSize());
    EXPECT_EQ(QSize(400, 150), dialog->maximumSize());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(Qt::ApplicationModal, dialog->windowModality());
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(dialog->autoClose());
    EXPECT_FALSE(dialog->autoReset());
    ASSERT_NE(nullptr, dialog->messageLabel());
    EXPECT_EQ(QStringLiteral("updateProgressDialogMessageLabel"), dialog->messageLabel()->objectName());
    EXPECT_TRUE(dialog->messageLabel()->wordWrap());
    EXPECT_EQ(QStringLiteral("OK"), dialog->button()->text());
    EXPECT_TRUE(dialog->button()->isDefault());
    EXPECT_TRUE(dialog->button()->isHidden());
}

TEST_F(UpdateProgressDialog, ProgressThenResultPhase)
{
    // Starting shows the dialog with the bar at 0 of 1.
    dialog->start();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(0, dialog->value());
    EXPECT_EQ(1, dialog->maximum());

    // Arguments give the text, value and maximum; an empty fourth argument means no button.
    dialog->setState(QStringLiteral("Updating"), 3, 10, QString());
    EXPECT_EQ(QStringLiteral("Updating"), dialog->labelText());
    EXPECT_EQ(10, dialog->maximum());
    EXPECT_EQ(3, dialog->value());

    // -1 keeps the bar where it was.
    dialog->setState(QStringLiteral("Waiting"), -1, 10, QString());
    EXPECT_EQ(3, dialog->value());
    EXPECT_EQ(10, dialog->maximum());
    // A maximum of -1 also leaves the value at 3, and no button appears.
    dialog->setState(QStringLiteral("Waiting"), 4, -1, QString());
    EXPECT_EQ(3, dialog->value());
    EXPECT_TRUE(dialog->button()->isHidden());

    // Escape does nothing while the update runs.
    QSignalSpy canceled(dialog.data(), &QProgressDialog::canceled);
    EXPECT_TRUE(SendKey(*dialog, QEvent::KeyPress, Qt::Key_Escape));
    EXPECT_TRUE(SendKey(*dialog, QEvent::KeyPress, Qt::Key_Return)); // swallowed, no button yet
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(0, canceled.count());

    // A button text switches to the result phase: the bar is set full at 1 of 1 and then hidden,
    // and the button shows.
    dialog->setState(QStringLiteral("Done"), 0, 0, QStringLiteral("OK"));
    EXPECT_EQ(1, dialog->maximum());
    EXPECT_EQ(1, dialog->value());
    EXPECT_TRUE(dialog->button()->isVisible());
    ASSERT_NE(nullptr, Bar());
    EXPECT_TRUE(Bar()->isHidden());
    // The bar stays hidden in a later progress phase.
    dialog->setState(QStringLiteral("Again"), 1, 2, QString());
    EXPECT_TRUE(Bar()->isHidden());
    dialog->setState(QStringLiteral("Done"), 0, 0, QStringLiteral("Close"));
    EXPECT_EQ(QStringLiteral("Close"), dialog->button()->text());

    // Enter clicks the button (after its short animation).
    EXPECT_TRUE(SendKey(*dialog, QEvent::KeyPress, Qt::Key_Enter));
    // The click comes after an animation, so the test waits for canceled.
    EXPECT_TRUE(RunLoopUntil([&] { return canceled.count() == 1; }));
}

TEST_F(UpdateProgressDialog, ShortcutsAreSwallowed)
{
    dialog->start();
    // Accepting the shortcut override keeps application shortcuts from firing while the dialog is
    // open.
    EXPECT_TRUE(SendKey(*dialog, QEvent::ShortcutOverride, Qt::Key_Q));
    // Other keys pass on.
    EXPECT_FALSE(SendKey(*dialog, QEvent::KeyPress, Qt::Key_Q));
}
