// The manager's registry of live units: pipelines, sources, sinks and
// filters, their descriptions and the unit dump.

#include "ZRAVManager.h"

#include <iomanip>
#include <sstream>

#include "KVCMap.h"
#include "ZRAVConstants.h"
#include "ZRAVFilter.h"
#include "ZRAVPinMode.h"
#include "ZRAVQueueStatistics.h"
#include "ZRAVSink.h"
#include "ZRAVSource.h"
#include "ZRAVUnit.h"
#include "ZRAVUnitInputPin.h"
#include "ZRAVUnitOutputPin.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVManager");

namespace
{
// Removes every entry equal to unit, not just the first, and reports through found whether the
// list shrank, so a unit added twice goes away in one call.
void RemoveAll(std::list<std::shared_ptr<ZRAVUnit>>& list, const std::shared_ptr<ZRAVUnit>& unit, bool& found)
{
    const size_t before = list.size();
    list.remove(unit);
    found = list.size() != before;
}

// Binary megabytes for the unit dump: 3145728 bytes gives 3.0.
double Megabytes(int64_t bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}
} // namespace

void ZRAVManager::AddFilterUnit(const std::shared_ptr<ZRAVUnit>& unit)
{
    // A null unit is ignored. Duplicates are not checked, so the same filter can sit in the list
    // more than once.
    if (!unit)
        return;
    CZonThreadMutexLock hold(m_managerMutex);
    m_filters.push_back(unit);
}

void ZRAVManager::RemoveFilterUnit(const std::shared_ptr<ZRAVUnit>& unit)
{
    // Taken out under the mutex, released after it: the unit's teardown may
    // come back here.
    std::shared_ptr<ZRAVUnit> keep = unit;
    CZonThreadMutexLock hold(m_managerMutex);
    // Removes every copy of the unit and does nothing when it is absent; there is no result to
    // tell the two apart.
    m_filters.remove(unit);
}

ZRAVResult ZRAVManager::RemoveUnit(const std::shared_ptr<ZRAVUnit>& unit)
{
    if (!unit)
        return ZRAVResult::ErrNullPointer;
    // Keeps the unit alive until the lists are left: dropping its last
    // reference inside the mutex would run its teardown there.
    std::shared_ptr<ZRAVUnit> keep = unit;
    // The owner is found and detached before the manager mutex is taken here, because
    // FindUnitByObjectID locks that mutex itself through GetAllUnits.
    const std::string ownerId = unit->GetOwnerObjectID();
    if (!ownerId.empty())
        if (std::shared_ptr<ZRAVUnit> owner = FindUnitByObjectID(ownerId))
            owner->RemoveChildUnit(unit);

    CZonThreadMutexLock hold(m_managerMutex);
    bool found = false;
    // Searches sources, then sinks, then filters, and stops at the first list that held the unit.
    // m_pipelines is not searched, so a pipeline gives ErrNotFound.
    RemoveAll(m_sources, unit, found);
    if (found)
    {
        ZON_INF("ZRAVManager::RemoveUnit", "Source <%s>", unit->GetFriendlyName().c_str());
        return ZRAVResult::Ok;
    }
    RemoveAll(m_sinks, unit, found);
    if (found)
    {
        ZON_INF("ZRAVManager::RemoveUnit", "Sink <%s>", unit->GetFriendlyName().c_str());
        return ZRAVResult::Ok;
    }
    RemoveAll(m_filters, unit, found);
    if (found)
    {
        ZON_INF("ZRAVManager::RemoveUnit", "Filter <%s>", unit->GetFriendlyName().c_str());
        return ZRAVResult::Ok;
    }
    return ZRAVResult::ErrNotFound;
}

std::list<std::shared_ptr<ZRAVUnit>> ZRAVManager::GetAllUnits()
{
    CZonThreadMutexLock hold(m_managerMutex);
    // Returns a copy taken under the mutex, in the order pipelines, sources, filters, sinks, so
    // callers can walk it without holding the lock.
    std::list<std::shared_ptr<ZRAVUnit>> all(m_pipelines);
    all.insert(all.end(), m_sources.begin(), m_sources.end());
    all.insert(all.end(), m_filters.begin(), m_filters.end());
    all.insert(all.end(), m_sinks.begin(), m_sinks.end());
    return all;
}

