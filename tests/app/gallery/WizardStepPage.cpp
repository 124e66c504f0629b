// The page "wizard-step <0..5>": the first-start wizard overlay over the
// program's main window as the main view model fills it on the simulated
// machine (the window of the page "main-window"), shown by the overlay
// presenter as the program shows it (the window's controls disabled) and
// walked to the step as the wizard walks it; its strip pages filled as the
// wizard fills them, the monitor-mix strips naming the window's own
// monitor-mix output. Without a step: step 0.

#include "GalleryMainWindow.h"
#include "GalleryPage.h"

#include "MainViewModel.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXFirstStartAddFirstChannelPage.h"
#include "ZRMXFirstStartAllChannelsPage.h"
#include "ZRMXFirstStartSelectOutputPage.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXOverlayPresenter.h"

namespace
{

QWidget* WizardStepPage(const QStringList& arguments)
{
    QWidget* unknownStep = nullptr;
    const int step = mixora::gallery::WizardStepArgument(arguments, unknownStep);
    if (step < 0)
        return unknownStep;
    MainWindow* window = mixora::gallery::FilledMainWindow();
    if (window == nullptr)
        return nullptr;
    ZRMXOverlayPresenter& presenter = mixora::gallery::MainWindowOverlayPresenter();
    // A fresh wizard at its first step, whatever an earlier page left.
    presenter.removeOverlay();
    window->enableControls(false);
    ZRMXFirstStartWizardOverlayView* wizard = presenter.showFirstStartWizardOverlay();
    if (wizard == nullptr)
        return window;
    mixora::gallery::FillWizardPages(wizard);
    const ZRMX_Settings::ZRMXOutputSelector output = MainViewModel::instance()->localOutputViewModel()->output();
    for (OutputView* strip :
         {wizard->selectOutputPage()->localOutputView(), wizard->addFirstChannelPage()->localOutputView(),
          wizard->allChannelsPage()->localOutputView()})
        strip->setOutputSelector(output);
    mixora::gallery::WalkWizardToStep(wizard, step);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("wizard-step", WizardStepPage)
