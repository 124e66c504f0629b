#pragma once

// The engine of a suite on a first start: the settings folder holds no file.

#include "../../core/models/support/MicrophoneEngineFixture.h"
#include "support/ViewModelsTestApplication.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace mixora::test
{

// Starts the engine of a suite on a machine whose settings folder holds no
// file (its first start), with the first microphone model on the bus; the
// folder becomes the fixture's suite folder. Called by SetUpTestSuite of the
// derived suite.
class FirstStartEngineFixture : public MicrophoneEngineFixture
{
protected:
    static void StartEngineWithoutSettings()
    {
        ViewModelsTestApplication();
        sim::ResetMachine();
        sim::LoadDefaultScenario();
        ASSERT_TRUE(driver().Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        sSuiteFolder = std::make_unique<QTemporaryDir>();
        sim::SetRoamingAppDataFolder(sSuiteFolder->path().toStdString());
        engine()->StopMixing();
        ASSERT_TRUE(engine()->Init("").Succeeded());
        engine()->EnableDeviceNotification(true);
        sDevice = driver().Add(110);
        Update();
        Unplug();
        Plug();
        WaitForSetUpAnnouncements();
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
    }
};

} // namespace mixora::test
