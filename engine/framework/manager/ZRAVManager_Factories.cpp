// The unit factories of the manager: filters and sinks by type code.

#include "ZRAVManager.h"
#include "ZRAVManagerPlatform.h"

#include "ZRAVFilter.h"
#include "ZRAVProcessor.h"
#include "ZRAVSink.h"
#include "ZRAVSinkPreview.h"
#include "ZRAVUnit.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVManager");

namespace
{
// Attaches the new unit to its owner, initialises it when asked and hands
// it out on success.
ZRAVResult FinishUnit(const std::shared_ptr<ZRAVUnit>& unit, std::shared_ptr<ZRAVUnit>& out,
                      const std::shared_ptr<ZRAVUnit>& owner, bool init)
{
    // The owner gets the child before Init runs: when Init fails, the unit stays the owner's child
    // and out keeps the caller's previous value.
    if (owner)
        owner->AddChildUnit(unit);
    // SetOwner is called with an empty owner too.
    unit->SetOwner(owner);
    ZRAVResult result = init ? unit->Init() : ZRAVResult(ZRAVResult::Ok);
    if (result.Succeeded())
        out = unit;
    return result;
}
} // namespace

bool ZRAVManager::RegisterFilterMaker(int32_t filterType, FilterMaker maker)
{
    // The built-in processor type and an empty maker are refused. emplace never replaces, so a
    // second maker for the same type returns false and the first one stays.
    if (filterType == ZRAVFilterTypeProcessor || !maker)
        return false;
    std::lock_guard<std::mutex> hold(m_makerMutex);
    return m_filterMakers.emplace(filterType, std::move(maker)).second;
}

void ZRAVManager::UnregisterFilterMaker(int32_t filterType)
{
    std::lock_guard<std::mutex> hold(m_makerMutex);
    m_filterMakers.erase(filterType);
}

bool ZRAVManager::RegisterSinkMaker(int32_t sinkType, SinkMaker maker)
{
    if (!maker)
        return false;
    std::lock_guard<std::mutex> hold(m_makerMutex);
    // emplace keeps the first maker registered for a sink type, so a duplicate returns false.
    return m_sinkMakers.emplace(sinkType, std::move(maker)).second;
}

void ZRAVManager::UnregisterSinkMaker(int32_t sinkType)
{
    std::lock_guard<std::mutex> hold(m_makerMutex);
    m_sinkMakers.erase(sinkType);
}

std::shared_ptr<ZRAVUnit> ZRAVManager::CreateSinkPlatformSpecific(const ZRAVSinkConfiguration& configuration)
{
    // An installed platform answers alone and the registered makers are then never asked;
    // MakeSink's preview fallback follows only an empty result.
    if (ZRAVManagerPlatform* platform = ZRAVManagerPlatform::Get())
        return platform->CreateSink(configuration);
    return CreateSinkFromMakers(configuration);
}

std::shared_ptr<ZRAVUnit> ZRAVManager::CreateSinkFromMakers(const ZRAVSinkConfiguration& configuration)
{
    SinkMaker maker;
    {
        // The maker is copied under the lock and called after it is released, so a maker may
        // register or unregister makers without deadlocking on m_makerMutex.
        std::lock_guard<std::mutex> hold(m_makerMutex);
        auto found = m_sinkMakers.find(configuration.sinkType);
        if (found != m_sinkMakers.end())
            maker = found->second;
    }
    return maker ? maker(configuration) : nullptr;
}

ZRAVResult ZRAVManager::MakeFilter(const ZRAVFilterConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                                   const std::shared_ptr<ZRAVUnit>& owner, bool init)
{
    std::shared_ptr<ZRAVUnit> unit;
    if (configuration.filterType == ZRAVFilterTypeProcessor)
    {
        unit = std::make_shared<ZRAVProcessor>(configuration);
    }
    else
    {
        FilterMaker maker;
        {
            std::lock_guard<std::mutex> hold(m_makerMutex);
            auto found = m_filterMakers.find(configuration.filterType);
            if (found != m_filterMakers.end())
                maker = found->second;
        }
        if (maker)
            unit = maker(configuration);
    }
    // Also reached when the found maker returns an empty unit.
    if (!unit)
        return ZRAVResult(ZRAVResult::ErrUnknownUnit, "no filter of type %d",
                          static_cast<int>(configuration.filterType));
    return FinishUnit(unit, out, owner, init);
}

ZRAVResult ZRAVManager::MakeSink(const ZRAVSinkConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                                 const std::shared_ptr<ZRAVUnit>& owner, bool init)
{
    std::shared_ptr<ZRAVUnit> unit = CreateSinkPlatformSpecific(configuration);
    // The built-in preview sink is only a fallback: a platform or maker sink of the preview type
    // comes first.
    if (!unit && configuration.sinkType == ZRAVSinkTypePreview)
        unit = std::make_shared<ZRAVSinkPreview>(configuration);
    if (!unit)
        return ZRAVResult(ZRAVResult::ErrUnknownUnit, "no sink of type %d", static_cast<int>(configuration.sinkType));
    return FinishUnit(unit, out, owner, init);
}

ZRAVResult ZRAVManager::CreateFilter(const ZRAVFilterConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                                     const std::shared_ptr<ZRAVUnit>& owner, bool init)
{
    ZRAVResult result = MakeFilter(configuration, out, owner, init);
    // Only a successful result is added to the filter list, so a unit whose Init failed stays out
    // of it, although FinishUnit has already attached it to its owner.
    if (result.Succeeded())
        AddFilterUnit(out);
    return result;
}

ZRAVResult ZRAVManager::CreateSink(const ZRAVSinkConfiguration& configuration, std::shared_ptr<ZRAVUnit>& out,
                                   const std::shared_ptr<ZRAVUnit>& owner, bool init)
{
    ZRAVResult result = MakeSink(configuration, out, owner, init);
    if (result.Succeeded())
    {
        // The sink list is appended directly under m_managerMutex, the lock that guards all four
        // unit lists.
        CZonThreadMutexLock hold(m_managerMutex);
        m_sinks.push_back(out);
    }
    return result;
}