std::shared_ptr<ZRAVUnit> ZRAVManager::FindUnitByObjectID(const std::string& objectId)
{
    // Linear search over that snapshot. When two units share an ID, the first in snapshot order
    // wins.
    for (const auto& unit : GetAllUnits())
        if (unit->GetObjectID() == objectId)
            return unit;
    return nullptr;
}

ZRAVUnitDescription ZRAVManager::GetUnitDescriptionByObjectID(const std::string& objectId)
{
    if (std::shared_ptr<ZRAVUnit> unit = FindUnitByObjectID(objectId))
        return DescribeUnit(unit);
    // An unknown ID gives a default-constructed description rather than an error.
    return ZRAVUnitDescription();
}

ZRAVUnitDescription ZRAVManager::DescribeUnit(const std::shared_ptr<ZRAVUnit>& unit)
{
    ZRAVUnitDescription description;
    if (!unit)
        return description;
    description.name = unit->GetFriendlyName();
    // No pipeline class exists: units of no other kind are pipelines.
    if (dynamic_cast<ZRAVSource*>(unit.get()) != nullptr)
        description.kind = ZRAVUnitDescription::kKindSource;
    else if (dynamic_cast<ZRAVSink*>(unit.get()) != nullptr)
        description.kind = ZRAVUnitDescription::kKindSink;
    else if (dynamic_cast<ZRAVFilter*>(unit.get()) != nullptr)
        description.kind = ZRAVUnitDescription::kKindFilter;
    else
        description.kind = ZRAVUnitDescription::kKindPipeline;
    // The casts run in order source, sink, filter, so a class derived from more than one of these
    // is reported as the first that matches.
    description.objectID = unit->GetObjectID();
    description.owned = unit->HasOwner();
    description.ownerName = unit->GetOwnerName();
    description.ownerObjectID = unit->GetOwnerObjectID();
    description.infoText = unit->GetInfoText();
    return description;
}

std::shared_ptr<ZRAVUnit> ZRAVManager::GetPipelineByKind(int32_t)
{
    // No unit of this engine carries a pipeline kind, and nothing registers
    // pipelines.
    return nullptr;
}

std::shared_ptr<ZRAVUnit> ZRAVManager::GetMainPipeline()
{
    // GetPipelineByKind ignores its argument and returns null, so this is null and
    // GetMainPipelineObjectID gives an empty string.
    return GetPipelineByKind(1);
}

std::string ZRAVManager::GetMainPipelineObjectID()
{
    std::shared_ptr<ZRAVUnit> pipeline = GetMainPipeline();
    return pipeline ? pipeline->GetObjectID() : std::string();
}

std::vector<ZRAVSourceDescription> ZRAVManager::GetActiveSourceDescriptions(const std::shared_ptr<ZRAVUnit>& owner)
{
    std::vector<ZRAVSourceDescription> descriptions;
    CZonThreadMutexLock hold(m_managerMutex);
    for (const auto& unit : m_sources)
    {
        // A null owner selects every source. Otherwise only sources owned by that unit are
        // described.
        if (owner && !unit->IsOwnedBy(owner))
            continue;
        ZRAVSourceDescription description;
        // Assigning through the base reference fills only the common fields from DescribeUnit. The
        // source-specific fields follow and stay at their defaults for a unit that is not a
        // ZRAVSource.
        static_cast<ZRAVUnitDescription&>(description) = DescribeUnit(unit);
        if (auto* source = dynamic_cast<ZRAVSource*>(unit.get()))
        {
            description.sourceType = source->GetSourceType();
            description.usage = source->GetSourceUsage();
        }
        // devicePath is set only when the property exists; otherwise it keeps its default.
        if (unit->HasProperty(kZRAVKeyDevicePath))
            description.devicePath = unit->GetStringProperty(kZRAVKeyDevicePath);
        descriptions.push_back(std::move(description));
    }
    return descriptions;
}

