#include "FirmwareServiceTestSupport.h"

#include "ZRMXUpdateProgressDialog.h"
#include "support/MainViewModelProcess.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

namespace firmwaretest
{

void Application()
{
    static int argc = 1;
    static char name[] = "firmware-tests";
    static char* argv[] = {name, nullptr};
    // The statics keep argc and argv alive for as long as the application object, which Qt
    // requires.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    mixora::apptest::PrepareMainViewModelProcess();
}

DialogUser::DialogUser(QWidget* parent) : mParent(parent)
{
    QObject::connect(&mTimer, &QTimer::timeout, [this] { check(); });
    mTimer.start(5);
}

DialogUser::~DialogUser()
{
    mTimer.stop();
}

ZRMXUpdateProgressDialog* DialogUser::dialog() const
{
    // QPointer turns null once the parent is destroyed, so this then yields nullptr.
    return mParent ? mParent->findChild<ZRMXUpdateProgressDialog*>() : nullptr;
}

void DialogUser::check()
{
    ZRMXUpdateProgressDialog* shown = dialog();
    // After the first press, later ticks stop here, so the view is recorded and the button clicked
    // only once.
    if (shown == nullptr || !shown->isVisible() || !shown->button()->isVisible() || mView.pressed)
        return;
    mView.title = shown->windowTitle();
    mView.text = shown->labelText();
    mView.buttonText = shown->button()->text();
    const auto* bar = shown->findChild<QProgressBar*>();
    mView.barVisible = bar != nullptr && bar->isVisible();
    mView.dialogStyleSheet = shown->styleSheet();
    mView.buttonStyleSheet = shown->button()->styleSheet();
    // With pressing off, each tick records the view again.
    if (!mPressing)
        return;
    if (mBeforePress)
        mBeforePress();
    mView.pressed = true;
    shown->button()->click();
}

} // namespace firmwaretest
