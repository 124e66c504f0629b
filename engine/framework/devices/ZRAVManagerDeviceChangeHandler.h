#pragma once

// Sits between the platform's device observer subjects and everybody else.
// It alone listens on the subjects' internal key; on each raw change it
// re-enumerates the sources, takes vanished active sources down, and
// raises the public key "Device Observer Change" once the change has
// settled: at once, or after a vanished device that is expected back has
// failed to reappear within its time.
//
// Init and Deinit are called by the manager. HandleDeviceChange runs on
// whatever thread a subject notifies on; each reappearance wait runs on a
// detached thread of its own, one wait after the other.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "KVObserverDelegate.h"
#include "ZRAVDuration.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRAVResult.h"
#include "ZRAVSourceDescription.h"
#include "ZonThreadMutex.h"

class ZRAVDeviceObserverSubjectInterface;

class ZRAVManagerDeviceChangeHandler
{
public:
    static constexpr int32_t kDefaultPollIntervalMs = 500;

    ZRAVManagerDeviceChangeHandler();
    ~ZRAVManagerDeviceChangeHandler();
    ZRAVManagerDeviceChangeHandler(const ZRAVManagerDeviceChangeHandler&) = delete;
    ZRAVManagerDeviceChangeHandler& operator=(const ZRAVManagerDeviceChangeHandler&) = delete;

    // Takes the platform's subjects and observes their internal key. Ok.
    ZRAVResult Init();
    // Stops observing and releases the subjects.
    void Deinit();
    bool IsActive() const { return m_active.load(); }

    // The sources the subjects contribute themselves, in subject order.
    std::vector<ZRAVSourceDescription> GetSubjectSources();

    // Ok when the change was passed on to the public key, OkNoDataChanged
    // when it was not (nothing changed, or a reappearance wait took it).
    ZRAVResult HandleDeviceChange(const ZRAVPropertyKVPair& notification);
    // Starts a detached thread that waits for the source to come back.
    void StartReappearanceWait(const ZRAVSourceDescription& source, const ZRAVDuration& wait);
    // True when the source came back and its unit was brought up again.
    bool WaitForReappearance(const ZRAVSourceDescription& source, const ZRAVDuration& wait);

    // The pause between two polls of a reappearance wait.
    int32_t GetPollIntervalMs() const { return m_pollIntervalMs.load(); }
    void SetPollIntervalMs(int32_t intervalMs) { m_pollIntervalMs = intervalMs; }

private:
    typedef std::vector<std::shared_ptr<ZRAVDeviceObserverSubjectInterface>> SubjectList;

    SubjectList GetSubjects();
    // Raises the public key. Subjects that share a property table share its
    // observers, so each table is raised once.
    void NotifyPublicObservers();

    std::atomic<int32_t> m_pollIntervalMs{kDefaultPollIntervalMs};
    CZonThreadMutex m_waitMutex;
    std::atomic<bool> m_active{false};
    CZonThreadMutex m_subjectMutex;
    SubjectList m_subjects;
    KVObserverDelegate m_observer;
};
