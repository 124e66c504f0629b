/*
 * Watches the platform's device-change subjects on their internal key, compares the manager's
 * source lists before and after each change, and raises the subjects' public key when the change
 * stands. Init registers one observer on every subject the manager creates, and Deinit swaps the
 * list out under the subject mutex before unregistering. When an active source vanishes, its unit
 * is deinitialised and, for some device families, a detached thread polls for the source to return
 * and reinitialises the unit, notifying the public observers only if it does not come back. A
 * never-destroyed registry counts those threads so process exit can wait for them.
 */
#include "ZRAVManagerDeviceChangeHandler.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "ZRAVConstants.h"
#include "ZRAVDeviceObserverSubjectInterface.h"
#include "ZRAVDevicePath.h"
#include "ZRAVManager.h"
#include "ZRAVObject.h"
#include "ZRAVTimestamp.h"
#include "ZRAVUnit.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVManager");

namespace
{
// Sources of this type are never counted as added or removed.
constexpr int32_t kIgnoredSourceType = 12;
// Pause after a vanished source is found again, before its unit is reinitialised.
constexpr int32_t kReinitDelayMs = 500;
// How long process exit waits for running reappearance waits to leave.
constexpr auto kExitWaitLimit = std::chrono::seconds(30);

// The running reappearance waits. Never destroyed: waits are detached
// threads that may run while the process exits.
struct WaitRegistry
{
    // Guards running and exiting; changed wakes both the exit handler and sleeping pollers.
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool exiting = false;
};

WaitRegistry& Waits()
{
    static WaitRegistry* const s_waits = new WaitRegistry();
    return *s_waits;
}

// Registered when the first wait starts, so it runs before the destructors
// of every static object built while the library loaded: waits stop before
// the log and the manager's statics go.
void StopWaitsAtExit()
{
    WaitRegistry& waits = Waits();
    std::unique_lock<std::mutex> lock(waits.mutex);
    waits.exiting = true;
    waits.changed.notify_all();
    // Exiting is set first so sleeping waits return early; exit then waits up to 30 seconds for
    // the count to reach zero and proceeds after the limit either way.
    waits.changed.wait_for(lock, kExitWaitLimit, [&] { return waits.running == 0; });
}

bool Exiting()
{
    WaitRegistry& waits = Waits();
    std::lock_guard<std::mutex> lock(waits.mutex);
    return waits.exiting;
}

// Sleeps, waking early when the process exits; false then.
bool SleepUnlessExiting(int32_t milliseconds)
{
    WaitRegistry& waits = Waits();
    std::unique_lock<std::mutex> lock(waits.mutex);
    // wait_for with a predicate returns true when exiting became true, so the result is inverted:
    // true means the full sleep passed. Negative times sleep zero.
    return !waits.changed.wait_for(lock, std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0),
                                   [&] { return waits.exiting; });
}

typedef std::map<std::string, ZRAVSourceDescription> SourceIndex;

// Sources with the same id collapse to the last one, and sources of the ignored type are left out.
SourceIndex IndexBySourceId(const std::vector<ZRAVSourceDescription>& sources)
{
    SourceIndex index;
    for (const ZRAVSourceDescription& source : sources)
    {
        if (source.sourceType != kIgnoredSourceType)
            index[source.MakeSourceID(false)] = source;
    }
    return index;
}

double Seconds(const ZRAVDuration& duration)
{
    // 2,500,000 microseconds gives 2.5 for the logs' %.1fs.
    return static_cast<double>(duration.GetUSeconds()) / static_cast<double>(ZRAVDuration::kUSecondsPerSecond);
}
} // namespace

ZRAVManagerDeviceChangeHandler::ZRAVManagerDeviceChangeHandler() = default;

ZRAVManagerDeviceChangeHandler::~ZRAVManagerDeviceChangeHandler()
{
    // Unregisters on destruction so no subject keeps a pointer to the embedded observer.
    Deinit();
}

