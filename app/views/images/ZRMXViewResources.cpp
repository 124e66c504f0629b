#include "ZRMXViewResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must stand outside every namespace.
static bool RegisterViewResources()
{
    Q_INIT_RESOURCE(viewimages);
    return true;
}

void ZRMXLoadViewResources()
{
    static const bool registered = RegisterViewResources();
    (void)registered;
}
