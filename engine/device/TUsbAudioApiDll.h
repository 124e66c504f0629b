#pragma once

// The binding of the microphone driver's API library: finds the library
// through the driver's class registration, loads it at run time and keeps
// the table of its entry points. The engine never links against the library.
//
// The table is written only while loading and unloading (on the thread that
// owns the binding) and read without a lock by every user afterwards. Every
// caller tests an entry for null before calling it and takes
// kTUsbAudioStatusNotBound in place of the call.

#include "TUsbAudioApi.h"

#include <cstdint>

// The engine's own statuses, in the driver's status space.
constexpr TSTATUS kTUsbAudioStatusNotBound = 0xEE000030u;         // entry not bound
constexpr TSTATUS kTUsbAudioStatusInvalidArgument = 0xEE000041u;  // invalid argument or no handle
constexpr TSTATUS kTUsbAudioStatusNotSupported = 0xEE000060u;     // API version or DSP protocol not supported
constexpr TSTATUS kTUsbAudioStatusMeteringInactive = 0xEE000039u; // level metering not active

// The driver's class id, under which its API library is registered.
inline constexpr char16_t kTUsbAudioDriverClassId[] = u"{670C5B8C-DB88-42EF-BD44-37660E6B29FA}";

class TUsbAudioApiDll
{
public:
    TUsbAudioApiDll();
    virtual ~TUsbAudioApiDll();
    TUsbAudioApiDll(const TUsbAudioApiDll&) = delete;
    TUsbAudioApiDll& operator=(const TUsbAudioApiDll&) = delete;

    // Reads HKCR\CLSID\<class id>\InprocServer32 (default value, REG_SZ or
    // REG_EXPAND_SZ, used unexpanded) and loads that library. 0 on success,
    // else a Windows error (2 missing key, 11 not a string, 111 no
    // terminator in 260 units) or a status of LoadFromPath.
    uint32_t LoadByClsid(const char16_t* classId, bool checkVersion);
    // 0 loaded and bound; 1 a library was already loaded; 2 no such file;
    // kTUsbAudioStatusNotSupported when the library refuses API 5.3 (only the
    // two version entries are bound); a Windows error of the loader or of
    // the first missing entry (the library is then unloaded).
    uint32_t LoadFromPath(const char16_t* path, bool checkVersion);
    void Unload();

    bool IsApiVersionAtLeast(uint32_t major, uint32_t minor) const;
    // Major part in the high 16 bits, minor in the low 16; 0 when none is loaded.
    uint32_t GetApiVersion() const { return mApiVersion; }
    bool IsLoaded() const { return mModule != nullptr; }

    // The entry table, in the driver API's order; null until bound.
#define TUSBAUDIO_DECLARE_ENTRY(name, ret, params) name##_t name = nullptr;
    TUSBAUDIO_API_ENTRIES(TUSBAUDIO_DECLARE_ENTRY)
#undef TUSBAUDIO_DECLARE_ENTRY

    // The exported name of table entry `index` (0 to 65), or null.
    static const char* EntryName(int index);
    // Whether table entry `index` is bound.
    bool IsEntryBound(int index) const;

private:
    // Looks up entry `index`; false (with the lookup's error kept) when missing.
    bool Bind(int index);
    void ClearEntries();

    void* mModule = nullptr;
    uint32_t mApiVersion = 0;
};
