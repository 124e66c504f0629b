#pragma once

// The main view model: owns the main window and its state. Made on the first
// instance() call and never destroyed. GUI thread only.

#include <QObject>

class MainWindow;

class MainViewModel : public QObject
{
    Q_OBJECT
public:
    static MainViewModel* instance();

    // Shows the main window when it is hidden and brings it to the front.
    void showMainWindow();
    void showPreferences();
    void hidePreferences();
    // Polls the microphone's hardware settings every 0.2 s, or every 1.0 s
    // when slow is true.
    void startHardwareSettingsReader(bool slow);
    // The poll interval last set, in seconds.
    double hardwareSettingsReaderInterval() const { return mReaderInterval; }
    // Stores the mixer configuration, then the microphone and application
    // settings through the engine.
    void saveSettings();

    MainWindow* mainWindow() const { return mMainWindow; }

public slots:
    // Brings the main window to the front (shown normally, raised, active).
    void openWindow();

private:
    MainViewModel();
    ~MainViewModel() override;

    MainWindow* mMainWindow = nullptr;
    double mReaderInterval = 0.0;
};
