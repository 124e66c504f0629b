// The main view model's part in the first-start wizard, until the wizard's
// view model exists: the window stays covered and saving stays blocked.

#include "MainViewModel.h"

#include "ZRMXManager.h"

void MainViewModel::showFirstStartWizardOverlay()
{
    if (mFirstStartWizardRunning)
        return;
    coverWindow();
    mFirstStartWizardRunning = true;
    ZRMXManager::GetZRMXManager()->setSaveSettingsAllowed(false);
}

void MainViewModel::runWizardLoadAttempt() {}
void MainViewModel::startFirstStartWizard() {}
void MainViewModel::onWizardFinished() {}
void MainViewModel::showWizardFinishedOverlay() {}
void MainViewModel::onFirstStartWizardOverlayDeleted() {}
void MainViewModel::releaseWizardViewModel() {}
void MainViewModel::setWizardLocalOutput(const ZRMX_Settings::ZRMXOutputSelector&) {}
