#pragma once

// The engine on the simulated machine with one microphone and the full
// settings file, the mixer configuration loaded: what the control server
// needs to serve requests, for the programs beside the tests (the
// benchmark, the controller tests' peer) that have no test fixture.

#include "SimDevices.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "UsbAudioDriverTestSupport.h"
#include "WinUser.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace dispatchertest
{

// The engine on the simulated machine with one microphone and the full
// settings file, as the control server's tests have it; false when the
// machine could not be set up.
inline bool StartSimulatedMachine()
{
    static QTemporaryDir folder;
    static const bool started = []
    {
        using namespace mixora;
        using mixora::test::MachineDriver;
        sim::ResetMachine();
        sim::LoadDefaultScenario();
        if (!MachineDriver().Loaded())
            return false;
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        MachineDriver().MXDRV_Reset();
        const QString file = folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json");
        if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Tervane/Mixora")) ||
            !QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"),
                         file))
            return false;
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sim::SetRoamingAppDataFolder(folder.path().toStdString());
        ZRMXManager* engine = ZRMXManager::GetZRMXManager();
        if (!engine->Init("").Succeeded())
            return false;
        engine->EnableDeviceNotification(true);
        MachineDriver().Add(110);
        MixoraPumpMessages();
        if (!engine->IsMicrophoneConnected() || !engine->LoadSettings().Succeeded())
            return false;
        ZRMXMixerConfigurationService::instance()->loadConfiguration();
        return ZRMXMixerConfigurationService::instance()->isLoadedCorrectly();
    }();
    return started;
}

} // namespace dispatchertest
