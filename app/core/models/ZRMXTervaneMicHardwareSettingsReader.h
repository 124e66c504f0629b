#pragma once

// Polls the connected microphone's hardware settings at a fixed interval
// (they can change on the device itself, and the engine does not report
// that), keeps the last values per microphone and tells its observers which
// values changed. The next poll is armed only after the previous one has
// finished, so polls never overlap. A poll that finds nothing changed takes
// nothing from the heap: the values are compared with the snapshot in
// place, and only a change is copied out for the observers. GUI thread; the
// timer is a single-shot QTimer on the GUI thread.

#include "ZRMXMicHardwareSettings.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimer;

class ZRMXTervaneMicHardwareSettingsReader
{
public:
    ZRMXTervaneMicHardwareSettingsReader();
    ~ZRMXTervaneMicHardwareSettingsReader();
    ZRMXTervaneMicHardwareSettingsReader(const ZRMXTervaneMicHardwareSettingsReader&) = delete;
    ZRMXTervaneMicHardwareSettingsReader& operator=(const ZRMXTervaneMicHardwareSettingsReader&) = delete;

    // An observer is held once, weakly; expired ones are skipped.
    void addObserver(const std::weak_ptr<ZRMXTervaneMicHardwareSettingsObserver>& observer);
    void removeObserver(const std::weak_ptr<ZRMXTervaneMicHardwareSettingsObserver>& observer);
    // The observers held, those that went since the last addObserver included.
    size_t observerCount() const { return mObservers.size(); }

    // A pending poll keeps its time; the new interval counts from the next
    // start on. Zero or negative intervals start nothing.
    void startReader(float seconds);
    void startTimer();
    void stopReader();
    // The next poll reports every key again.
    void resetSnapshot();

    // One poll, as the timer runs it.
    void poll();
    bool isRunning() const { return mTimer != nullptr; }
    // The poll timer, null while stopped; it is not active while a poll
    // runs (the next poll is armed after it).
    const QTimer* pollTimer() const { return mTimer; }

    // The seven keys in field order.
    static const std::vector<std::string>& allKeys();

private:
    void onTimeout();

    QTimer* mTimer = nullptr;
    float mInterval = -1.0f;
    std::vector<std::weak_ptr<ZRMXTervaneMicHardwareSettingsObserver>> mObservers;
    std::map<std::string, ZRMXMicHardwareSettings> mSnapshot;
    // The hardware id read by the last poll, kept for its storage.
    std::string mPolledId;
    bool mPolling = false;
};