std::list<std::shared_ptr<ZRAVUnit>> ZRAVManager::GetOwnedUnits(const std::shared_ptr<ZRAVUnit>& unit,
                                                                const std::list<std::shared_ptr<ZRAVUnit>>& allUnits,
                                                                bool recursive)
{
    std::list<std::shared_ptr<ZRAVUnit>> owned;
    if (!unit)
        return owned;
    const std::string id = unit->GetObjectID();
    for (const auto& candidate : allUnits)
    {
        // Ownership is matched by the owner's object ID string within allUnits, and a unit never
        // counts as its own child.
        if (candidate == unit || candidate->GetOwnerObjectID() != id)
            continue;
        owned.push_back(candidate);
        if (recursive)
        {
            // Depth first: each child is followed by its own descendants. For A owning B and D,
            // and B owning C, the result is B, C, D. splice moves the nodes without copying them.
            std::list<std::shared_ptr<ZRAVUnit>> below = GetOwnedUnits(candidate, allUnits, true);
            owned.splice(owned.end(), below);
        }
    }
    return owned;
}

void ZRAVManager::GetPinDescriptions(const std::string& objectId, std::vector<ZRAVQueueStatistics>& inputs,
                                     std::vector<ZRAVQueueStatistics>& outputs)
{
    // Both outputs are cleared first, so every early return leaves them empty.
    inputs.clear();
    outputs.clear();
    if (!IsInitialized())
        return;
    std::shared_ptr<ZRAVUnit> unit;
    for (const auto& candidate : GetAllUnits())
    {
        // Only an initialized unit counts; an uninitialized unit with the ID is passed over.
        if (candidate->IsInitialized() && candidate->GetObjectID() == objectId)
        {
            unit = candidate;
            break;
        }
    }
    if (!unit)
        return;
    for (int32_t i = 0; i < unit->GetNumberOfInputPins(); ++i)
    {
        std::shared_ptr<ZRAVUnitInputPin> pin = unit->GetInputPin(i);
        ZRAVQueueStatistics statistics;
        // Pins whose statistics cannot be read are skipped. pinNumber keeps the real pin index, so
        // the numbers in the result can have gaps.
        if (pin && pin->GetPinStatistics(&statistics).Succeeded())
        {
            statistics.isInput = true;
            statistics.pinNumber = i;
            inputs.push_back(statistics);
        }
    }
    for (int32_t i = 0; i < unit->GetNumberOfOutputPins(); ++i)
    {
        std::shared_ptr<ZRAVUnitOutputPin> pin = unit->GetOutputPin(i);
        ZRAVQueueStatistics statistics;
        if (pin && pin->GetPinStatistics(&statistics).Succeeded())
        {
            statistics.isInput = false;
            statistics.pinNumber = i;
            outputs.push_back(statistics);
        }
    }
}

void ZRAVManager::AppendPinLines(std::ostringstream& text, const std::string& prefix,
                                 const ZRAVQueueStatistics& statistics)
{
    const auto mode = static_cast<ZRAVPinMode>(statistics.pinMode);
    const bool passthrough = mode == ZRAVPinMode::Passthrough;
    // std::fixed and the precision stay set on the stream, so the frame rate prints with 2
    // decimals and the buffer figures with 1. pinNumber is an integer and is not affected.
    text << prefix << (statistics.isInput ? "IN  " : "OUT ") << statistics.pinNumber << " \t("
         << ZRAVPinMode_GetName(mode) << "): " << std::fixed << std::setprecision(2) << statistics.frameRate << " fps ";
    // Passthrough pins print only the rate and the first timestamp; other pins add queue fill,
    // limits, last timestamp and the span between the two.
    if (!passthrough)
        text << std::fixed << std::setprecision(1) << static_cast<double>(statistics.queuedBuffers) << " buffers with "
             << Megabytes(statistics.queuedBytes) << " MB "
             << "(max: " << static_cast<double>(statistics.maxBuffers) << " buffers, " << Megabytes(statistics.maxBytes)
             << " MB)";
    text << "\n" << prefix << "\t" << ZRAVDuration(statistics.firstTimestamp.GetUSeconds()).ToString();
    if (!passthrough)
        text << " - " << ZRAVDuration(statistics.lastTimestamp.GetUSeconds()).ToString() << " => "
             << (statistics.lastTimestamp - statistics.firstTimestamp).ToString();
    text << "\n";
}

