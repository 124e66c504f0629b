#pragma once

// The program's main window: a fixed-size dark window with the "INPUTS"
// row of channel strips and, under "OUTPUTS", the monitor-mix strip above
// the stream-mix strip. Passive: the main view model fills its strips,
// listens to its signals and enables or disables its controls. The
// constructor registers it as the instance and builds the tray (icon, menu
// and the "View" menu of its menu bar). Closing it hides it to the tray;
// the program goes on. It owns the quit question and the clean quit that
// every quit path goes through. GUI thread only.

#include "MonitorOutputType.h"

#include <QMainWindow>
#include <QMetaObject>
#include <memory>

namespace Ui
{
class MainWindow;
}
class OutputView;
class ZRMXChannelListView;
class ZRQTSVGIconButton;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The fixed size of the window.
    static constexpr int FixedWidth = 930;
    static constexpr int FixedHeight = 515;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window made last, or null.
    static MainWindow* instance();

    ZRMXChannelListView* channelList() const;
    OutputView* localMixOutputView() const;
    OutputView* streamMixOutputView() const;
    ZRQTSVGIconButton* preferencesButton() const;
    // Null on Windows builds older than 18362, where the button is deleted.
    ZRQTSVGIconButton* soundSettingsButton() const;

    // Enables or disables the output strips and the row of channel strips
    // (while an overlay covers the window).
    void enableControls(bool enable);
    // Makes the strip of the type (1 monitor mix, 2 stream mix) show its
    // listen switch as active and the other one as inactive.
    void setListenedOutputType(MonitorOutputType type);

    // Saves the window's geometry and state, closes it and ends the event
    // loop, so that the program shuts down normally.
    void CleanlyQuitApplication();

signals:
    void openPreferencesClicked();
    void openSoundSettingsClicked();
    // The window got a close event; its geometry and state are saved.
    void mainWindowClosed();
    void applicationShouldQuit();

public slots:
    void bringWindowToFront();
    // Shows the window; the first time, it is put where it was left in the
    // last run, or centred on its screen when nothing was saved.
    void show();
    // Asks whether to quit and quits cleanly when the user agrees. Reached
    // from the tray's and the preferences' quit, and (queued) from the
    // application's aboutToQuit: the event loop has ended then and the
    // program is on its way out, so that call neither asks nor quits again.
    void onQuitEvent();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The system's end of the session (WM_QUERYENDSESSION) quits cleanly
    // without asking; the window never vetoes it.
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    // Hands the window the system's messages (the program's hidden window).
    friend class ZRMXSystemMessageWindow;

    void saveGeometryAndState();

    std::unique_ptr<Ui::MainWindow> mUi;
    QMetaObject::Connection mQuitConnection;
    bool mShownOnce = false;
};
