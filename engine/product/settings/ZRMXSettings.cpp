/*
 * Loads, checks and saves the program's settings file as JSON: an application object, plus an
 * engine object that holds the microphone settings, the mixer's local and stream input lists, its
 * two outputs and its buffer sizes. LoadSettings reads the whole file, parses it, checks the
 * version and fills the members section by section, and marks the object loaded only when Validate
 * passes. SaveSettings refuses until a load or LoadDefaultSettings has succeeded; it builds the
 * full text and hands it to WriteSettingsFile, which replaces the file through a synced temporary
 * file. A file that was found but not loaded is remembered by its identity and kept as ".bak"
 * before the first save overwrites it. The LoadDefault methods fill members from a device query
 * object that is set process-wide and guarded by a mutex.
 */
#include "ZRMXSettings.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "CZonScopeTrace.h"
#include "WinShlObj.h"
#include "ZRMXConstants.h"
#include "ZRMXSettingsDeviceQueries.h"
#include "ZRMXSettingsJSONReading.h"
#include "ZonFileIo.h"
#include "ZonLog.h"
#include "ZonString.h"

ZON_LOG_CHANNEL("ZRMXSettings");

namespace ZRMX_Settings
{
namespace
{

// Members of the engine object.
const std::string kKeyMixerInputsLocal = "Mixer Inputs Local";
const std::string kKeyMixerInputsStream = "Mixer Inputs Stream";
const std::string kKeyMixerOutputLocal = "Mixer Output Local";
const std::string kKeyMixerOutputStream = "Mixer Output Stream";
const std::string kKeyMixerBufferFrameCount = "Mixer Buffer Frame Count";
const std::string kKeyMixerInputBufferSize = "Mixer Input Buffer Size MSec";
const std::string kKeyMixerOutputBufferSize = "Mixer Output Buffer Size MSec V2";

// Anything larger is not a settings file of this program.
constexpr int64_t kMaxSettingsFileSize = 64 * 1024 * 1024;

// The mutex and the pointer holder are allocated once and never deleted, so they stay usable from
// other static destructors at process exit.
std::mutex& QueriesMutex()
{
    static std::mutex* const s_mutex = new std::mutex;
    return *s_mutex;
}

// Read or written only under QueriesMutex, through SetSettingsDeviceQueries and
// GetSettingsDeviceQueries.
std::shared_ptr<ZRMXSettingsDeviceQueries>& Queries()
{
    static auto* const s_queries = new std::shared_ptr<ZRMXSettingsDeviceQueries>;
    return *s_queries;
}

std::vector<ZRMXInputSelector> AvailableInputs(ZRMXInputType type)
{
    // Holds its own copy of the shared pointer, so the query object stays alive for this call even
    // if another thread replaces it. Without a query object the list is empty.
    const auto queries = GetSettingsDeviceQueries();
    return queries ? queries->GetAvailableInputs(type) : std::vector<ZRMXInputSelector>();
}

std::vector<ZRMXOutputSelector> AvailableOutputs(ZRMXOutputType type, const std::string& name)
{
    const auto queries = GetSettingsDeviceQueries();
    return queries ? queries->GetAvailableOutputs(type, name) : std::vector<ZRMXOutputSelector>();
}

bool VirtualDeviceInitialized(const std::string& name)
{
    const auto queries = GetSettingsDeviceQueries();
    // False when no query object has been set.
    return queries && queries->IsVirtualDeviceInitialized(name);
}

// The file's text as the system writes a text file: CR LF line ends.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    // Reserves one extra byte per 16 characters; e.g. 1600 characters get 1700. Any further growth
    // is handled by the string itself.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        // Every LF gets a CR in front of it, e.g. "a\nb" becomes "a\r\nb". The dumped JSON escapes
        // CR inside strings, so its raw text holds only LF line ends.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool WriteAll(int fd, const std::string& text)
{
    return ZonFileIo_Write(fd, text.data(), text.size());
}

// How far a file replacement got.
enum class WriteStep
{
    Done,
    Open,
    Write,
    Rename,
};

// Writes text to path (a system path) through a fresh temporary file beside
// it, synced and renamed into place; on failure the step that failed, with
// errno, and the temporary file removed. The old file's permissions carry
// over, always with reading and writing for the owner.
WriteStep ReplaceFile(const std::string& path, const std::string& temporary, const std::string& text)
{
    ::unlink(temporary.c_str());
    // The leftover is unlinked first so that O_EXCL can succeed. With O_EXCL and O_NOFOLLOW, open
    // fails rather than reusing an existing file or writing through a link. Mode 0666 is then
    // reduced by the umask.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return WriteStep::Open;
    struct stat old;
    // Only a regular old file lends its permission bits, and a failing fchmod is ignored. For
    // example, an old mode of 0440 gives 0640.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, (old.st_mode & 07777) | S_IRUSR | S_IWUSR);
    // The data is synced before the rename, so the name never points at a file whose contents have
    // not reached the disk.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved at once because close and unlink may change it, and it is restored before
    // returning for the caller's strerror.
    int failure = ok ? 0 : errno;
    // A close error counts only when writing and syncing succeeded, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    if (!ok)
    {
        ::unlink(temporary.c_str());
        errno = failure;
        return WriteStep::Write;
    }
    // The temporary file lies in the same folder as the target, so rename swaps the file in a
    // single step.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
    {
        failure = errno;
        ::unlink(temporary.c_str());
        errno = failure;
        return WriteStep::Rename;
    }
    return WriteStep::Done;
}

// The temporary files that a save writes beside the settings file (system
// path): a process killed while saving leaves them behind, and the next start
// or save removes them.
void RemoveStaleTemporaries(const std::string& target, const char* function)
{
    // An empty path means the conversion failed; without this check, ".tmp" in the current folder
    // would be removed.
    if (target.empty())
        return;
    // ".tmp" is left by replacing the target, and ".bak.tmp" by copying the backup.
    for (const std::string& temporary : {target + ".tmp", target + ".bak.tmp"})
    {
        struct stat record;
        // lstat removes a symbolic link itself instead of its target; folders are left alone.
        if (::lstat(temporary.c_str(), &record) == 0 && !S_ISDIR(record.st_mode) && ::unlink(temporary.c_str()) == 0)
            ZON_INF(function, "Removed the stale temporary file %s", temporary.c_str());
    }
}

void SyncFolderOf(const std::string& path)
{
    // E.g. "/a/b.json" gives "/a", "/b.json" gives "/" and "b.json" gives ".". Syncing the folder
    // makes the rename itself durable.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Replaces the process-wide query object; a null pointer makes the default lists empty.
void SetSettingsDeviceQueries(std::shared_ptr<ZRMXSettingsDeviceQueries> queries)
{
    std::lock_guard<std::mutex> lock(QueriesMutex());
    Queries() = std::move(queries);
}

std::shared_ptr<ZRMXSettingsDeviceQueries> GetSettingsDeviceQueries()
{
    std::lock_guard<std::mutex> lock(QueriesMutex());
    return Queries();
}

std::string GetSettingsFolderPath(bool create)
{
    WCHAR buffer[MAX_PATH];
    const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (FAILED(hr))
    {
        // Without the base folder the settings would land in the current
        // folder; the caller finds no settings folder instead.
        ZON_ERR("ZRMX_Settings::GetSettingsFolderPath", "No application data folder (0x%08X)",
                static_cast<unsigned>(hr));
        return std::string();
    }
    std::string folder = ZonString_Utf16ToUtf8(std::u16string_view(buffer));
    // Appends the maker folder and then the product folder. With create, each missing level is
    // made, but a failure to create is not checked, so the returned path may not exist.
    for (const std::string& part : {kZRMXMakerFolder, kZRMXProductNameFolder})
    {
        folder = ZonFileIo_JoinPath(folder, part);
        if (create && !ZonFileIo_IsDirectory(folder))
            ZonFileIo_CreateDirectory(folder, true);
    }
    return folder;
}

// A new object is not loaded, so it cannot save until LoadSettings or LoadDefaultSettings
// succeeds.
ZRMXSettings::ZRMXSettings() : m_version(0), m_loadedCorrectly(false), m_saveAllowed(true) {}

ZRMXSettings::ZRMXSettings(const ZRMXSettings& other) = default;
ZRMXSettings::ZRMXSettings(ZRMXSettings&& other) noexcept = default;
ZRMXSettings& ZRMXSettings::operator=(const ZRMXSettings& other) = default;
ZRMXSettings& ZRMXSettings::operator=(ZRMXSettings&& other) noexcept = default;
ZRMXSettings::~ZRMXSettings() = default;

ZRMXSettings::RefusedFile ZRMXSettings::Identity(const std::string& path, const struct stat& record)
{
    RefusedFile file;
    file.path = ZonFileIo_ToSystemPath(path);
    file.device = static_cast<uint64_t>(record.st_dev);
    file.inode = static_cast<uint64_t>(record.st_ino);
    file.size = static_cast<int64_t>(record.st_size);
    // E.g. tv_sec 10 and tv_nsec 5 give 10000000005.
    file.modifiedNs = static_cast<int64_t>(record.st_mtim.tv_sec) * 1000000000 + record.st_mtim.tv_nsec;
    return file;
}

bool ZRMXSettings::CanImportSettingsFromFileWithVersion(int32_t version)
{
    // A file without a version reads as 1, so 0, 1 and negative versions pass; 2 and above are
    // refused.
    if (version < 2)
        return true;
    ZON_ERR("ZRMX_Settings::ZRMXSettings::CanImportSettingsFromFileWithVersion",
            "Can not load settings from newer version");
    return false;
}

ZRAVResult ZRMXSettings::LoadSettings(const std::string& path)
{
    static const char* const kFunction = "ZRMX_Settings::ZRMXSettings::LoadSettings";
    // Both are reset first, so every early return leaves the object unloaded, with nothing
    // remembered from an earlier load.
    m_loadedCorrectly = false;
    m_refusedFile = RefusedFile();
    RemoveStaleTemporaries(ZonFileIo_ToSystemPath(path), kFunction);

    // Read the whole file, and learn which file it was.
    std::string text;
    RefusedFile found;
    bool tooLarge = false;
    {
        const int fd = ZonFileIo_Open(path, O_RDONLY | O_CLOEXEC, 0);
        struct stat record;
        // fstat on the open descriptor makes the identity and size those of the file actually
        // read.
        bool readable = fd >= 0 && ::fstat(fd, &record) == 0 && S_ISREG(record.st_mode);
        if (readable)
        {
            found = Identity(path, record);
            // A file that is too large is still identified, so it is kept as the refused file; the
            // parse step below turns it into ErrInvalidFormat.
            tooLarge = record.st_size > kMaxSettingsFileSize;
            if (!tooLarge)
            {
                text.resize(static_cast<size_t>(record.st_size));
                const int64_t count = ZonFileIo_Read(fd, text.data(), text.size());
                readable = count >= 0;
                // A short read shrinks the text to the bytes actually read; a failed read empties
                // it.
                text.resize(readable ? static_cast<size_t>(count) : 0);
            }
        }
        if (fd >= 0)
            ZonFileIo_Close(fd);
        if (!readable)
        {
            // A file that is there but cannot be read is kept as well.
            if (found.path.empty() && ::lstat(ZonFileIo_ToSystemPath(path).c_str(), &record) == 0 &&
                S_ISREG(record.st_mode))
                m_refusedFile = Identity(path, record);
            ZON_INF(kFunction, "Opening settings file failed");
            return ZRAVResult::ErrCouldNotOpenFile;
        }
    }
    // From here on the file was found: a failure keeps it for the next save.
    m_refusedFile = found;

    nlohmann::json document;
    try
    {
        if (tooLarge)
            throw std::length_error("settings file larger than 64 MiB");
        // Malformed text throws the library's parse error, which is caught as a std::exception
        // together with the size error.
        document = nlohmann::json::parse(text);
    }
    catch (const std::exception& error)
    {
        ZON_ERR(kFunction, "Parsing settings file failed: %s", error.what());
        return ZRAVResult::ErrInvalidFormat;
    }

    const int32_t version = JSONReading::OptionalInt32(document, kZRMXSettingsKeyVersion, 1);
    if (!CanImportSettingsFromFileWithVersion(version))
    {
        ZON_ERR(kFunction, "Can not load settings from file, incompatible version");
        return ZRAVResult::ErrInvalidFormat;
    }
    // The version, like each section assigned below, stays set even when a later section fails;
    // the sections after the failure keep their earlier values.
    m_version = version;

    const nlohmann::json* engine = nullptr;
    try
    {
        // at throws when the key is missing or when the document is not an object.
        engine = &document.at(kZRMXSettingsKeyEngine);
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR(kFunction, "Loading engine settings failed: %s", error.what());
        return ZRAVResult::ErrInvalidParameter;
    }

    try
    {
        m_microphoneSettings = engine->at(kZRMXSettingsKeyMicrophoneSettings).get<ZRMXMicrophoneSettings>();
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR(kFunction, "Loading microphone settings failed: %s", error.what());
        return ZRAVResult::ErrInvalidParameter;
    }

    try
    {
        // The lists start empty. A list may also be null (no elements) or
        // an object (its member values in key order).
        ZRMXMixerConfiguration configuration;
        for (const nlohmann::json& element : engine->at(kKeyMixerInputsLocal))
            configuration.AddMixerInputLocal(element.get<ZRMXInputSelector>());
        for (const nlohmann::json& element : engine->at(kKeyMixerInputsStream))
            configuration.AddMixerInputStream(element.get<ZRMXInputSelector>());
        configuration.SetMixerOutputLocal(engine->at(kKeyMixerOutputLocal).get<ZRMXOutputSelector>());
        configuration.SetMixerOutputStream(engine->at(kKeyMixerOutputStream).get<ZRMXOutputSelector>());
        // Missing buffer values read as 1000 frames, 20 ms for input and 60 ms for output.
        configuration.SetAudioBufferFrameCount(JSONReading::OptionalInt32(*engine, kKeyMixerBufferFrameCount, 1000));
        configuration.SetAudioBufferSizeInputMSec(JSONReading::OptionalInt32(*engine, kKeyMixerInputBufferSize, 20));
        configuration.SetAudioBufferSizeOutputMSec(JSONReading::OptionalInt32(*engine, kKeyMixerOutputBufferSize, 60));
        m_mixerConfiguration = std::move(configuration);
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR(kFunction, "Loading mixer settings failed: %s", error.what());
        return ZRAVResult::ErrInvalidParameter;
    }

    try
    {
        m_applicationSettings = document.at(kZRMXSettingsKeyApplication).get<ZRMXApplicationSettings>();
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR(kFunction, "Loading app settings failed: %s", error.what());
        return ZRAVResult::ErrInvalidParameter;
    }

    ZON_INF(kFunction, "Settings successfully loaded.");
    const ZRAVResult result = Validate();
    if (result.Succeeded())
    {
        ZON_INF(kFunction, "Settings successfully validated.");
        m_loadedCorrectly = true;
        // Once the file is valid it is no longer kept, so the next save does not back it up.
        m_refusedFile = RefusedFile();
    }
    else
    {
        ZON_ERR(kFunction, "Settings could not be validated");
    }
    return result;
}

ZRAVResult ZRMXSettings::SaveSettings(const std::string& path)
{
    static const char* const kFunction = "ZRMX_Settings::ZRMXSettings::SaveSettings";
    if (!m_saveAllowed)
        return ZRAVResult::OkButIncomplete;
    if (!m_loadedCorrectly)
    {
        ZON_ERR(kFunction, "Saving settings failed: not loaded correctly before.");
        return ZRAVResult::ErrInvalidState;
    }
    // Validate logs its own result.
    if (Validate().Failed())
    {
        ZON_ERR(kFunction, "Saving settings failed: validation failed.");
        return ZRAVResult::ErrInvalidState;
    }

    // The whole text is made before the file is touched, so that an error
    // of the JSON library (a text that is not UTF-8) leaves the file alone.
    std::string text;
    try
    {
        nlohmann::json engine = nlohmann::json::object();
        engine[kZRMXSettingsKeyVersion] = m_version;
        engine[kZRMXSettingsKeyMicrophoneSettings] = m_microphoneSettings;
        // The lists are written as arrays even when empty, so the at() lookups in LoadSettings
        // find them.
        engine[kKeyMixerInputsLocal] = nlohmann::json::array();
        for (const ZRMXInputSelector& input : m_mixerConfiguration.GetMixerInputsLocal())
            engine[kKeyMixerInputsLocal].push_back(input);
        engine[kKeyMixerInputsStream] = nlohmann::json::array();
        for (const ZRMXInputSelector& input : m_mixerConfiguration.GetMixerInputsStream())
            engine[kKeyMixerInputsStream].push_back(input);
        engine[kKeyMixerOutputLocal] = m_mixerConfiguration.GetMixerOutputLocal();
        engine[kKeyMixerOutputStream] = m_mixerConfiguration.GetMixerOutputStream();
        engine[kKeyMixerBufferFrameCount] = m_mixerConfiguration.GetAudioBufferFrameCount();
        engine[kKeyMixerInputBufferSize] = m_mixerConfiguration.GetAudioBufferSizeInputMSec();
        engine[kKeyMixerOutputBufferSize] = m_mixerConfiguration.GetAudioBufferSizeOutputMSec();

        nlohmann::json document = nlohmann::json::object();
        document[kZRMXSettingsKeyApplication] = m_applicationSettings;
        document[kZRMXSettingsKeyEngine] = std::move(engine);
        text = WithCrLf(document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict));
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR(kFunction, "Saving settings failed: %s", error.what());
        // A serialization failure is reported as ErrCouldNotOpenFile, and the file is not touched.
        return ZRAVResult::ErrCouldNotOpenFile;
    }

    const ZRAVResult result = WriteSettingsFile(path, text);
    if (result.Succeeded())
        ZON_INF(kFunction, "Saving settings successful.");
    return result;
}

ZRAVResult ZRMXSettings::WriteSettingsFile(const std::string& path, const std::string& text)
{
    // Logs under SaveSettings's name, the caller shown here.
    static const char* const kFunction = "ZRMX_Settings::ZRMXSettings::SaveSettings";
    const std::string target = ZonFileIo_ToSystemPath(path);
    if (target.empty())
        return ZRAVResult::ErrCouldNotOpenFile;
    RemoveStaleTemporaries(target, kFunction);

    // A file that a failed load found is kept beside the new one, as long as
    // it is still that very file.
    struct stat current;
    bool keepOld = false;
    // The file is backed up only if the same system path still names the very file that failed to
    // load. If the device, inode, size or modification time differs, it has changed since then and
    // is overwritten without a backup.
    if (!m_refusedFile.path.empty() && m_refusedFile.path == target && ::lstat(target.c_str(), &current) == 0 &&
        S_ISREG(current.st_mode))
    {
        const RefusedFile now = Identity(path, current);
        keepOld = now.device == m_refusedFile.device && now.inode == m_refusedFile.inode &&
                  now.size == m_refusedFile.size && now.modifiedNs == m_refusedFile.modifiedNs;
    }
    if (keepOld)
    {
        const std::string backup = target + ".bak";
        ::unlink(backup.c_str());
        // The old backup is unlinked first because link fails when the name exists. A hard link
        // keeps the old contents under ".bak" without copying, and the rename below only repoints
        // the target name.
        if (::link(target.c_str(), backup.c_str()) != 0)
        {
            // No hard links here: keep a copy.
            std::string old;
            // The fallback copy reads at most the same 64 MiB limit and writes it through the same
            // temporary-file scheme.
            const bool copied = ZonFileIo_ReadFile(path, old, kMaxSettingsFileSize) &&
                                ReplaceFile(backup, backup + ".tmp", old) == WriteStep::Done;
            if (!copied)
            {
                // The save stops here, so the only copy of the file that failed to load is not
                // overwritten.
                ZON_ERR(kFunction, "Saving settings failed: could not keep the old file (%s)", std::strerror(errno));
                return ZRAVResult::ErrCouldNotOpenFile;
            }
        }
        ZON_WRN(kFunction, "Kept the settings file that could not be loaded as %s", backup.c_str());
    }

    const WriteStep step = ReplaceFile(target, target + ".tmp", text);
    // An open failure returns without logging.
    if (step == WriteStep::Open)
        return ZRAVResult::ErrCouldNotOpenFile;
    if (step != WriteStep::Done)
    {
        ZON_ERR(kFunction, "Saving settings failed: %s", std::strerror(errno));
        return ZRAVResult::ErrCouldNotOpenFile;
    }
    SyncFolderOf(target);
    // Cleared so that later saves do not make the backup again.
    m_refusedFile = RefusedFile();
    return ZRAVResult::Ok;
}

ZRAVResult ZRMXSettings::Validate()
{
    // Only the mixer inputs are checked.
    const ZRAVResult result = m_mixerConfiguration.ValidateInputs();
    if (result.Succeeded())
        result.Log("Settings validation successful.");
    else
        result.LogError("Settings validation failed.");
    return result;
}

void ZRMXSettings::ResetSettings()
{
    m_microphoneSettings = ZRMXMicrophoneSettings();
    m_applicationSettings = ZRMXApplicationSettings();
    // The version, the loaded flag and the remembered file are left unchanged.
    m_mixerConfiguration.ResetMixerSettings();
}

ZRAVResult ZRMXSettings::LoadDefaultSettings()
{
    ZON_SCOPE_TRACE("ZRMX_Settings::ZRMXSettings::LoadDefaultSettings");
    // Loaded only if both the outputs and the microphone are found. On a microphone failure,
    // outputs already set by LoadDefaultOutputs stay set.
    m_loadedCorrectly = false;
    ZRAVResult result = LoadDefaultOutputs();
    if (result.Succeeded())
        result = LoadDefaultMicrophoneSettings();
    if (result.Succeeded())
    {
        m_applicationSettings.SetCheckForUpdates(true);
        m_applicationSettings.SetOpenAutomatically(true);
        m_loadedCorrectly = true;
    }
    result.Log("LoadDefaultSettings");
    return result;
}

bool ZRMXSettings::UpdateSettings(const ZRMXSettings& other)
{
    if (this != &other)
        *this = other;
    return false;
}

ZRAVResult ZRMXSettings::LoadDefaultOutputs()
{
    static const char* const kFunction = "ZRMX_Settings::ZRMXSettings::LoadDefaultOutputs";
    const auto monitoring = AvailableOutputs(ZRMXOutputTypeMicrophoneHeadphone, kZRMXChannelHeadphone);
    // The first output found is taken. Both outputs are checked before either is stored, so the
    // members change only if both exist.
    ZRMXOutputSelector local = monitoring.empty() ? ZRMXOutputSelector() : monitoring.front();
    if (local.GetOutputId().empty())
    {
        ZON_WRN(kFunction, "No output for monitoring found");
        return ZRAVResult::ErrNotFound;
    }
    const auto streaming = AvailableOutputs(ZRMXOutputTypeStream, kZRMXChannelStream);
    ZRMXOutputSelector stream = streaming.empty() ? ZRMXOutputSelector() : streaming.front();
    if (stream.GetOutputId().empty())
    {
        ZON_WRN(kFunction, "No output for streaming found");
        return ZRAVResult::ErrNotFound;
    }
    local.SetVolume(1.0);
    stream.SetVolume(1.0);
    m_mixerConfiguration.SetMixerOutputLocal(std::move(local));
    m_mixerConfiguration.SetMixerOutputStream(std::move(stream));
    return ZRAVResult::Ok;
}

ZRAVResult ZRMXSettings::LoadDefaultMicrophoneSettings()
{
    static const char* const kFunction = "ZRMX_Settings::ZRMXSettings::LoadDefaultMicrophoneSettings";
    ZON_SCOPE_TRACE(kFunction);
    const auto microphones = AvailableInputs(ZRMXInputTypeTervaneMicrophone);
    // Exactly one main microphone is required.
    if (microphones.empty())
    {
        ZON_WRN(kFunction, "No microphone found");
        return ZRAVResult::ErrNotFound;
    }
    if (microphones.size() > 1)
    {
        ZON_ERR(kFunction, "Invalid count of main microphones");
        return ZRAVResult::ErrInvalidState;
    }
    // The same microphone goes into both lists with different node settings (local muted at 0.5,
    // stream unmuted at 1.0), appended to whatever the lists already hold.
    ZRMXInputSelector local = microphones.front();
    LoadDefaultMicrophoneSettings(local, ZRMXMixerTypeLocal);
    m_mixerConfiguration.AddMixerInputLocal(std::move(local));
    ZRMXInputSelector stream = microphones.front();
    LoadDefaultMicrophoneSettings(stream, ZRMXMixerTypeStream);
    m_mixerConfiguration.AddMixerInputStream(std::move(stream));

    m_microphoneSettings.SetClipGuard(true);
    m_microphoneSettings.SetLowCut(false);
    m_microphoneSettings.SetDirectMonitorVolume(1.0);
    m_microphoneSettings.SetPolarization(0.5);
    m_microphoneSettings.SetType(ZRMXMicrophoneTypeNone);
    m_microphoneSettings.SetCustomName(microphones.front().GetName());
    return ZRAVResult::Ok;
}

void ZRMXSettings::LoadDefaultMicrophoneSettings(ZRMXInputSelector& selector, ZRMXMixerType mixerType)
{
    selector.SetLinked(false);
    selector.SetLinkedDelta(0.0);
    // Other mixer types only get their link settings reset.
    if (mixerType == ZRMXMixerTypeLocal)
    {
        selector.SetMixerNodeMute(true);
        selector.SetMixerNodeGain(0.5);
    }
    else if (mixerType == ZRMXMixerTypeStream)
    {
        selector.SetMixerNodeMute(false);
        selector.SetMixerNodeGain(1.0);
    }
}

ZRAVResult ZRMXSettings::LoadDefaultVirtualDeviceSettings()
{
    ZON_SCOPE_TRACE("ZRMX_Settings::ZRMXSettings::LoadDefaultVirtualDeviceSettings");
    ZRAVResult result = ZRAVResult::Ok;
    const auto channels = AvailableInputs(ZRMXInputTypeVirtualChannel);
    // When the mic-in device is not initialized, the result is ErrNotFound, but the channels found
    // are still added.
    if (!VirtualDeviceInitialized(kZRMXChannelMicIn))
        result = ZRAVResult::ErrNotFound;
    // Only default channels take node ids, in list order: default, non-default, default gives 0
    // and 1.
    int32_t node = 0;
    for (ZRMXInputSelector channel : channels)
    {
        if (!channel.GetIsDefault())
            continue;
        channel.SetMixerNodeID(node++);
        channel.SetMixerNodeGain(1.0);
        // Copied into the local list, then moved into the stream list.
        m_mixerConfiguration.AddMixerInputLocal(channel);
        m_mixerConfiguration.AddMixerInputStream(std::move(channel));
    }
    result.Log("LoadDefaultVirtualDeviceSettings");
    return result;
}

} // namespace ZRMX_Settings
