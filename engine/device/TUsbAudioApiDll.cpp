/*
 * Loads the driver's API library at run time and fills the entry table declared in the header;
 * kEntryNames gives each entry's exported name in the order of the TUSBAUDIO_API_ENTRIES list.
 * LoadByClsid reads the library path from the class registration and passes it to LoadFromPath.
 * LoadFromPath loads the module and binds the two version entries, then binds the rest according
 * to the version the library reports. Any binding failure calls Unload, which frees the module and
 * nulls the version and every entry.
 */
#include "TUsbAudioApiDll.h"

#include "WinLoader.h"
#include "WinRegistry.h"
#include "WinSync.h"

#include <cstring>

namespace
{

// The names are built from the same X-macro list as the table fields, so a name's index is its
// field's position; the static_assert below fixes that list at 66 entries.
const char* const kEntryNames[TUSBAUDIO_ENTRY_COUNT] = {
#define TUSBAUDIO_ENTRY_NAME(name, ret, params) #name,
    TUSBAUDIO_API_ENTRIES(TUSBAUDIO_ENTRY_NAME)
#undef TUSBAUDIO_ENTRY_NAME
};

constexpr int kIndexGetApiVersion = 0;
constexpr int kIndexCheckApiVersion = 1;
// Entries that only libraries of a later API version have.
constexpr int kIndexSetPreferredASIODevice = 43;   // 5.1
constexpr int kIndexClearPreferredASIODevice = 44; // 5.1
constexpr int kIndexQueryDeviceStatistics = 63;    // 5.2

// Read limit for the registry path, in UTF-16 units. A value of up to 259 units without a
// terminator, or of 260 units ending in one, is accepted.
constexpr DWORD kPathUnits = 260;

// True only for the three entries that appear from API 5.1 or 5.2. The bulk loop skips them, and
// the late table binds them once the version allows.
bool IsVersionDependent(int index)
{
    return index == kIndexSetPreferredASIODevice || index == kIndexClearPreferredASIODevice ||
           index == kIndexQueryDeviceStatistics;
}

// Closes the keys opened on the way to the registration on every path.
class KeyHolder
{
public:
    ~KeyHolder()
    {
        for (int i = mCount - 1; i >= 0; --i)
            RegCloseKey(mKeys[i]);
    }
    // A key is recorded only when its open succeeds, so the destructor closes only handles it got.
    // It holds three keys, as many as LoadByClsid opens.
    LSTATUS Open(HKEY parent, const char16_t* name, HKEY& out)
    {
        HKEY key = nullptr;
        const LSTATUS status = RegOpenKeyExW(parent, name, 0, KEY_READ, &key);
        if (status == ERROR_SUCCESS)
        {
            mKeys[mCount++] = key;
            out = key;
        }
        return status;
    }

private:
    HKEY mKeys[3] = {};
    int mCount = 0;
};

} // namespace

static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == 66, "66 entries");

TUsbAudioApiDll::TUsbAudioApiDll() = default;

TUsbAudioApiDll::~TUsbAudioApiDll()
{
    Unload();
}

const char* TUsbAudioApiDll::EntryName(int index)
{
    return index >= 0 && index < TUSBAUDIO_ENTRY_COUNT ? kEntryNames[index] : nullptr;
}

// The macro expands to one test per entry in list order while k counts up, so index n compares the
// nth field with null. An index outside 0 to 65 matches none and gives false.
bool TUsbAudioApiDll::IsEntryBound(int index) const
{
    int k = 0;
#define TUSBAUDIO_ENTRY_BOUND(name, ret, params)                                                                       \
    if (index == k++)                                                                                                  \
        return name != nullptr;
    TUSBAUDIO_API_ENTRIES(TUSBAUDIO_ENTRY_BOUND)
#undef TUSBAUDIO_ENTRY_BOUND
    return false;
}

// index must lie in 0 to 65, because it indexes kEntryNames directly. On a failed lookup,
// GetLastError still holds the error that LoadFromPath returns. On success, the address is cast to
// the entry's own function type and stored in the matching field.
bool TUsbAudioApiDll::Bind(int index)
{
    FARPROC entry = GetProcAddress(static_cast<HMODULE>(mModule), kEntryNames[index]);
    if (entry == nullptr)
        return false;
    int k = 0;
#define TUSBAUDIO_ENTRY_BIND(name, ret, params)                                                                        \
    if (index == k++)                                                                                                  \
    {                                                                                                                  \
        name = reinterpret_cast<name##_t>(entry);                                                                      \
        return true;                                                                                                   \
    }
    TUSBAUDIO_API_ENTRIES(TUSBAUDIO_ENTRY_BIND)
#undef TUSBAUDIO_ENTRY_BIND
    return false;
}

