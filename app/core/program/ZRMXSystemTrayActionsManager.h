#pragma once

// The notification-area icon with its context menu, the tray's own actions
// (configure, quit) and the "View" menu of the main window's menu bar. Made
// by the main window's constructor, never destroyed. GUI thread only.

#include <QAction>
#include <QMetaType>
#include <QObject>
#include <QSystemTrayIcon>
#include <QVariant>
#include <vector>

class QMenu;

// One entry of the tray menu's description tree.
struct ZRMXSystemTrayAction
{
    enum Type
    {
        Menu = 1,
        Action = 2,
        Separator = 3,
    };

    int type = Menu;
    QString text;
    QVariant data;
    // An action whose data holds an entry with this set is deleted when the
    // menu is cleared; actions that belong to others have it clear.
    bool ownsAction = false;
    QAction* action = nullptr;
    std::vector<ZRMXSystemTrayAction> children;
};
Q_DECLARE_METATYPE(ZRMXSystemTrayAction)

class ZRMXSystemTrayActionsManager : public QObject
{
    Q_OBJECT
public:
    // The first call must come after the main window exists.
    static ZRMXSystemTrayActionsManager* instance();

    void rebuildContextMenu();
    void setTrayIconVisible(bool visible);

    QSystemTrayIcon* trayIcon() const { return mTrayIcon; }
    QMenu* contextMenu() const { return mContextMenu; }
    QAction* configureAction() const { return mConfigureAction; }
    QAction* quitAction() const { return mQuitAction; }

public slots:
    void onTrayIconToggle();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    ZRMXSystemTrayActionsManager();

    void clearContextMenu();
    void addToMenu(const ZRMXSystemTrayAction& entry);

    QSystemTrayIcon* mTrayIcon = nullptr;
    QMenu* mContextMenu = nullptr;
    QAction* mConfigureAction = nullptr;
    QAction* mCloseWindowAction = nullptr;
    QAction* mMinimizeWindowAction = nullptr;
    QAction* mPreferencesAction = nullptr;
    QAction* mQuitAction = nullptr;
};
