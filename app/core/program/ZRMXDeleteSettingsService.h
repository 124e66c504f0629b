#pragma once

// The uninstall run ("-uninstall"): asks whether to keep the program's
// settings and, when the user deletes them, moves the settings file and the
// log files into the "Backup" folder of the application data folder. GUI
// thread, without an initialised engine.

#include <QObject>

class ZRMXDeleteSettingsService : public QObject
{
    Q_OBJECT
public:
    static ZRMXDeleteSettingsService* instance();

    void run();
    // Each of the logs folder and the settings file is removed only when its
    // copy into the backup folder succeeded, so a failed copy loses nothing.
    void moveSettingsToBackup();

private:
    ZRMXDeleteSettingsService() = default;
};
