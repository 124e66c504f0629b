#pragma once

// The main view model: owns the main window and its state. Made on the first
// instance() call and never destroyed. GUI thread only.

#include <QObject>
#include <memory>

class MainModel;
class MainWindow;
class ZRMXTervaneMicHardwareSettingsReader;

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
    MainModel* mainModel() const { return mMainModel.get(); }
    ZRMXTervaneMicHardwareSettingsReader* hardwareSettingsReader() const { return mHardwareSettingsReader.get(); }

public slots:
    // Brings the main window to the front (shown normally, raised, active).
    void openWindow();

private:
    MainViewModel();
    ~MainViewModel() override;

    std::unique_ptr<MainModel> mMainModel;
    std::unique_ptr<ZRMXTervaneMicHardwareSettingsReader> mHardwareSettingsReader;
    MainWindow* mMainWindow = nullptr;
    double mReaderInterval = 0.0;
};
