/*
 * Creates the preferences dialog on demand as a child of the main window, fills it from the model
 * and routes its signals. The two check boxes write back to the model. The buttons start an update
 * check, open the license file, or ask to confirm a reset that is then reported by resetRequested.
 * mDialog is set to null whenever the dialog closes, finishes or is hidden, so the next show
 * builds a fresh dialog. The reset button appears only while Ctrl is held at the moment the dialog
 * is opened or raised.
 */
#include "PreferencesViewModel.h"

#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "PreferencesModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXMessageBox.h"
#include "ZRMXUpdateManager.h"
#include "ZRQTKeyboardModifiers.h"
#include "ZRQTSafeConnect.h"
#include "ZonFileIo.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

PreferencesViewModel::PreferencesViewModel(std::weak_ptr<PreferencesModel> model) : mModel(std::move(model)) {}

PreferencesViewModel::~PreferencesViewModel()
{
    // The dialog belongs to the main window; it only loses its receiver.
    if (mDialog != nullptr)
        mDialog->disconnect(this);
}

PreferencesDialog* PreferencesViewModel::dialog() const
{
    return mDialog;
}

void PreferencesViewModel::showPreferencesDialog(MainWindow* mainWindow)
{
    // A second request only rechecks the reset button against Ctrl and brings the existing dialog
    // to the front. Its fields are not refilled from the model.
    if (mDialog != nullptr)
    {
        updateResetButton();
        mDialog->raise();
        mDialog->activateWindow();
        return;
    }
    mDialog = new PreferencesDialog(mainWindow);
    // With WA_DeleteOnClose the dialog deletes itself when closed; the connections made in
    // connectDialog clear mDialog at that point.
    mDialog->setAttribute(Qt::WA_DeleteOnClose);
    initDialog();
    connectDialog();
    updateResetButton();
    // open() shows the dialog window-modal and returns at once, so this method does not wait for
    // it.
    mDialog->open();
}

void PreferencesViewModel::hidePreferencesDialog()
{
    if (mDialog == nullptr)
        return;
    // mDialog is cleared and the dialog's links to this object are cut before hiding. Neither the
    // hide nor the later deletion then reaches a slot that uses mDialog.
    PreferencesDialog* dialog = mDialog;
    mDialog = nullptr;
    dialog->disconnect(this);
    dialog->hide();
    // A hidden dialog is never shown again: the next open makes a new one.
    dialog->deleteLater();
}

void PreferencesViewModel::initDialog()
{
    const std::shared_ptr<PreferencesModel> model = mModel.lock();
    // Without a model, the fields get an empty version and both options off.
    mDialog->setSoftwareVersion(model ? model->softwareVersionText() : QString());
    mDialog->setCheckForUpdates(model ? model->checkForUpdates() : false);
    mDialog->setOpenAutomatically(model ? model->openAutomatically() : false);
}

void PreferencesViewModel::connectDialog()
{
    ZRQTSafeConnect::connect(mDialog.data(), &PreferencesDialog::checkForUpdatesClicked, this,
                             &PreferencesViewModel::checkForUpdatesNow);
    ZRQTSafeConnect::connect(mDialog.data(), &PreferencesDialog::checkForUpdatesChanged, this,
                             [this](bool check)
                             {
                                 // The model is locked at each click, so a model that is gone is
                                 // simply skipped.
                                 if (const std::shared_ptr<PreferencesModel> model = mModel.lock())
                                     model->setCheckForUpdates(check);
                             });
    ZRQTSafeConnect::connect(mDialog.data(), &PreferencesDialog::openAutomaticallyChanged, this,
                             [this](bool open)
                             {
                                 if (const std::shared_ptr<PreferencesModel> model = mModel.lock())
                                     model->setOpenAutomatically(open);
                             });
    ZRQTSafeConnect::connect(mDialog.data(), &PreferencesDialog::copyrightInfoClicked, this,
                             &PreferencesViewModel::openLicenses);
    ZRQTSafeConnect::connect(mDialog.data(), &PreferencesDialog::resetButtonClicked, this,
                             &PreferencesViewModel::confirmReset);
    // Clearing mDialog here makes the next showPreferencesDialog build a new dialog instead of
    // raising one that is about to delete itself.
    ZRQTSafeConnect::connect(mDialog.data(), &PreferencesDialog::dialogClosed, this, [this] { mDialog = nullptr; });
    // Escape ends the dialog without a close event (and without dialogClosed);
    // it deletes itself all the same, so it is forgotten here too.
    ZRQTSafeConnect::connect(mDialog.data(), &QDialog::finished, this, [this] { mDialog = nullptr; });
}

void PreferencesViewModel::updateResetButton()
{
    // Reads the keyboard state at the moment of the call, not at the time of a later click.
    mDialog->setResetButtonVisible(ZRQTKeyboardModifiers::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
}

void PreferencesViewModel::checkForUpdatesNow()
{
    // Clearing the skipped version lets a manual check offer a version the user skipped earlier.
    // Without an update dialog, nothing more happens.
    ZRMXCoreCodeHelper::instance()->updateSkipVersion.clear();
    if (ZRMXUpdateDialog* dialog = ZRMXUpdateManager::instance()->dialog())
        dialog->checkForUpdate(ZRQTSWUpdateDialog::ManualCheck);
}

void PreferencesViewModel::openLicenses()
{
    // Joins the application folder, the Licenses folder and Qt.txt. An empty result from the join
    // stops before anything is opened.
    const std::string path = ZonFileIo_JoinPath(
        ZonFileIo_JoinPath(QCoreApplication::applicationDirPath().toStdString(), "Licenses"), "Qt.txt");
    if (path.empty())
        return;
    // The join gives the program's Windows form; the URL takes the local one.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ZonFileIo_ToSystemPath(path))));
}

void PreferencesViewModel::confirmReset()
{
    const int answer = ZRMXMessageBox::showMessageBox(
        nullptr, tr("Reset"), tr("Are you sure you want to reset your configuration? This cannot be undone."),
        tr("Reset"), tr("Cancel"), false, QString(), nullptr, false, ZRMXMessageBox::Warning, false);
    // Only the Yes result counts; any other answer, including closing the box, emits nothing.
    if (answer == QMessageBox::Yes)
        emit resetRequested();
}
