// The main view model's part in the first-start wizard, until the wizard's
// flow is wired to its view model: a first start goes on as any other start
// (the loading overlay is removed once everything is ready and the settings
// are saved as usual), so a new user is never left with a covered window.

#include "MainViewModel.h"

void MainViewModel::showFirstStartWizardOverlay()
{
    queueLoadingOverlayRemoval();
}

void MainViewModel::runWizardLoadAttempt() {}
void MainViewModel::startFirstStartWizard() {}
void MainViewModel::onWizardFinished() {}
void MainViewModel::showWizardFinishedOverlay() {}
void MainViewModel::onFirstStartWizardOverlayDeleted() {}
void MainViewModel::releaseWizardViewModel() {}
void MainViewModel::setWizardLocalOutput(const ZRMX_Settings::ZRMXOutputSelector&) {}
