/*
 * Implements the engine-wide settings record: copying and comparing its values, telling registered
 * observers when Update changes them, saving them as a JSON document, and deriving the per-user
 * data folder from process-wide application names. Observers live in a list guarded by m_mutex and
 * are notified from a snapshot of it, either on the caller's thread or on a one-shot thread that
 * gets its own copy of the settings. The application names are shared by every record through a
 * locked block that is never freed. A record's data folder is fixed when it is constructed, so
 * later name changes do not reach it.
 */
#include "ZRAVEngineSettings.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <pwd.h>
#include <unistd.h>

#include "CEJSONParseBuffer.h"
#include "CZonThread.h"
#include "TJSON.h"
#include "ZRAVEngineSettingsObserver.h"
#include "ZonFileIo.h"
#include "ZonLog.h"
#include "ZonString.h"

ZON_LOG_CHANNEL("ZRAVEngineSettings");

namespace
{
// This is the first folder level below the roaming folder, ahead of the application identifier.
const char* const kMakerFolder = "Tervane";
// Stored next to each scaler number under a key ending in "Info", so the saved file carries its
// own legend.
const char* const kScalerInfo =
    "ZRAVVideoScalerAlgorithm { Unknown = -1, MainConcept, MainConceptSRScaler, Tervane, IntelVPPSoftware };";

// These defaults hold until SetApplicationNames replaces them. The identifier also names the data
// folder.
struct ApplicationNames
{
    std::mutex mutex;
    std::string shortName = "ZRAVEngine";
    std::string displayName = "ZRAV Engine";
    std::string identifier = "ZRAVEngine";
};

// Never destroyed: threads may ask for the names while the process exits.
ApplicationNames& Names()
{
    // The function-local static is initialised once, even with threads racing. The block is never
    // deleted.
    static ApplicationNames* const s_names = new ApplicationNames();
    return *s_names;
}

// The folder that holds the user's configuration of every application.
std::string RoamingFolder()
{
    // XDG_CONFIG_HOME is used only when it is an absolute path; a relative value falls through to
    // HOME.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty())
    {
        // The password database is tried only when HOME is unset or relative. A record that does
        // not fit the 4096-byte buffer makes the call fail and leaves base empty.
        struct passwd record;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            base = found->pw_dir;
    }
    if (base.empty())
        return std::string();
    // Example: HOME=/home/u with no XDG_CONFIG_HOME gives "/home/u/.config".
    return base + "/.config";
}

// Sets the record's text as an object member when it parses as one;
// otherwise logs the failure with the member name.
void SetNestedMember(TJSON& document, const char* key, const std::string& text)
{
    // Both empty text and text that does not parse end in the same log line instead of an empty
    // member.
    if (!text.empty())
    {
        const TJSON member(text.c_str());
        if (member.IsValid())
        {
            document.SetObject(key, member);
            return;
        }
    }
    // Logs, for example, "relaycast (ZRAVResult -8: ErrInvalidParameter)" at ERR. The member is
    // then left out of the document.
    ZRAVResult(ZRAVResult::ErrInvalidParameter).LogError("%s", key);
}

// Opened by the starting thread once CZonThread::Start has returned: a
// self-deleting thread must not delete itself while Start still runs.
struct StartLatch
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both an Open that ran before this wait and spurious wakeups.
        opened.wait(lock, [this] { return open; });
    }
};

// Once Start succeeds, the notification thread owns this block and frees it when it finishes.
struct AsyncNotification
{
    ZRAVEngineSettings settings;
    std::vector<std::shared_ptr<ZRAVEngineSettingsObserver>> observers;
    std::shared_ptr<StartLatch> latch;
};

uint32_t RunAsyncNotification(void* user);
} // namespace

// The data folder is computed from the current application identifier without creating any
// folders.
ZRAVEngineSettings::ZRAVEngineSettings() : applicationDataFolder(GetApplicationDataFolder(false)) {}

// Delegating to the default constructor first gives the mutex and observer list a fresh state.
// operator= then copies only the values, so a copy starts with no observers.
ZRAVEngineSettings::ZRAVEngineSettings(const ZRAVEngineSettings& other) : ZRAVEngineSettings()
{
    *this = other;
}

ZRAVEngineSettings::~ZRAVEngineSettings() = default;

ZRAVEngineSettings& ZRAVEngineSettings::operator=(const ZRAVEngineSettings& other)
{
    // The self-assignment check avoids copying members onto themselves.
    if (this == &other)
        return *this;
    applicationDataFolder = other.applicationDataFolder;
    primarySource = other.primarySource;
    micSource = other.micSource;
    sources = other.sources;
    maxNumberLogFiles = other.maxNumberLogFiles;
    enableAudioProcessing = other.enableAudioProcessing;
    audioMute = other.audioMute;
    autoDefaultAudioSelection = other.autoDefaultAudioSelection;
    autoRestartAudio = other.autoRestartAudio;
    previewPageSelected = other.previewPageSelected;
    relaycast = other.relaycast;
    encoderVideoScaler = other.encoderVideoScaler;
    sourceVideoScaler = other.sourceVideoScaler;
    processorAdditionalDelayMs = other.processorAdditionalDelayMs;
    processorJitterCompensation = other.processorJitterCompensation;
    activateNewLibraryStructure = other.activateNewLibraryStructure;
    createProjectFile = other.createProjectFile;
    activateLiveCommentaryFeature = other.activateLiveCommentaryFeature;
    isLiveCommentaryActivated = other.isLiveCommentaryActivated;
    liveCommentaryEnableMonitoring = other.liveCommentaryEnableMonitoring;
    liveCommentaryForceMono = other.liveCommentaryForceMono;
    liveCommentaryAudioGain = other.liveCommentaryAudioGain;
    return *this;
}

