/*
 * Builds the notification-area icon, its right-click menu and the main window's View menu from one
 * shared set of actions. The constructor, reached once through instance(), loads the resources,
 * makes the tray's own Configure and Quit actions, takes the window actions from the application,
 * fills the View menu and shows the icon. Each right-click rebuilds the tray menu from a
 * description tree. clearContextMenu deletes what the last build made, and addToMenu walks the
 * tree. An entry's ownsAction flag, stored in the action's data, decides what the next clear
 * deletes.
 */
#include "ZRMXSystemTrayActionsManager.h"

#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXApplication.h"
#include "ZRMXLog.h"
#include "ZRQTAppStyle.h"
#include "ZRQTSafeConnect.h"

#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

// Outside any namespace, as resources of a static library need.
static void ZRMXLoadProgramResources()
{
    Q_INIT_RESOURCE(program);
}

namespace
{
const QString kTrayIconPath = QStringLiteral(":/images/TrayIcon.ico");
}

ZRMXSystemTrayActionsManager* ZRMXSystemTrayActionsManager::instance()
{
    // The manager is made on the first call and is never deleted.
    static ZRMXSystemTrayActionsManager* manager = new ZRMXSystemTrayActionsManager;
    return manager;
}

ZRMXSystemTrayActionsManager::ZRMXSystemTrayActionsManager()
{
    qRegisterMetaType<ZRMXSystemTrayAction>("ZRMXSystemTrayAction");
    ZRMXLoadProgramResources();
    MainWindow* window = MainWindow::instance();
    mTrayIcon = new QSystemTrayIcon(window);
    mContextMenu = new QMenu(window);

    mConfigureAction = new QAction(tr("Configure Mixora"), this);
    ZRQTSafeConnect::connect(
        mConfigureAction, &QAction::triggered, mConfigureAction, [] { MainViewModel::instance()->showMainWindow(); },
        Qt::DirectConnection);

    mQuitAction = new QAction(tr("Quit Mixora"), this);
    mQuitAction->setShortcut(QKeySequence::Quit);
    mQuitAction->setMenuRole(QAction::NoRole);
    // Without a main window the tray and menu have no parent, and Quit stays unconnected.
    if (window != nullptr)
        ZRQTSafeConnect::connect(mQuitAction, SIGNAL(triggered(bool)), window, SLOT(onQuitEvent()));

    // Under any other application object the three window actions stay null. The View menu and the
    // tray menu then skip them.
    if (auto* app = qobject_cast<ZRMXApplication*>(QCoreApplication::instance()))
    {
        mCloseWindowAction = app->closeWindowAction();
        mMinimizeWindowAction = app->minimizeWindowAction();
        mPreferencesAction = app->preferencesAction();
        app->updateWindowActions();
    }

    if (window != nullptr)
    {
        QMenu* view = window->menuBar()->addMenu(tr("View"));
        for (QAction* action : {mCloseWindowAction, mMinimizeWindowAction, mPreferencesAction})
            if (action != nullptr)
                view->addAction(action);
        ZRQTAppStyle::applyTransparentMenuBarStyle(window->menuBar());
    }

    mTrayIcon->setContextMenu(mContextMenu);
    ZRQTSafeConnect::connect(mTrayIcon, &QSystemTrayIcon::activated, this,
                             &ZRMXSystemTrayActionsManager::onTrayIconActivated);
    mTrayIcon->setIcon(QIcon(kTrayIconPath));
    mTrayIcon->setToolTip(QStringLiteral("Mixora"));
    mTrayIcon->setVisible(true);
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXSystemTrayActionsManager::ZRMXSystemTrayActionsManager", "Tray icon shown");
}

void ZRMXSystemTrayActionsManager::clearContextMenu()
{
    const QList<QAction*> actions = mContextMenu->actions();
    for (QAction* action : actions)
    {
        const QVariant data = action->data();
        // Only separators carry an entry in their data. Shared actions have empty data and are
        // only removed from the menu, never deleted.
        if (data.canConvert<ZRMXSystemTrayAction>() && data.value<ZRMXSystemTrayAction>().ownsAction)
            delete action;
    }
    mContextMenu->clear();
}

void ZRMXSystemTrayActionsManager::addToMenu(const ZRMXSystemTrayAction& entry)
{
    // An Action entry whose action is null adds nothing. A Menu entry adds nothing itself; only
    // its children are added, depth first.
    if (entry.type == ZRMXSystemTrayAction::Action && entry.action != nullptr)
        mContextMenu->addAction(entry.action);
    else if (entry.type == ZRMXSystemTrayAction::Separator)
    {
        // The separator belongs to the menu's description: it is deleted at
        // the next rebuild.
        QAction* separator = mContextMenu->addSeparator();
        separator->setData(QVariant::fromValue(entry));
    }
    for (const ZRMXSystemTrayAction& child : entry.children)
        addToMenu(child);
}

void ZRMXSystemTrayActionsManager::rebuildContextMenu()
{
    // Clearing first deletes the separators of the previous build, so they do not pile up across
    // rebuilds.
    clearContextMenu();
    if (auto* app = qobject_cast<ZRMXApplication*>(QCoreApplication::instance()))
        app->updateWindowActions();

    auto action = [](QAction* a) {
        ZRMXSystemTrayAction entry;
        entry.type = ZRMXSystemTrayAction::Action;
        entry.ownsAction = false;
        entry.action = a;
        return entry;
    };
    ZRMXSystemTrayAction separator;
    separator.type = ZRMXSystemTrayAction::Separator;
    separator.ownsAction = true;

    ZRMXSystemTrayAction root;
    root.type = ZRMXSystemTrayAction::Menu;
    root.ownsAction = true;
    // Without a ZRMXApplication the three null actions drop out, leaving Configure, three
    // separators in a row, then Quit.
    root.children = {action(mConfigureAction),    separator, action(mCloseWindowAction),
                     action(mMinimizeWindowAction), separator, action(mPreferencesAction),
                     separator,                   action(mQuitAction)};
    addToMenu(root);
}

void ZRMXSystemTrayActionsManager::setTrayIconVisible(bool visible)
{
    mTrayIcon->setVisible(visible);
}

void ZRMXSystemTrayActionsManager::onTrayIconToggle()
{
    // Sets the same icon again from the resource path.
    mTrayIcon->setIcon(QIcon(kTrayIconPath));
}

void ZRMXSystemTrayActionsManager::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason)
    {
    // The menu is rebuilt on every right-click. MiddleClick and Unknown do nothing.
    case QSystemTrayIcon::Context:
        rebuildContextMenu();
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger:
        MainViewModel::instance()->showMainWindow();
        break;
    default:
        break;
    }
}
