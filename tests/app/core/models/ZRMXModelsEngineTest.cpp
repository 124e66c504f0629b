#include "MainModel.h"
#include "ZRMXChannelListModel.h"
#include "InputMixerModel.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"

#include "SimDevices.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "WinUser.h"

#include "../../../engine/device/support/UsbAudioDriverTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace
{

using namespace mixora;
using ZRMX_Settings::ZRMXInputSelector;

// The default simulated machine with a microphone connected (once for the
// suite: the engine's microphone helper follows a device that went and came
// back only through the engine's own device refresh), the full settings file
// loaded by a freshly initialised engine for each test, and the service
// loaded from it with the microphone's headphones as the monitor mix's output.
class ZRMXServiceOnEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sim::ResetMachine();
        sim::LoadDefaultScenario();
        ASSERT_TRUE(driver().Loaded()) << MIXORA_USB_AUDIO_DRIVER;
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        sFolder = new QTemporaryDir();
        ASSERT_TRUE(WriteSettings(*sFolder));
        engine()->StopMixing();
        ASSERT_TRUE(engine()->Init("").Succeeded());
        engine()->EnableDeviceNotification(true);
        sDevice = driver().Add(110);
        Update();
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
    }
    static void TearDownTestSuite()
    {
        engine()->StopMixing();
        engine()->Init(""); // new, empty mixers release the units
        driver().MXDRV_Reset();
        Update();
        sim::SetRoamingAppDataFolder("");
        sim::ResetMachine();
        delete sFolder;
        sFolder = nullptr;
    }
    // A settings folder holding the full settings file, made the machine's.
    static bool WriteSettings(const QTemporaryDir& folder)
    {
        const QString file = folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json");
        if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Tervane/Mixora")) ||
            !QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"), file))
            return false;
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sim::SetRoamingAppDataFolder(folder.path().toStdString());
        return true;
    }
    void SetUp() override
    {
        ASSERT_TRUE(WriteSettings(mFolder));
        engine()->StopMixing();
        ASSERT_TRUE(engine()->LoadSettings().Succeeded());
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
        service()->loadConfiguration();
        ASSERT_TRUE(service()->isLoadedCorrectly());
        service()->setLocalOutput(engine()->GetMainMicrophoneOutput(), true);
        driver().MXDRV_ClearJournal(mDevice);
    }
    void TearDown() override
    {
        engine()->StopMixing();
        sim::SetRoamingAppDataFolder(sFolder->path().toStdString());
    }
    static test::UsbAudioDriverControl& driver() { return test::MachineDriver(); }
    // The engine hears of devices that came or went.
    static void Update() { MixoraPumpMessages(); }
    static ZRMXManager* engine() { return ZRMXManager::GetZRMXManager(); }
    static ZRMXMixerConfigurationService* service() { return ZRMXMixerConfigurationService::instance(); }

    // Crosspoint gain changes the driver accepted since the last call, as
    // (output type, output index) pairs.
    std::vector<std::pair<int, uint32_t>> TakeCrosspoints()
    {
        std::vector<std::pair<int, uint32_t>> outputs;
        const uint32_t size = driver().MXDRV_GetJournalSize(mDevice);
        for (uint32_t n = 0; n < size; ++n)
        {
            MXDRV_JournalEntry entry{};
            driver().MXDRV_GetJournalEntry(mDevice, n, &entry);
            if (entry.kind == 0)
                outputs.emplace_back(entry.outputType, entry.outputIndex);
        }
        driver().MXDRV_ClearJournal(mDevice);
        return outputs;
    }

    QTemporaryDir mFolder;
    static uint32_t sDevice;
    static QTemporaryDir* sFolder;
    const uint32_t mDevice = sDevice;
};

uint32_t ZRMXServiceOnEngine::sDevice = 0;
QTemporaryDir* ZRMXServiceOnEngine::sFolder = nullptr;

TEST_F(ZRMXServiceOnEngine, EachConfigurationReappliesTheWholeLayout)
{
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    const auto first = TakeCrosspoints();
    EXPECT_FALSE(first.empty());
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    const auto second = TakeCrosspoints();
    EXPECT_FALSE(second.empty());
    using Outputs = std::set<std::pair<int, uint32_t>>;
    EXPECT_EQ(Outputs(first.begin(), first.end()), Outputs(second.begin(), second.end()));
}

TEST_F(ZRMXServiceOnEngine, ResettingTheSettingsRestartsMixingFromTheResetLayout)
{
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    engine()->StopMixing();
    TakeCrosspoints();
    MainModel model;
    ASSERT_TRUE(model.resetSettings());
    EXPECT_FALSE(TakeCrosspoints().empty());
    EXPECT_TRUE(engine()->IsMixing());
}

} // namespace
