#pragma once

// A freshly initialised engine on the default simulated machine, with one
// simulated microphone of a chosen model on the bus for the whole suite and
// the full settings file loaded for each test. The microphone can be
// unplugged and plugged in again; the engine hears of it through the
// simulated device notifications.

#include "ZRMXManager.h"

#include "SimDevices.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "WinUser.h"

#include "../../../../engine/device/support/UsbAudioDriverTestSupport.h"
#include "ModelsApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mixora::test
{

class MicrophoneEngineFixture : public ::testing::Test
{
protected:
    // Called by SetUpTestSuite of the derived suite with its microphone model.
    static void StartEngine(uint16_t productId)
    {
        ASSERT_NE(nullptr, ModelsApplication());
        sim::ResetMachine();
        sim::LoadDefaultScenario();
        ASSERT_TRUE(driver().Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        sSuiteFolder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(WriteSettings(*sSuiteFolder));
        engine()->StopMixing();
        ASSERT_TRUE(engine()->Init("").Succeeded());
        engine()->EnableDeviceNotification(true);
        sDevice = driver().Add(productId);
        Update();
        // The engine follows the model now on the bus (it may still hold
        // another suite's) when the machine announces it again.
        Unplug();
        Plug();
        WaitForSetUpAnnouncements();
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
    }
    // The machine announces endpoint changes from a thread of its own: those
    // of the suite's set-up reach the engine before a case installs a
    // dispatcher, so that the case hears only the changes it makes.
    static void WaitForSetUpAnnouncements() { sim::WaitForNotifications(); }
    // The engine is told that the microphone went, so that later suites find
    // the machine as they expect it.
    static void StopEngine()
    {
        engine()->StopMixing();
        if (engine()->IsMicrophoneConnected())
            Unplug();
        // Shut down as the program does: a firmware update that a case
        // started has ended there, its thread joined.
        engine()->Deinit();
        engine()->Init(""); // new, empty mixers release the units
        driver().MXDRV_Reset();
        Update();
        sim::SetRoamingAppDataFolder("");
        sim::ResetMachine();
        sSuiteFolder.reset();
    }
    // A settings folder holding the full settings file, made the machine's.
    static bool WriteSettings(const QTemporaryDir& folder)
    {
        const QString file = folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json");
        if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Tervane/Mixora")))
            return false;
        QFile::remove(file);
        if (!QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"),
                         file))
            return false;
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sim::SetRoamingAppDataFolder(folder.path().toStdString());
        return true;
    }
    static QString SettingsFile(const QTemporaryDir& folder)
    {
        return folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json");
    }

    void SetUp() override
    {
        ASSERT_TRUE(WriteSettings(mFolder));
        engine()->StopMixing();
        if (!engine()->IsMicrophoneConnected())
            Plug();
        ASSERT_TRUE(engine()->LoadSettings().Succeeded());
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
    }
    void TearDown() override
    {
        engine()->StopMixing();
        if (!engine()->IsMicrophoneConnected())
            Plug();
        sim::SetRoamingAppDataFolder(sSuiteFolder->path().toStdString());
    }

    static UsbAudioDriverControl& driver() { return MachineDriver(); }
    // The engine hears of devices that came or went.
    static void Update() { MixoraPumpMessages(); }
    static ZRMXManager* engine() { return ZRMXManager::GetZRMXManager(); }

    // The microphone's USB device in the machine's device tree.
    static std::string UsbDeviceId()
    {
        for (const std::string& id : sim::DeviceIds())
            if (id.find("\\MX0000001") != std::string::npos)
                return id;
        return std::string();
    }
    // Off the bus and out of the machine: the driver loses it, its endpoints
    // go and the removal is announced.
    static void Unplug()
    {
        driver().MXDRV_UnplugDevice(sDevice);
        sim::UnplugDevice(UsbDeviceId());
        Update();
    }
    static void Plug()
    {
        driver().MXDRV_PlugDevice(sDevice);
        sim::PlugDevice(UsbDeviceId());
        Update();
    }

    // The microphone's settings memory as the device holds it.
    static std::vector<uint8_t> DeviceBlock()
    {
        std::vector<uint8_t> bytes(32);
        bytes.resize(driver().MXDRV_GetSettingsBlock(sDevice, bytes.data(), 32));
        return bytes;
    }
    static bool SetDeviceBlock(const std::vector<uint8_t>& bytes)
    {
        return driver().MXDRV_SetSettingsBlock(sDevice, bytes.data(), static_cast<uint32_t>(bytes.size())) == 1;
    }
    // Settings writes the device received so far.
    static uint32_t DeviceBlockWrites()
    {
        uint32_t gets = 0;
        uint32_t sets = 0;
        driver().MXDRV_GetSettingsRequestCounts(sDevice, &gets, &sets);
        return sets;
    }

    QTemporaryDir mFolder;
    static inline uint32_t sDevice = 0;
    static inline std::unique_ptr<QTemporaryDir> sSuiteFolder;
};

} // namespace mixora::test
