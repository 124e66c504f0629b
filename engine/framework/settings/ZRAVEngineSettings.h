#pragma once

// The framework's engine-wide settings. The engine manager holds the live
// instance; everybody else works on copies, which are independent values
// (each with its own mutex and no observers).
//
// Copying, assigning and comparing take no lock: one thread changes a
// record at a time. AddObserver, RemoveObserver and NotifyObservers may be
// called from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZRAVEngineSourceSettings.h"
#include "ZRAVRelaycastSettings.h"
#include "ZRAVResult.h"
#include "ZRAVSourceSelector.h"
#include "ZonThreadMutex.h"

class ZRAVEngineSettingsObserver;

enum ZRAVVideoScalerAlgorithm : int32_t
{
    ZRAVVideoScalerAlgorithmUnknown = -1,
    ZRAVVideoScalerAlgorithmMainConcept = 0,
    ZRAVVideoScalerAlgorithmMainConceptSRScaler = 1,
    ZRAVVideoScalerAlgorithmTervane = 2,
    ZRAVVideoScalerAlgorithmIntelVPPSoftware = 3,
};

class ZRAVEngineSettings
{
public:
    // The version the settings document is written with.
    static constexpr int64_t kDocumentVersion = 3;

    ZRAVEngineSettings();
    ZRAVEngineSettings(const ZRAVEngineSettings& other);
    // Copies every value; the mutex and the observers stay this record's.
    ZRAVEngineSettings& operator=(const ZRAVEngineSettings& other);
    ~ZRAVEngineSettings();

    // autoRestartAudio and activateLiveCommentaryFeature are not compared.
    bool operator==(const ZRAVEngineSettings& other) const;
    bool operator!=(const ZRAVEngineSettings& other) const { return !(*this == other); }

    // False, changing nothing, when other equals this record. Otherwise
    // takes other's values and tells the observers: at once on the calling
    // thread, or with notifyAsync on a thread of its own, which receives a
    // copy of the values as they are now (the record itself may be gone by
    // the time it runs).
    bool Update(const ZRAVEngineSettings& other, bool notifyAsync);
    // Calls every observer with this record, outside the lock.
    void NotifyObservers();

    void AddObserver(const std::shared_ptr<ZRAVEngineSettingsObserver>& observer);
    void RemoveObserver(const std::shared_ptr<ZRAVEngineSettingsObserver>& observer);

    // Writes the settings document. Ok when the whole text was written;
    // ErrNoData for an empty path or a file that cannot be written. The old
    // file stays whole when writing fails.
    ZRAVResult SaveToFile(const std::string& path) const;

    // Short name, display name and identifier of the application; set
    // before the engine manager exists.
    static void SetApplicationNames(const std::string& shortName, const std::string& displayName,
                                    const std::string& identifier);
    static std::string GetApplicationShortName();
    static std::string GetApplicationDisplayName();
    static std::string GetApplicationIdentifier();

    // The user's configuration folder (XDG_CONFIG_HOME when it is an
    // absolute path, else ~/.config) joined with "Tervane" and the
    // application identifier; with createFolders, missing folders are
    // created. Empty when no home folder is known.
    static std::string GetApplicationDataFolder(bool createFolders);

    std::string applicationDataFolder;
    ZRAVSourceSelector primarySource;
    ZRAVSourceSelector micSource;
    std::vector<ZRAVEngineSourceSettings> sources;
    int64_t maxNumberLogFiles = 10;
    bool enableAudioProcessing = true;
    bool audioMute = false;
    bool autoDefaultAudioSelection = true;
    bool autoRestartAudio = false;
    bool previewPageSelected = true;
    ZRAVRelaycastSettings relaycast;
    int32_t encoderVideoScaler = ZRAVVideoScalerAlgorithmMainConcept;
    int32_t sourceVideoScaler = ZRAVVideoScalerAlgorithmIntelVPPSoftware;
    int64_t processorAdditionalDelayMs = 20;
    bool processorJitterCompensation = true;
    bool activateNewLibraryStructure = true;
    int32_t createProjectFile = 1;
    bool activateLiveCommentaryFeature = true;
    bool isLiveCommentaryActivated = false;
    bool liveCommentaryEnableMonitoring = false;
    bool liveCommentaryForceMono = false;
    double liveCommentaryAudioGain = 1.0;

private:
    typedef std::vector<std::shared_ptr<ZRAVEngineSettingsObserver>> ObserverList;

    static void NotifyList(const ObserverList& observers, const ZRAVEngineSettings& settings);

    mutable CZonThreadMutex m_mutex;
    ObserverList m_observers;
};
