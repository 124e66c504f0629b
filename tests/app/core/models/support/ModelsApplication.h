#pragma once

// The model tests' application object, made on the first call (or the one
// the process already has) and never destroyed. The hardware-settings
// reader's timer needs an event loop on this thread.

#include <QApplication>

namespace mixora::test
{

inline QApplication* ModelsApplication()
{
    static int argc = 1;
    static char name[] = "MixoraModelsTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
                                           ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                           : new QApplication(argc, argv);
    return application;
}

} // namespace mixora::test
