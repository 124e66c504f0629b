// The manager's engine settings, source lists, device-change handling and
// de-initialisation.

#include "ZRAVManager.h"

#include "CZonScopeTrace.h"
#include "ZRAVDeviceCapabilitiesManager.h"
#include "ZRAVDeviceObserverSubjectInterface.h"
#include "ZRAVFileLogger.h"
#include "ZRAVManagerPlatform.h"
#include "ZRAVMemoryPoolRAM.h"
#include "ZRAVThrottledLog.h"
#include "ZonLog.h"

#include "WinSync.h"

ZON_LOG_CHANNEL("ZRAVManager");

namespace
{
// A primary source of this type is listed even when no enumeration finds it.
constexpr int32_t kNetworkSourceType = 13;
} // namespace

std::shared_ptr<ZRAVFileLogger> ZRAVManager::MakeFileLogger()
{
    return std::make_shared<ZRAVFileLogger>();
}

std::shared_ptr<ZRAVThrottledLog> ZRAVManager::MakeThrottledLog()
{
    return std::make_shared<ZRAVThrottledLog>(ZRAVDuration::OneMinute(), ZON_LOG_WRN);
}

ZRAVEngineSettings ZRAVManager::GetEngineSettings()
{
    CZonThreadMutexLock lock(m_settingsMutex);
    return m_engineSettings;
}

ZRAVResult ZRAVManager::SetEngineSettings(const ZRAVEngineSettings& settings, bool applyAsync, bool save)
{
    ZON_SCOPE_TRACE("ZRAVManager::SetEngineSettings");
    bool changed = false;
    std::string path;
    {
        // The path is copied under the lock so the save can run after the lock is released.
        CZonThreadMutexLock lock(m_settingsMutex);
        changed = m_engineSettings.Update(settings, applyAsync);
        path = m_engineSettingsPath;
    }
    if (!changed)
        return ZRAVResult::OkNoDataChanged;
    ZRAVResult result = ZRAVResult::Ok;
    if (save)
        result = GetEngineSettings().SaveToFile(path);
    return result;
}

std::vector<ZRAVSourceDescription> ZRAVManager::GetAvailableSources(int32_t sourceType, int32_t usage, bool refresh)
{
    std::vector<ZRAVSourceDescription> sources;
    bool cached = false;
    if (!refresh)
    {
        CZonThreadMutexLock lock(m_sourceListMutex);
        // The cache counts as filled by the enumerated list, not by the available one: when the
        // last enumeration found nothing, every call enumerates again.
        if (!m_enumeratedSources.empty())
        {
            sources = m_availableSources;
            cached = true;
        }
    }

    if (!cached)
    {
        std::vector<ZRAVSourceDescription> working;
        {
            // Held for the whole enumeration: refreshes run one after the
            // other.
            CZonThreadMutexLock lock(m_sourceListMutex);
            // The combined list holds the platform sources first, then the test generators, then
            // the handler's subject sources, which are only asked for while the handler is active,
            // that is, after its Init.
            std::vector<ZRAVSourceDescription> fresh = GetAvailableSourcesPlatformSpecific();
            const std::vector<ZRAVSourceDescription> generators = GetTestGeneratorSources();
            fresh.insert(fresh.end(), generators.begin(), generators.end());
            if (m_deviceChangeHandler.IsActive())
            {
                const std::vector<ZRAVSourceDescription> own = m_deviceChangeHandler.GetSubjectSources();
                fresh.insert(fresh.end(), own.begin(), own.end());
            }
            m_enumeratedSources.swap(fresh);
            working = m_enumeratedSources;
        }

        // The settings are read after the source lock is released, so the two locks are not held
        // together here.
        const ZRAVSourceSelector primary = GetEngineSettings().primarySource;
        // A network primary source that no enumeration lists is appended so it stays selectable.
        // For example, with primary type 13 at path P and no type-13 entry at path P, one entry is
        // added, even when a type-13 entry at another path exists.
        if (primary.sourceDeviceType == kNetworkSourceType)
        {
            bool listed = false;
            for (const ZRAVSourceDescription& source : working)
                listed = listed ||
                         (source.sourceType == kNetworkSourceType && source.devicePath == primary.sourceDevicePath);
            if (!listed)
                working.emplace_back("Panecast", kNetworkSourceType, 0, primary.sourceDevicePath, std::string());
        }

        // The result is published under the lock again; working also holds the added network
        // entry, while m_enumeratedSources keeps only what was enumerated.
        CZonThreadMutexLock lock(m_sourceListMutex);
        m_availableSources = working;
        ZON_INF("ZRAVManager::GetAvailableSources", "#### Device Observer: Update source list - found %d sources",
                static_cast<int>(m_availableSources.size()));
        sources = m_availableSources;
    }

    // A zero leaves that field unfiltered: sourceType 5 with usage 0 keeps every type-5 source,
    // whatever its usage.
    if (sourceType != 0 || usage != 0)
    {
        std::vector<ZRAVSourceDescription> filtered;
        for (const ZRAVSourceDescription& source : sources)
        {
            if ((sourceType == 0 || source.sourceType == sourceType) && (usage == 0 || source.usage == usage))
                filtered.push_back(source);
        }
        sources.swap(filtered);
    }
    return sources;
}