void TUsbAudioApiDll::ClearEntries()
{
#define TUSBAUDIO_ENTRY_CLEAR(name, ret, params) name = nullptr;
    TUSBAUDIO_API_ENTRIES(TUSBAUDIO_ENTRY_CLEAR)
#undef TUSBAUDIO_ENTRY_CLEAR
}

uint32_t TUsbAudioApiDll::LoadByClsid(const char16_t* classId, bool checkVersion)
{
    KeyHolder keys;
    HKEY clsid = nullptr;
    HKEY cls = nullptr;
    HKEY server = nullptr;
    LSTATUS status = keys.Open(HKEY_CLASSES_ROOT, u"CLSID", clsid);
    if (status == ERROR_SUCCESS)
        status = keys.Open(clsid, classId, cls);
    if (status == ERROR_SUCCESS)
        status = keys.Open(cls, u"InprocServer32", server);
    if (status != ERROR_SUCCESS)
        return static_cast<uint32_t>(status);

    char16_t path[kPathUnits + 1] = {};
    DWORD type = 0;
    DWORD bytes = kPathUnits * sizeof(char16_t);
    status = RegQueryValueExW(server, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(path), &bytes);
    if (status != ERROR_SUCCESS)
        return static_cast<uint32_t>(status);
    // An expandable string is used as stored, without expanding variables.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_BAD_FORMAT;
    // A registry string may be stored with or without its terminator. Example: a 40-unit path
    // stored without one gives units 40, so path[40] is set to 0. With one, path[39] is already 0
    // and nothing changes.
    const DWORD units = bytes / sizeof(char16_t);
    if (units == 0)
        path[0] = 0;
    else if (path[units - 1] != 0)
    {
        if (units >= kPathUnits)
            return ERROR_BUFFER_OVERFLOW;
        path[units] = 0;
    }
    return LoadFromPath(path, checkVersion);
}

uint32_t TUsbAudioApiDll::LoadFromPath(const char16_t* path, bool checkVersion)
{
    if (mModule != nullptr)
        return 1;
    if (path == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ERROR_FILE_NOT_FOUND;
    }
    // Only an absolute path is loaded: a relative one would depend on the
    // current folder or on the library search path.
    if (path[0] != u'/')
        return ERROR_MOD_NOT_FOUND;
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr)
        return GetLastError();
    mModule = module;
    if (!Bind(kIndexGetApiVersion) || !Bind(kIndexCheckApiVersion))
    {
        const DWORD error = GetLastError();
        Unload();
        return error;
    }
    mApiVersion = TUSBAUDIO_GetApiVersion();
    // When the library refuses 5.3, the module stays loaded with only the two version entries
    // bound.
    if (checkVersion && TUSBAUDIO_CheckApiVersion(5, 3) == 0)
        return kTUsbAudioStatusNotSupported;
    // A library below major version 5 is kept loaded with only the version entries bound, and this
    // counts as success.
    if ((mApiVersion >> 16) < 5)
        return 0;
    for (int i = 2; i < TUSBAUDIO_ENTRY_COUNT; ++i)
    {
        if (IsVersionDependent(i))
            continue;
        if (!Bind(i))
        {
            const DWORD error = GetLastError();
            Unload();
            return error;
        }
    }
    // Each row holds a minor version of 5 and up to two entries that need it; -1 pads a row.
    // Example: a reported 0x00050001 (5.1) binds 43 and 44 and leaves 63 null, while 5.2 or later
    // binds all three.
    const int late[][3] = {{1, kIndexSetPreferredASIODevice, kIndexClearPreferredASIODevice},
                           {2, kIndexQueryDeviceStatistics, -1}};
    for (const auto& entry : late)
    {
        if (!IsApiVersionAtLeast(5, static_cast<uint32_t>(entry[0])))
            continue;
        for (int k = 1; k < 3; ++k)
        {
            if (entry[k] >= 0 && !Bind(entry[k]))
            {
                const DWORD error = GetLastError();
                Unload();
                return error;
            }
        }
    }
    return 0;
}

void TUsbAudioApiDll::Unload()
{
    if (mModule != nullptr)
        FreeLibrary(static_cast<HMODULE>(mModule));
    mModule = nullptr;
    mApiVersion = 0;
    ClearEntries();
}

// The major parts are compared first, and the minor parts only when the majors are equal. A stored
// 6.0 passes a 5.3 test; a stored 5.2 fails it.
bool TUsbAudioApiDll::IsApiVersionAtLeast(uint32_t major, uint32_t minor) const
{
    const uint32_t storedMajor = mApiVersion >> 16;
    const uint32_t storedMinor = mApiVersion & 0xFFFF;
    return storedMajor > major || (storedMajor == major && storedMinor >= minor);
}
