#pragma once

// Opens and drives the preferences dialog: fills it from the preferences
// model, writes its two switches back, starts a manual update check, opens
// the toolkit's licence text and asks before a reset, which it announces
// with resetRequested for the main view model to carry out. At most one
// dialog is open; a second open raises it. GUI thread only.

#include <QObject>
#include <QPointer>
#include <memory>

class MainWindow;
class PreferencesDialog;
class PreferencesModel;

class PreferencesViewModel : public QObject
{
    Q_OBJECT

public:
    explicit PreferencesViewModel(std::weak_ptr<PreferencesModel> model);
    ~PreferencesViewModel() override;

    // Opens the dialog window-modal over the main window, or raises the open
    // one. The reset button shows only while Ctrl is held.
    void showPreferencesDialog(MainWindow* mainWindow);
    // Hides the open dialog and lets it go.
    void hidePreferencesDialog();

    // The open dialog, or null.
    PreferencesDialog* dialog() const;

    // Forgets the version the user chose to skip, so that it is offered
    // again, and checks for updates at once (a manual check, which tells the
    // user its outcome).
    void checkForUpdatesNow();
    // Opens "<application folder>/Licenses/Qt.txt" with the desktop's
    // handler.
    void openLicenses();
    // Asks whether to reset the configuration; emits resetRequested when the
    // user agrees.
    void confirmReset();

signals:
    void resetRequested();

private:
    void initDialog();
    void connectDialog();
    void updateResetButton();

    std::weak_ptr<PreferencesModel> mModel;
    // Cleared by Qt when the dialog deletes itself, however it was closed.
    QPointer<PreferencesDialog> mDialog;
};
