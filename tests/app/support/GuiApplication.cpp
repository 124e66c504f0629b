/*
 * Returns the running QApplication, or builds one from static arguments that outlive it and
 * installs the program's fonts on it; it is never deleted.
 */
#include "GuiApplication.h"

#include "GuiFonts.h"

#include <QApplication>

namespace mixora::apptest
{

QApplication* GuiApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    static int argc = 1;
    static char name[] = "mixora-gui-tests";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    InstallFonts();
    return application;
}

} // namespace mixora::apptest