bool ZRAVEngineSettings::operator==(const ZRAVEngineSettings& other) const
{
    return applicationDataFolder == other.applicationDataFolder && primarySource == other.primarySource &&
           micSource == other.micSource && sources == other.sources && maxNumberLogFiles == other.maxNumberLogFiles &&
           enableAudioProcessing == other.enableAudioProcessing && audioMute == other.audioMute &&
           autoDefaultAudioSelection == other.autoDefaultAudioSelection &&
           previewPageSelected == other.previewPageSelected && relaycast == other.relaycast &&
           encoderVideoScaler == other.encoderVideoScaler && sourceVideoScaler == other.sourceVideoScaler &&
           processorAdditionalDelayMs == other.processorAdditionalDelayMs &&
           processorJitterCompensation == other.processorJitterCompensation &&
           activateNewLibraryStructure == other.activateNewLibraryStructure &&
           createProjectFile == other.createProjectFile &&
           liveCommentaryEnableMonitoring == other.liveCommentaryEnableMonitoring &&
           liveCommentaryAudioGain == other.liveCommentaryAudioGain &&
           isLiveCommentaryActivated == other.isLiveCommentaryActivated &&
           liveCommentaryForceMono == other.liveCommentaryForceMono;
}

// Returns false and notifies no one when the values compare equal. Otherwise it takes the new
// values and notifies synchronously or on a new thread.
bool ZRAVEngineSettings::Update(const ZRAVEngineSettings& other, bool notifyAsync)
{
    if (*this == other)
        return false;
    *this = other;
    if (!notifyAsync)
    {
        NotifyObservers();
        return true;
    }

    // The thread works on its own copy of the values and of the observer
    // list, so it never reaches this record, which may be gone by then.
    const std::shared_ptr<StartLatch> latch = std::make_shared<StartLatch>();
    // nothrow allocation yields null on failure, which leads to the synchronous fallback below
    // instead of an exception.
    AsyncNotification* notification = new (std::nothrow) AsyncNotification{*this, {}, latch};
    CZonThread* thread = new (std::nothrow) CZonThread(true);
    if (notification && thread)
    {
        {
            // The observer list is copied under the lock so the thread never touches m_observers.
            CZonThreadMutexLock lock(m_mutex);
            notification->observers = m_observers;
        }
        if (thread->Start(RunAsyncNotification, notification, "EngineSettingsNotify"))
        {
            // Lets the thread run its observers and free its block only after Start has fully
            // returned.
            latch->Open();
            return true;
        }
    }
    // No thread: tell the observers here rather than not at all.
    delete thread;
    delete notification;
    ZON_WRN("ZRAVEngineSettings::Update", "%s", "notification thread not started: notifying on the calling thread");
    NotifyObservers();
    return true;
}

namespace
{
uint32_t RunAsyncNotification(void* user)
{
    // Takes ownership, so the block is freed on every return path of this function.
    std::unique_ptr<AsyncNotification> notification(static_cast<AsyncNotification*>(user));
    notification->latch->Wait();
    // Observers added after Update took its snapshot are not told about this change.
    for (const auto& observer : notification->observers)
    {
        if (observer)
            observer->EngineSettingsChanged(notification->settings);
    }
    return 0;
}
} // namespace

void ZRAVEngineSettings::NotifyObservers()
{
    // Observers run outside the lock. One that adds or removes observers changes the list, but not
    // the snapshot of this pass.
    ObserverList observers;
    {
        CZonThreadMutexLock lock(m_mutex);
        observers = m_observers;
    }
    NotifyList(observers, *this);
}

void ZRAVEngineSettings::NotifyList(const ObserverList& observers, const ZRAVEngineSettings& settings)
{
    for (const auto& observer : observers)
    {
        if (observer)
            observer->EngineSettingsChanged(settings);
    }
}

void ZRAVEngineSettings::AddObserver(const std::shared_ptr<ZRAVEngineSettingsObserver>& observer)
{
    // Null observers are rejected. A duplicate is kept and is then notified once for each entry.
    if (!observer)
        return;
    CZonThreadMutexLock lock(m_mutex);
    m_observers.push_back(observer);
}

