/*
 * Builds the preferences dialog from its generated form and keeps one forwarding connection per
 * check box in mControlConnections, keyed by Control. The constructor wires the three buttons and
 * connects both boxes. setCheckForUpdates and setOpenAutomatically cut a box's connection, set the
 * box, then restore the connection, so a value pushed in by the program never comes back out as
 * checkForUpdatesChanged or openAutomaticallyChanged. setControlConnected is the one place that
 * makes or drops those connections.
 */
#include "PreferencesDialog.h"

#include "ZRMXAppConstants.h"
#include "ZRMXStyle.h"
#include "ZRQTSafeConnect.h"
#include "ui_PreferencesDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QSpacerItem>

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent), mUi(std::make_unique<Ui::PreferencesDialog>())
{
    mUi->setupUi(this);
    // The label's designer text passes through ZRMXReplaceProductNamePlaceholder before it is
    // shown.
    mUi->poweredByQtLabel->setText(ZRMXReplaceProductNamePlaceholder(mUi->poweredByQtLabel->text()));

    // Both boxes start out forwarding; the setters below restore this state after each
    // programmatic change.
    setControlConnected(CheckForUpdatesControl, true);
    setControlConnected(OpenAutomaticallyControl, true);
    ZRQTSafeConnect::connect(mUi->buttonCheckUpdates, &QPushButton::clicked, this,
                             &PreferencesDialog::checkForUpdatesClicked);
    ZRQTSafeConnect::connect(mUi->resetButton, &QPushButton::clicked, this, &PreferencesDialog::resetButtonClicked);
    ZRQTSafeConnect::connect(mUi->buttonCopyright, &QPushButton::clicked, this,
                             &PreferencesDialog::copyrightInfoClicked);
    // By signature: the parent is a main window only when there is one.
    ZRQTSafeConnect::connect(this, SIGNAL(onQuit()), parent, SLOT(onQuitEvent()));

    // Adds the fixed-size hint and removes the context-help button in one flag update.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    // The size the layout needs, and no other.
    layout()->activate();
    // Freezes both dimensions at the minimum that activate just computed.
    setFixedSize(minimumSize());
    setStyleSheet(ZRMXStyle::preferencesStyleSheet());
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::setSoftwareVersion(const QString& version)
{
    // Writes the label only when the text differs, so repeating the same version leaves the label
    // untouched.
    if (mUi->labelSoftwareVersion->text() != version)
        mUi->labelSoftwareVersion->setText(version);
}

void PreferencesDialog::setCheckForUpdates(bool check)
{
    // A box already in the wanted state is left alone, with no disconnect or reconnect.
    if (mUi->checkForUpdatesCheckbox->isChecked() == check)
        return;
    // setChecked fires stateChanged, so forwarding is cut first; otherwise the program's own value
    // would be emitted as checkForUpdatesChanged.
    setControlConnected(CheckForUpdatesControl, false);
    mUi->checkForUpdatesCheckbox->setChecked(check);
    setControlConnected(CheckForUpdatesControl, true);
}

void PreferencesDialog::setOpenAutomatically(bool open)
{
    if (mUi->openAutomaticallyCheckbox->isChecked() == open)
        return;
    // Same silencing as above, for the open-at-login box.
    setControlConnected(OpenAutomaticallyControl, false);
    mUi->openAutomaticallyCheckbox->setChecked(open);
    setControlConnected(OpenAutomaticallyControl, true);
}

void PreferencesDialog::setResetButtonVisible(bool visible)
{
    mUi->resetButton->setVisible(visible);
    // Visible: the spacers are 6 and 20 pixels tall and the row uses the style's spacing (-1).
    // Hidden: both heights and the spacing are 0. invalidate makes the grid recompute.
    mUi->resetSpacer->changeSize(20, visible ? 6 : 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    mUi->resetButtonLayout->setSpacing(visible ? -1 : 0);
    mUi->resetRowSpacer->changeSize(40, visible ? 20 : 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    mUi->gridLayout->invalidate();
}

void PreferencesDialog::open()
{
    // Returns at once without running its own event loop, unlike exec.
    QDialog::open();
}

void PreferencesDialog::closeEvent(QCloseEvent* event)
{
    // dialogClosed follows the base handler whether or not the event ended up accepted.
    QDialog::closeEvent(event);
    emit dialogClosed();
}

void PreferencesDialog::setControlConnected(int control, bool connected)
{
    // operator[] inserts an empty handle for a control not yet in the map, and disconnecting an
    // empty handle does nothing.
    QMetaObject::Connection& connection = mControlConnections[control];
    // Never two forwarding connections for one box.
    QObject::disconnect(connection);
    // Leaves an empty handle behind, so a disconnected control holds no stale connection.
    connection = QMetaObject::Connection();
    if (!connected)
        return;
    QCheckBox* box = nullptr;
    void (PreferencesDialog::*signal)(bool) = nullptr;
    switch (control)
    {
    case CheckForUpdatesControl:
        box = mUi->checkForUpdatesCheckbox;
        signal = &PreferencesDialog::checkForUpdatesChanged;
        break;
    case OpenAutomaticallyControl:
        box = mUi->openAutomaticallyCheckbox;
        signal = &PreferencesDialog::openAutomaticallyChanged;
        break;
    // An unknown control keeps an empty entry and connects nothing.
    default:
        return;
    }
    // stateChanged reports an int: Qt::Checked (2) becomes true, while Unchecked (0) and
    // PartiallyChecked (1) become false. The result is emitted through the signal pointer chosen
    // above.
    connection = ZRQTSafeConnect::connect(box, &QCheckBox::stateChanged, this,
                                          [this, signal](int state) { emit(this->*signal)(state == Qt::Checked); });
}
