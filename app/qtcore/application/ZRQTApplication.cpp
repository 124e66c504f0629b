/*
 * Sets up the shared application base: the constructor records the version, registers the
 * library's images and installs the translations, then builds the three window actions and ties
 * each to a virtual handler. Every change of the focus window runs updateWindowActions, which
 * enables Close and Minimize from the active window's title-bar hints. Subclasses supply
 * showPreferences and minimizeWindow.
 */
#include "ZRQTApplication.h"

#include "ZRQTSafeConnect.h"
#include "ZRQTResources.h"
#include "ZRQTTranslationManager.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>
#include <QWindow>

ZRQTApplication::ZRQTApplication(int& argc, char** argv, int flags, const std::string& language)
    : QApplication(argc, argv, flags)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(MIXORA_APPLICATION_VERSION));
    ZRQTLoadLibraryResources();
    // Loaded before the actions are made, so their tr() texts already come out translated.
    ZRQTTranslationManager::instance()->LoadLocalizations(language);

    // Each action is a child of the application and is deleted with it, which is why the
    // destructor needs no code.
    mCloseWindowAction = new QAction(tr("Close Window"), this);
    mCloseWindowAction->setShortcut(QKeySequence::Close);
    ZRQTSafeConnect::connect(mCloseWindowAction, &QAction::triggered, this, &ZRQTApplication::closeActiveWindow);

    mMinimizeWindowAction = new QAction(tr("Minimize Window"), this);
    mMinimizeWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    ZRQTSafeConnect::connect(mMinimizeWindowAction, &QAction::triggered, this, &ZRQTApplication::minimizeWindow);

    mPreferencesAction = new QAction(tr("Preferences\u2026"), this);
    mPreferencesAction->setShortcut(QKeySequence::Preferences);
    ZRQTSafeConnect::connect(mPreferencesAction, &QAction::triggered, this, &ZRQTApplication::showPreferences);

    ZRQTSafeConnect::connect(this, &QGuiApplication::focusWindowChanged, this,
                             &ZRQTApplication::updateWindowActions);
}

ZRQTApplication::~ZRQTApplication() = default;

void ZRQTApplication::closeActiveWindow()
{
    if (QWidget* window = QApplication::activeWindow())
        window->close();
}

void ZRQTApplication::updateWindowActions()
{
    QWidget* window = QApplication::activeWindow();
    // With no active window the flags stay empty and both actions end disabled; a dialog with a
    // close button but no minimize button enables only Close Window.
    const Qt::WindowFlags flags = window != nullptr ? window->windowFlags() : Qt::WindowFlags();
    mCloseWindowAction->setEnabled(window != nullptr && flags.testFlag(Qt::WindowCloseButtonHint));
    mMinimizeWindowAction->setEnabled(window != nullptr && flags.testFlag(Qt::WindowMinimizeButtonHint));
}