ZRAVResult ZRAVManagerDeviceChangeHandler::Init()
{
    SubjectList subjects = ZRAVManager::GetZRAVManager()->CreateDeviceObserverSubjectsPlatformSpecific();
    // Every internal-key notification reaches HandleDeviceChange with this handler as context, so
    // the handler must outlive its registrations.
    m_observer.SetCallback([](void* context, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
                           { static_cast<ZRAVManagerDeviceChangeHandler*>(context)->HandleDeviceChange(pair); },
                           this);
    SubjectList previous;
    {
        CZonThreadMutexLock lock(m_subjectMutex);
        // The previous list is swapped into a local, so it is released only after the lock is
        // left.
        previous.swap(m_subjects);
        m_subjects = subjects;
    }
    for (const auto& subject : subjects)
    {
        // Registration runs outside the lock and on the internal key only; null entries are
        // skipped.
        if (subject)
            subject->AddDeviceObserver(&m_observer, true);
    }
    m_active = true;
    return ZRAVResult::Ok;
}

void ZRAVManagerDeviceChangeHandler::Deinit()
{
    m_active = false;
    SubjectList subjects;
    {
        CZonThreadMutexLock lock(m_subjectMutex);
        // Swapping empties the member under the lock, so a second Deinit, including the
        // destructor's, finds nothing to remove.
        subjects.swap(m_subjects);
    }
    // Removal waits for a notification under way on that key.
    for (const auto& subject : subjects)
    {
        if (subject)
            subject->RemoveDeviceObserver(&m_observer, true);
    }
}

ZRAVManagerDeviceChangeHandler::SubjectList ZRAVManagerDeviceChangeHandler::GetSubjects()
{
    CZonThreadMutexLock lock(m_subjectMutex);
    // Returns a copy so callers iterate without holding the lock.
    return m_subjects;
}

std::vector<ZRAVSourceDescription> ZRAVManagerDeviceChangeHandler::GetSubjectSources()
{
    std::vector<ZRAVSourceDescription> sources;
    for (const auto& subject : GetSubjects())
    {
        if (subject && subject->HasSourceDescriptions())
        {
            const std::vector<ZRAVSourceDescription> own = subject->GetSourceDescriptions();
            // Concatenated in subject order; duplicates between subjects are kept.
            sources.insert(sources.end(), own.begin(), own.end());
        }
    }
    return sources;
}

void ZRAVManagerDeviceChangeHandler::NotifyPublicObservers()
{
    // Subjects sharing one property table share their observers, so each table is raised once;
    // subjects that are not ZRAVObjects or have no table are always notified.
    std::set<const KVCMap*> raised;
    for (const auto& subject : GetSubjects())
    {
        if (!subject)
            continue;
        if (const ZRAVObject* object = dynamic_cast<const ZRAVObject*>(subject.get()))
        {
            const KVCMap* table = object->GetObjectProperties();
            if (table != nullptr && !raised.insert(table).second)
                continue;
        }
        subject->NotifyDeviceObservers(false);
    }
}

ZRAVResult ZRAVManagerDeviceChangeHandler::HandleDeviceChange(const ZRAVPropertyKVPair&)
{
    static const char* const kFunction = "ZRAVManagerDeviceChangeHandler::HandleDeviceChange";
    ZON_SCOPE_TRACE(kFunction);
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();

    // The two listings, the second with the last flag set, serve as the state before and after the
    // change; ids found in only one of them count as removed or added.
    const SourceIndex before = IndexBySourceId(manager->GetAvailableSources(0, 0, false));
    const SourceIndex after = IndexBySourceId(manager->GetAvailableSources(0, 0, true));

    std::vector<ZRAVSourceDescription> removed;
    std::vector<ZRAVSourceDescription> added;
    for (const auto& entry : before)
    {
        if (after.find(entry.first) == after.end())
            removed.push_back(entry.second);
    }
    for (const auto& entry : after)
    {
        if (before.find(entry.first) == before.end())
            added.push_back(entry.second);
    }
    // Decides whether public observers are told; it is cleared when a reappearance wait takes
    // over.
    bool forward = !removed.empty() || !added.empty();

    if (forward && !removed.empty())
    {
        bool waitStarted = false;
        for (const ZRAVSourceDescription& active : manager->GetActiveSourceDescriptions(nullptr))
        {
            // Only active sources missing from the new listing are handled; the ignored type is
            // skipped as in the index.
            if (active.sourceType == kIgnoredSourceType || after.count(active.MakeSourceID(false)) != 0)
                continue;
            const std::shared_ptr<ZRAVUnit> unit = manager->FindUnitByObjectID(active.objectID);
            if (!unit)
                continue;
            // Checked for presence first, so a unit without the key counts as not updating.
            const bool updating =
                unit->HasProperty(kZRAVKeyDeviceIsUpdating) && unit->GetBoolProperty(kZRAVKeyDeviceIsUpdating);
            ZON_INF(kFunction, "#### Device Observer: <%s> - Source is gone -> deinit", active.name.c_str());
            unit->Deinit();

            const int family = GetDeviceTypeFromDevicePath(active.devicePath);
            // The reappearance time is in seconds and is scaled to microseconds: 8 gives an
            // 8,000,000 microsecond wait.
            const ZRAVDuration wait(GetReappearanceTimeFromDevicePath(active.devicePath) *
                                    ZRAVDuration::kUSecondsPerSecond);
            // Only device types 4, 5 and 8, or 6 while updating, get a wait; other vanished
            // sources are just deinitialised.
            const bool due = family == 4 || family == 5 || family == 8 || (family == 6 && updating);
            if (!due)
                continue;
            ZON_INF(kFunction, "#### Device Observer: <%s> - Waiting %.1fs for reappearance %s", active.name.c_str(),
                    Seconds(wait), updating ? "after FW Update" : "");
            // Every missing active source is deinitialised, but only the first due one gets a wait
            // thread, and the public notification is then left to that wait.
            if (!waitStarted)
            {
                StartReappearanceWait(active, wait);
                waitStarted = true;
                forward = false;
            }
        }
    }

    // OkNoDataChanged both when nothing changed and when a wait took over the notification.
    if (!forward)
        return ZRAVResult::OkNoDataChanged;

    ZON_INF(kFunction, "#### Device Observer: %d added, %d removed", static_cast<int>(added.size()),
            static_cast<int>(removed.size()));
    for (const ZRAVSourceDescription& source : added)
        ZON_INF(kFunction, "#### Device Observer: added <%s> (type %d)", source.name.c_str(), source.sourceType);
    for (const ZRAVSourceDescription& source : removed)
        ZON_INF(kFunction, "#### Device Observer: removed <%s> (type %d)", source.name.c_str(), source.sourceType);
    NotifyPublicObservers();
    return ZRAVResult::Ok;
}

void ZRAVManagerDeviceChangeHandler::StartReappearanceWait(const ZRAVSourceDescription& source,
                                                           const ZRAVDuration& wait)
{
    static std::once_flag s_exitHook;
    std::call_once(s_exitHook, [] { std::atexit(StopWaitsAtExit); });

    WaitRegistry& waits = Waits();
    {
        std::lock_guard<std::mutex> lock(waits.mutex);
        // Once exit has begun no thread is started and the count is untouched.
        if (waits.exiting)
            return;
        // Counted before the thread exists, so the exit handler cannot miss a thread that is
        // starting.
        ++waits.running;
    }
    // Stack objects captured by reference by the thread; they stay alive because the caller blocks
    // at the end until the thread has set running.
    std::mutex startMutex;
    std::condition_variable started;
    bool running = false;
    try
    {
        // Captures this: the handler must outlive the detached thread, which also calls
        // NotifyPublicObservers on it.
        std::thread(
            [this, source, wait, &startMutex, &started, &running]()
            {
                {
                    std::lock_guard<std::mutex> lock(startMutex);
                    running = true;
                    started.notify_all();
                }
                WaitForReappearance(source, wait);
                WaitRegistry& registry = Waits();
                std::lock_guard<std::mutex> lock(registry.mutex);
                // Decremented only after the wait returns, under the registry lock, waking the
                // exit handler.
                --registry.running;
                registry.changed.notify_all();
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // std::thread reports a failed start as system_error; the count is restored and no wait
        // happens.
        ZON_ERR("ZRAVManagerDeviceChangeHandler::StartReappearanceWait", "no thread for <%s>: not waiting",
                source.name.c_str());
        std::lock_guard<std::mutex> lock(waits.mutex);
        --waits.running;
        waits.changed.notify_all();
        return;
    }
    std::unique_lock<std::mutex> lock(startMutex);
    started.wait(lock, [&] { return running; });
}

bool ZRAVManagerDeviceChangeHandler::WaitForReappearance(const ZRAVSourceDescription& source, const ZRAVDuration& wait)
{
    static const char* const kFunction = "ZRAVManagerDeviceChangeHandler::WaitForReappearance";
    ZON_SCOPE_TRACE(kFunction);
    ZON_INF(kFunction, "#### Device Observer: <%s> - wait %.1fs for reappearance", source.name.c_str(), Seconds(wait));

    // Serialises waits: a second wait blocks here until the first returns, and its own deadline is
    // taken only after that.
    CZonThreadMutexLock hold(m_waitMutex);
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    const ZRAVTimestamp deadline = ZRAVTimestamp::Now() + wait;
    // A returning entry is matched by source key; its device path may differ and is then copied to
    // the unit below.
    const std::string key = source.GetSourceKey();
    bool reappeared = false;
    while (ZRAVTimestamp::Now() < deadline && !reappeared)
    {
        // Sleeps one poll interval before each listing, so the first check comes one interval
        // after the start.
        if (!SleepUnlessExiting(m_pollIntervalMs.load()))
            return false;
        const std::vector<ZRAVSourceDescription> list = manager->GetAvailableSources(source.sourceType, 0, true);
        // Checked again after the listing so no unit is touched once exit has begun.
        if (Exiting())
            return false;
        ZON_INF(kFunction, "#### Device Observer: Wait for device %s to reappear. Found %d sources.",
                source.name.c_str(), static_cast<int>(list.size()));
        for (const ZRAVSourceDescription& entry : list)
        {
            if (entry.GetSourceKey() != key)
                continue;
            ZON_INF(kFunction, "#### Device Observer: active source reappeared <%s> (type %d)", entry.name.c_str(),
                    entry.sourceType);
            const std::shared_ptr<ZRAVUnit> unit = manager->FindUnitByObjectID(source.objectID);
            if (!unit)
            {
                ZON_ERR(kFunction, "#### Device Observer: active source could not be queried <%s> (type %d)",
                        entry.name.c_str(), entry.sourceType);
                // A unit that is gone only ends this poll round; polling goes on until the
                // deadline.
                break;
            }
            if (entry.devicePath != source.devicePath)
                unit->SetStringProperty(kZRAVKeyDevicePath, entry.devicePath, false);
            ZON_INF(kFunction, "%s", "#### Device Observer: Found source in unit list");
            if (!SleepUnlessExiting(kReinitDelayMs))
                return false;
            if (unit->Init().Succeeded())
            {
                // Without a main pipeline a returning source runs again.
                const std::shared_ptr<ZRAVUnit> pipeline = manager->GetMainPipeline();
                // The unit follows the main pipeline's current state.
                unit->SetUnitState(pipeline ? pipeline->GetUnitState() : ZRAVUnitState::Running);
                reappeared = true;
            }
            else
            {
                // A failed Init also ends only this round, so it is retried on the next poll until
                // the deadline.
                ZON_ERR(kFunction, "#### Device Observer: active source could not be initialized <%s> (type %d)",
                        entry.name.c_str(), entry.sourceType);
            }
            break;
        }
    }
    // No public notification when the source came back, the manager is no longer initialised or
    // the process is exiting; otherwise the vanished source is reported now.
    if (!reappeared && manager->IsInitialized() && !Exiting())
        NotifyPublicObservers();
    return reappeared;
}