void ZRAVManager::AppendUnitTree(std::ostringstream& text, const std::shared_ptr<ZRAVUnit>& unit,
                                 const std::list<std::shared_ptr<ZRAVUnit>>& allUnits, int depth, bool verbose,
                                 int guard)
{
    // Four spaces per depth level before "| ": depth 2 gives eight spaces.
    const std::string prefix = std::string(static_cast<size_t>(depth) * 4, ' ') + "| ";
    text << prefix << unit->GetFriendlyName();
    // The state is shown only when the unit is not Running.
    if (unit->GetUnitState() != ZRAVUnitState::Running)
        text << " (" << GetUnitStateName(unit->GetUnitState()) << ")";
    text << "\n";
    if (verbose)
    {
        std::vector<ZRAVQueueStatistics> inputs;
        std::vector<ZRAVQueueStatistics> outputs;
        // GetPinDescriptions looks the unit up again by object ID, so pin lines appear only for
        // initialized units.
        GetPinDescriptions(unit->GetObjectID(), inputs, outputs);
        for (const auto& statistics : inputs)
            AppendPinLines(text, prefix, statistics);
        for (const auto& statistics : outputs)
            AppendPinLines(text, prefix, statistics);
        if (KVCMap* table = unit->GetObjectProperties())
        {
            const std::string listing = table->GetContentString(prefix, unit);
            if (!listing.empty())
                text << listing << "\n";
        }
    }
    // Ownership chains are short; the guard only stops a cycle.
    if (guard <= 0)
        return;
    // Children are direct owned units only; the recursion into AppendUnitTree handles deeper
    // levels, each one with one less guard.
    for (const auto& child : GetOwnedUnits(unit, allUnits, false))
        AppendUnitTree(text, child, allUnits, depth + 1, verbose, guard - 1);
}

std::string ZRAVManager::GetActiveUnitListText(bool verbose)
{
    // One snapshot serves both the count and the tree, so the header's count matches the units
    // walked.
    const std::list<std::shared_ptr<ZRAVUnit>> all = GetAllUnits();
    std::ostringstream text;
    text << std::string(40, '=') << "\n";
    text << all.size() << " ACTIVE UNITS"
         << "\n";
    if (!all.empty())
    {
        text << std::string(40, '-') << "\n";
        for (const auto& unit : all)
            if (!unit->HasOwner())
                AppendUnitTree(text, unit, all, 0, verbose, 64);
    }
    text << std::string(40, '=');
    return text.str();
}

void ZRAVManager::DumpActiveUnitList()
{
    // The dump is always non-verbose: names and states only.
    ZON_INF("ZRAVManager::DumpActiveUnitList", "\n%s", GetActiveUnitListText(false).c_str());
}

void ZRAVManager::DeinitUnits()
{
    std::list<std::shared_ptr<ZRAVUnit>> pipelines;
    {
        CZonThreadMutexLock hold(m_managerMutex);
        // The pipelines are copied under the lock and paused outside it, so SetUnitState runs
        // without the manager mutex held.
        pipelines = m_pipelines;
    }
    for (const auto& pipeline : pipelines)
        pipeline->SetUnitState(ZRAVUnitState::Paused);
    ZON_INF("ZRAVManager::Deinit", "... all pipelines paused");
    ZON_INF("ZRAVManager::Deinit", "Removing units");

    std::list<std::shared_ptr<ZRAVUnit>> sinks, sources, filters;
    // Cleared so the swap below leaves m_pipelines empty instead of putting the old copy back.
    pipelines.clear();
    {
        CZonThreadMutexLock hold(m_managerMutex);
        // Every list is emptied under one lock before any Deinit runs. A RemoveUnit called during
        // teardown finds nothing, and the units are released when these locals go at the end,
        // outside the lock.
        sinks.swap(m_sinks);
        pipelines.swap(m_pipelines);
        sources.swap(m_sources);
        filters.swap(m_filters);
    }
    ZON_INF("ZRAVManager::Deinit", "... all unit lists cleared");
    // Teardown order is sinks, pipelines, sources, then filters.
    for (const auto& sink : sinks)
        sink->Deinit();
    ZON_INF("ZRAVManager::Deinit", "... sinks done");
    for (const auto& pipeline : pipelines)
        pipeline->Deinit();
    ZON_INF("ZRAVManager::Deinit", "... pipelines done");
    for (const auto& source : sources)
    {
        source->Deinit();
        ZON_INF("ZRAVManager::Deinit", "...... source done (%s)", source->GetFriendlyName().c_str());
    }
    ZON_INF("ZRAVManager::Deinit", "... sources done");
    for (const auto& filter : filters)
        filter->Deinit();
    ZON_INF("ZRAVManager::Deinit", "... filters done");
    ZON_INF("ZRAVManager::Deinit", "... observers done");
}