void ZRAVManager::Deinit()
{
    ZON_SCOPE_TRACE("ZRAVManager::Deinit");
    DumpActiveUnitList();
    // The flag drops and the handler stops observing before the units are released, so no device
    // change is handled while they are torn down.
    m_initialized = false;
    m_deviceChangeHandler.Deinit();
    DeinitUnits();

    // FreeAll only empties the pool; the manager keeps the pool object until the next Init
    // replaces it.
    if (std::shared_ptr<ZRAVMemoryPoolRAM> pool = GetMemoryPoolRAM())
    {
        pool->FreeAll();
        ZON_INF("ZRAVManager::Deinit", "%s", "... RAM pool done");
    }
    GetEngineSettings().SaveToFile(m_engineSettingsPath);
    timeEndPeriod(1);
    DeinitManagerPlatformSpecific();
}

void ZRAVManager::SetDeviceObserverSubjectFactory(DeviceObserverSubjectFactory factory)
{
    std::lock_guard<std::mutex> lock(m_subjectFactoryMutex);
    m_subjectFactory = std::move(factory);
}

// The platform part: the installed platform's, or nothing. The test
// factory of subjects, when set, comes before the platform's subjects.

std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>>
ZRAVManager::CreateDeviceObserverSubjectsPlatformSpecific()
{
    DeviceObserverSubjectFactory factory;
    {
        std::lock_guard<std::mutex> lock(m_subjectFactoryMutex);
        // The factory is copied under the lock and called outside it, so the factory itself may
        // call SetDeviceObserverSubjectFactory without deadlock.
        factory = m_subjectFactory;
    }
    // A set factory wins even when a platform is installed.
    if (factory)
        return factory();
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
        return platform->CreateDeviceObserverSubjects();
    return {};
}

std::vector<ZRAVSourceDescription> ZRAVManager::GetAvailableSourcesPlatformSpecific()
{
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
        return platform->GetAvailableSources();
    // Without a platform, no sources are returned; the capability manager is initialised with an
    // empty argument while it reports no capabilities, and a failure is only logged.
    ZRAVDeviceCapabilitiesManager& capabilities = ZRAVDeviceCapabilitiesManager::GetInstance();
    if (!capabilities.HasCapabilities())
    {
        const ZRAVResult result = capabilities.Init(std::string());
        if (result.Failed())
            result.LogError("%s", "GetAvailableSourcesPlatformSpecific()");
    }
    return {};
}

ZRAVResult ZRAVManager::InitManagerPlatformSpecific()
{
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
        return platform->InitManager();
    // OkNoDataChanged marks that no platform step ran; it is not a failure.
    return ZRAVResult::OkNoDataChanged;
}

void ZRAVManager::DeinitManagerPlatformSpecific()
{
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
    {
        platform->DeinitManager();
        return;
    }
    ZON_SCOPE_TRACE("DeinitManagerPlatformSpecific");
}

void ZRAVManager::DestroyPlatformSpecific()
{
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
        platform->Destroy();
}
