/*
 * Returns one QApplication for the whole test process, built by a lambda that initializes a
 * function-local static, so the set-up steps run only on the first call and later calls get the
 * same pointer.
 */
#include "ViewModelsTestApplication.h"

#include "ZRMXViewResources.h"
#include "ZRQTSWUpdateDialog.h"
#include "support/GuiFonts.h"
#include "support/MainViewModelProcess.h"

#include <QApplication>

namespace mixora::test
{

QApplication* ViewModelsTestApplication()
{
    // Static because QApplication keeps references to argc and argv for its lifetime, so stack
    // locals would dangle.
    static int argc = 1;
    static char name[] = "view-model-tests";
    static char* argv[] = {name, nullptr};
    // The application is never deleted, so it lives until the process exits.
    static QApplication* application = []
    {
        auto* made = new QApplication(argc, argv);
        ZRMXLoadViewResources();
        mixora::apptest::InstallFonts();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.3.2092"));
        qRegisterMetaType<ZRQTSWUpdateDialog::CheckType>();
        qRegisterMetaType<ZRQTSWUpdateDialog::UpdateState>();
        mixora::apptest::PrepareMainViewModelProcess();
        return made;
    }();
    return application;
}

} // namespace mixora::test
