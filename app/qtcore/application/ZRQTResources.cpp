#include "ZRQTResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must stand outside every namespace.
static bool RegisterQtCoreResources()
{
    Q_INIT_RESOURCE(qtcore);
    return true;
}

void ZRQTLoadLibraryResources()
{
    static const bool registered = RegisterQtCoreResources();
    (void)registered;
}
