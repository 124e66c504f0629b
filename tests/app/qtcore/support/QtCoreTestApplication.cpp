/*
 * Creates the one test application on its first call, from static arguments that outlive it, and
 * returns that same object on every later call.
 */
#include "QtCoreTestApplication.h"

namespace mixora::test
{

QtCoreTestApplication* TestApplication()
{
    static int argc = 1;
    static char name[] = "qtcore-tests";
    static char* argv[] = {name, nullptr};
    static QtCoreTestApplication* application = new QtCoreTestApplication(argc, argv);
    return application;
}

} // namespace mixora::test
