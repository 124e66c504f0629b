#pragma once

// The base of the program's application object: loads the translations and
// owns the window actions (close window, minimize window, preferences),
// whose enabled state follows the active window. GUI thread.

#include <QApplication>
#include <string>

class QAction;

class ZRQTApplication : public QApplication
{
    Q_OBJECT
public:
    // argc and argv as for QApplication; language as for
    // ZRQTTranslationManager::LoadLocalizations.
    ZRQTApplication(int& argc, char** argv, int flags, const std::string& language);
    ~ZRQTApplication() override;

    virtual void showPreferences() = 0;
    // Called before a clean quit.
    virtual void hidePreferences() = 0;
    virtual void minimizeWindow() = 0;
    // Closes the active window, if there is one.
    virtual void closeActiveWindow();
    // Enables the close and minimize actions when the active window has the
    // matching title-bar button.
    virtual void updateWindowActions();

    QAction* closeWindowAction() const { return mCloseWindowAction; }
    QAction* minimizeWindowAction() const { return mMinimizeWindowAction; }
    QAction* preferencesAction() const { return mPreferencesAction; }

private:
    QAction* mCloseWindowAction = nullptr;
    QAction* mMinimizeWindowAction = nullptr;
    QAction* mPreferencesAction = nullptr;
};
