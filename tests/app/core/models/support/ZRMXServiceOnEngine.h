#pragma once

// The mixer configuration service on the real engine and the simulated
// machine, for the test files of the model layer. Header only: every test
// file that includes it gets its own copy of the fixture (in an anonymous
// namespace) and derives its own suite name from it.

#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZonLog.h"

#include "SimDevices.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "WinUser.h"

#include "../../../../engine/device/support/UsbAudioDriverTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace mixora;

#if defined(__SANITIZE_ADDRESS__)
#define MIXORA_MODELS_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIXORA_MODELS_TEST_SANITIZED 1
#endif
#endif

// The engine counts the microphones on the driver when it starts looking
// and again when the microphone's audio interface arrives. When its count
// differs from the driver stand-in's (a suite of this process added or
// removed the microphone after the engine had counted), the simulated
// machine unplugs and plugs that interface again.
// Not in sanitizer builds: there the interface broadcast trips the vptr
// check (this process also loads Qt's web engine, whose copy of a shared
// pointer's vtable, built without type information, wins the symbol
// lookup); ctest runs every case in a process of its own, where the first
// count is right.
inline void RefreshMicrophoneDevices(bool connected)
{
#if !defined(MIXORA_MODELS_TEST_SANITIZED)
    if (ZRMXManager::GetZRMXManager()->IsMicrophoneConnected() == connected)
        return;
    static const char* const kAudioInterface = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";
    sim::UnplugDevice(kAudioInterface);
    MixoraPumpMessages();
    sim::PlugDevice(kAudioInterface);
    MixoraPumpMessages();
#else
    (void)connected;
#endif
}

// The default simulated machine with a microphone connected (once for the
// suite), the full settings file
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
        RefreshMicrophoneDevices(true);
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
    }
    static void TearDownTestSuite()
    {
        engine()->StopMixing();
        // Shut down as the program does: a firmware update that a case
        // started has ended there, its thread joined.
        engine()->Deinit();
        engine()->Init(""); // new, empty mixers release the units
        driver().MXDRV_Reset();
        RefreshMicrophoneDevices(false);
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
        for (const MXDRV_JournalEntry& entry : TakeJournal())
            if (entry.kind == 0)
                outputs.emplace_back(entry.outputType, entry.outputIndex);
        return outputs;
    }
    // Everything the driver accepted since the last call.
    std::vector<MXDRV_JournalEntry> TakeJournal()
    {
        std::vector<MXDRV_JournalEntry> entries;
        const uint32_t size = driver().MXDRV_GetJournalSize(mDevice);
        for (uint32_t n = 0; n < size; ++n)
        {
            MXDRV_JournalEntry entry{};
            driver().MXDRV_GetJournalEntry(mDevice, n, &entry);
            entries.push_back(entry);
        }
        driver().MXDRV_ClearJournal(mDevice);
        return entries;
    }

    QTemporaryDir mFolder;
    static uint32_t sDevice;
    static QTemporaryDir* sFolder;
    const uint32_t mDevice = sDevice;
};

uint32_t ZRMXServiceOnEngine::sDevice = 0;
QTemporaryDir* ZRMXServiceOnEngine::sFolder = nullptr;

// Collects the log lines written while it lives and runs a hook for those
// that the constructing thread writes, on that thread; the hook may log itself
// (it is not called again for the lines it writes).
class ScopedLogHook
{
public:
    explicit ScopedLogHook(std::function<void(const std::string&)> hook)
        : mHook(std::move(hook)), mThread(std::this_thread::get_id())
    {
        ZonLog_SetCallback(&ScopedLogHook::Receive, this);
        dbgcommand("callback");
    }
    ~ScopedLogHook()
    {
        dbgcommand("nocallback");
        ZonLog_SetCallback(nullptr, nullptr);
        ZonLog_ResetToDefaults();
    }
    ScopedLogHook(const ScopedLogHook&) = delete;
    ScopedLogHook& operator=(const ScopedLogHook&) = delete;

    int CountContaining(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        int count = 0;
        for (const std::string& line : mLines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    static void Receive(void* user, int, const char* text, int length)
    {
        auto* self = static_cast<ScopedLogHook*>(user);
        const std::string line(text, static_cast<size_t>(length));
        {
            std::lock_guard<std::mutex> hold(self->mMutex);
            self->mLines.push_back(line);
        }
        if (std::this_thread::get_id() != self->mThread || self->mInHook)
            return;
        self->mInHook = true;
        self->mHook(line);
        self->mInHook = false;
    }

    std::function<void(const std::string&)> mHook;
    const std::thread::id mThread;
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    bool mInHook = false; // only touched by the constructing thread
};

// Suspends the simulated machine for its scope; the engine's power work runs
// at once on this thread, as the program's dispatcher would run it on the GUI
// thread.
class ScopedSuspend
{
public:
    ScopedSuspend()
    {
        ZRMXManager::GetZRMXManager()->dispatcher = [](std::function<void()> task) { task(); };
        sim::Suspend();
        MixoraPumpMessages();
    }
    ~ScopedSuspend()
    {
        sim::Resume();
        MixoraPumpMessages();
        ZRMXManager::GetZRMXManager()->dispatcher = nullptr;
    }
    ScopedSuspend(const ScopedSuspend&) = delete;
    ScopedSuspend& operator=(const ScopedSuspend&) = delete;
};

} // namespace
