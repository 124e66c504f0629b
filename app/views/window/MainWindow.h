#pragma once

// The program's main window. Its constructor registers it as the instance
// and builds the tray (icon, menu and the "View" menu of its menu bar).
// Closing it hides it to the tray; the program goes on. GUI thread only.

#include <QMainWindow>

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window made last, or null.
    static MainWindow* instance();

    // Saves the window's geometry and state, closes it and ends the event
    // loop, so that the program shuts down normally.
    void CleanlyQuitApplication();

signals:
    void applicationShouldQuit();
    // Emitted once, when the window is shown for the first time: it then has
    // no overlay covering it and is ready for use (the update checks start).
    void readyForUse();

public slots:
    // Asks whether to quit and quits cleanly when the user agrees.
    void onQuitEvent();

protected:
    void showEvent(QShowEvent* event) override;
    // The system's end of the session (WM_QUERYENDSESSION) quits cleanly
    // without asking; the window never vetoes it.
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    // Hands the window the system's messages (the program's hidden window).
    friend class ZRMXSystemMessageWindow;

    bool mReadyForUseAnnounced = false;
};
