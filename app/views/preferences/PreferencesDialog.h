#pragma once

// The preferences window: the software version, the check-now button, the
// two switches (automatic update checks, start at login), the "Restore
// Defaults…" button that the view model shows only while Ctrl is held, the
// copyright line with "More…" for the licence texts and the powered-by line.
// Passive: its setters never make it emit; each user action becomes one of
// its signals. Fixed size, no context-help button. GUI thread only.

#include <QDialog>
#include <QMetaObject>
#include <map>
#include <memory>

namespace Ui
{
class PreferencesDialog;
}

class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    // The check boxes whose signals the dialog forwards.
    enum Control
    {
        CheckForUpdatesControl = 0,
        OpenAutomaticallyControl = 1,
    };

    // The parent is the main window: its quit slot takes onQuit.
    explicit PreferencesDialog(QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    void setSoftwareVersion(const QString& version);
    void setCheckForUpdates(bool check);
    void setOpenAutomatically(bool open);
    // Shows or hides the reset button; hidden, its row takes no room.
    void setResetButtonVisible(bool visible);

    // Shows the dialog window-modal.
    void open() override;

signals:
    void checkForUpdatesClicked();
    void checkForUpdatesChanged(bool check);
    void resetButtonClicked();
    void openAutomaticallyChanged(bool open);
    void copyrightInfoClicked();
    // After the dialog was closed.
    void dialogClosed();
    // Reaches the main window's quit slot; the dialog never emits it itself.
    void onQuit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Connects or disconnects the check box's forwarding.
    void setControlConnected(int control, bool connected);

    std::unique_ptr<Ui::PreferencesDialog> mUi;
    std::map<int, QMetaObject::Connection> mControlConnections;
};