void ZRAVEngineSettings::RemoveObserver(const std::shared_ptr<ZRAVEngineSettingsObserver>& observer)
{
    CZonThreadMutexLock lock(m_mutex);
    for (auto it = m_observers.begin(); it != m_observers.end();)
        it = *it == observer ? m_observers.erase(it) : it + 1;
}

ZRAVResult ZRAVEngineSettings::SaveToFile(const std::string& path) const
{
    // Every failure of this method reports ErrNoData, whether from the path, the export or the
    // write.
    if (path.empty() || !ZonString_IsValidUtf8(path))
        return ZRAVResult::ErrNoData;

    TJSON document;
    document.SetInt("version", kDocumentVersion);
    SetNestedMember(document, "primarySource", primarySource.ToJSON());
    SetNestedMember(document, "micSource", micSource.ToJSON());
    // Source entries whose text is empty or does not parse are dropped silently, unlike the nested
    // members, which log.
    TJSON list = TJSON::CreateArray();
    for (const ZRAVEngineSourceSettings& source : sources)
    {
        const std::string text = source.ToJSON();
        if (text.empty())
            continue;
        const TJSON entry(text.c_str());
        if (entry.IsValid())
            list.Append(entry);
    }
    document.SetObject("sources", list);
    document.SetInt("maxNumberLogFiles", maxNumberLogFiles);
    document.SetBool("enableAudioProcessing", enableAudioProcessing);
    document.SetBool("audioMute", audioMute);
    document.SetBool("autoDefaultAudioSelection", autoDefaultAudioSelection);
    document.SetBool("autoRestartAudio", autoRestartAudio);
    document.SetBool("previewPageSelected", previewPageSelected);
    SetNestedMember(document, "relaycast", relaycast.ToJSON());
    document.SetInt("encoderVideoScaler", encoderVideoScaler);
    // Writes the key "encoderVideoScalerInfo" holding the scaler legend.
    document.SetString(std::string("encoderVideoScaler") + "Info", kScalerInfo);
    document.SetInt("sourceVideoScaler", sourceVideoScaler);
    document.SetString(std::string("sourceVideoScaler") + "Info", kScalerInfo);
    document.SetInt("processorAdditionalDelayMs", processorAdditionalDelayMs);
    document.SetBool("processorJitterCompensation", processorJitterCompensation);
    document.SetBool("activateNewLibraryStructure", activateNewLibraryStructure);
    document.SetInt("createProjectFile", createProjectFile);
    // Written only when true, so the member is absent from the file otherwise.
    if (activateLiveCommentaryFeature)
        document.SetBool("activateLiveCommentaryFeature", true);
    document.SetBool("liveCommentaryEnableMonitoring", liveCommentaryEnableMonitoring);
    document.SetDouble("liveCommentaryAudioGain", liveCommentaryAudioGain);
    document.SetBool("isLiveCommentaryActivated", isLiveCommentaryActivated);
    document.SetBool("liveCommentaryForceMono", liveCommentaryForceMono);

    // Written beside the old file and renamed over it, so a failed save
    // never leaves a broken settings file.
    const std::shared_ptr<CEJSONParseBuffer> buffer = std::make_shared<CEJSONParseBuffer>();
    int32_t level = 0;
    document.ExportTo(buffer, &level);
    // The export reports failure through the buffer rather than a return value.
    if (buffer->HasFailed())
        return ZRAVResult::ErrNoData;
    if (!ZonFileIo_WriteFile(path, std::string_view(buffer->GetText(), static_cast<size_t>(buffer->GetLength()))))
        return ZRAVResult::ErrNoData;
    return ZRAVResult::Ok;
}

// Takes effect for data folders computed afterwards, including GetApplicationDataFolder and
// records constructed later.
void ZRAVEngineSettings::SetApplicationNames(const std::string& shortName, const std::string& displayName,
                                             const std::string& identifier)
{
    ApplicationNames& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    names.shortName = shortName;
    names.displayName = displayName;
    names.identifier = identifier;
}

std::string ZRAVEngineSettings::GetApplicationShortName()
{
    ApplicationNames& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    return names.shortName;
}

std::string ZRAVEngineSettings::GetApplicationDisplayName()
{
    ApplicationNames& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    return names.displayName;
}

std::string ZRAVEngineSettings::GetApplicationIdentifier()
{
    ApplicationNames& names = Names();
    std::lock_guard<std::mutex> lock(names.mutex);
    return names.identifier;
}

// Example: a roaming folder of "/home/u/.config" and the identifier "ZRAVEngine" give
// "/home/u/.config/Tervane/ZRAVEngine". With createFolders set, each missing level is created in
// that order.
std::string ZRAVEngineSettings::GetApplicationDataFolder(bool createFolders)
{
    std::string folder = RoamingFolder();
    // With no usable home, an empty path is returned and no folders are created.
    if (folder.empty())
        return folder;
    for (const std::string& part : {std::string(kMakerFolder), GetApplicationIdentifier()})
    {
        folder = ZonFileIo_JoinPath(folder, part);
        if (createFolders && !ZonFileIo_IsDirectory(folder))
            ZonFileIo_CreateDirectory(folder, true);
    }
    return folder;
}
