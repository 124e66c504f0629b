/*
 * Emulates the COM runtime calls the layer needs: per-thread initialisation counting, object
 * creation through a process-wide class table, task memory on top of malloc, and GUID text
 * conversion. CoInitializeEx and CoUninitialize keep a thread-local count and apartment mode, and
 * CoCreateInstance refuses to create anything while that count is zero. MixoraCoRegisterClass and
 * CoCreateInstance share the table under its mutex, and the factory itself is called after the
 * lock is released. Several entry points first consult MIXORA_FAULT and return the value it
 * yields, before any state changes.
 */
#include "WinCom.h"

#include "PlatformFaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

// Per-thread record of unbalanced initialisations and the apartment bit they chose; mode only
// matters while count is above zero.
struct ApartmentState
{
    int count = 0;
    DWORD mode = 0;
};

thread_local ApartmentState tApartment;

struct ClassEntry
{
    CLSID clsid;
    MixoraClassFactory factory;
};

struct ClassTable
{
    std::mutex mutex;
    std::vector<ClassEntry> entries;
};

ClassTable& Classes()
{
    // Allocated once and never destroyed, so the table is still usable from code that runs during
    // static destruction.
    static ClassTable* table = new ClassTable;
    return *table;
}

// -1 marks a character that is not a hex digit of either case.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Builds the value with the most significant digit first, so "1F" gives 0x1F, and returns false at
// the first non-hex character.
bool ReadHex(const char16_t* text, int digits, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i)
    {
        const int v = HexValue(text[i]);
        if (v < 0)
            return false;
        value = (value << 4) | static_cast<uint64_t>(v);
    }
    return true;
}

} // namespace

HRESULT CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID /*pvReserved*/, DWORD dwCoInit)
{
    if (auto fault = MIXORA_FAULT("CoInitializeEx"))
        return static_cast<HRESULT>(*fault);
    // Only the apartment-threaded bit decides the mode, so other flags are ignored: 0x6 and 0x2
    // count as the same apartment.
    const DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
    if (tApartment.count > 0)
    {
        // A mismatch returns without counting, so it needs no CoUninitialize.
        if (tApartment.mode != mode)
            return RPC_E_CHANGED_MODE;
        ++tApartment.count;
        return S_FALSE;
    }
    tApartment.count = 1;
    tApartment.mode = mode;
    return S_OK;
}

void CoUninitialize()
{
    // Extra calls at zero are ignored instead of going negative; mode is left as it is and is
    // overwritten by the next first call.
    if (tApartment.count > 0)
        --tApartment.count;
}

int MixoraCoInitializeCount()
{
    return tApartment.count;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD /*dwClsContext*/, REFIID riid, LPVOID* ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (auto fault = MIXORA_FAULT("CoCreateInstance"))
        return static_cast<HRESULT>(*fault);
    if (tApartment.count == 0)
        return CO_E_NOTINITIALIZED;
    if (pUnkOuter != nullptr)
        return CLASS_E_NOAGGREGATION;
    MixoraClassFactory factory;
    {
        auto& t = Classes();
        std::lock_guard<std::mutex> lock(t.mutex);
        for (auto& e : t.entries)
            if (IsEqualGUID(e.clsid, rclsid))
                factory = e.factory;
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    return factory(riid, ppv);
}

void MixoraCoRegisterClass(REFCLSID rclsid, MixoraClassFactory factory)
{
    auto& t = Classes();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Removing the old entry first keeps at most one entry per CLSID; a re-registered class moves
    // to the end.
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it)
    {
        if (IsEqualGUID(it->clsid, rclsid))
        {
            t.entries.erase(it);
            break;
        }
    }
    if (factory)
        t.entries.push_back(ClassEntry{rclsid, std::move(factory)});
}

LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    if (MIXORA_FAULT("CoTaskMemAlloc"))
        return nullptr;
    // A zero-byte request still gets a one-byte block, so a null result always means failure.
    return std::malloc(cb == 0 ? 1 : cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    return std::realloc(pv, cb == 0 ? 1 : cb);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

int StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax)
{
    if (lpsz == nullptr || cchMax < 39)
        return 0;
    char text[40];
    // This is 38 characters plus the terminator; the 39-unit copy below carries the terminator
    // into lpsz.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1, rguid.Data2,
                  rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2], rguid.Data4[3], rguid.Data4[4],
                  rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
    for (int i = 0; i < 39; ++i)
        lpsz[i] = static_cast<char16_t>(text[i]);
    return 39;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPWSTR* lplpsz)
{
    if (lplpsz == nullptr)
        return E_INVALIDARG;
    *lplpsz = nullptr;
    if (auto fault = MIXORA_FAULT("StringFromCLSID"))
        return static_cast<HRESULT>(*fault);
    // 39 units fit the 38 characters and the terminator exactly, so StringFromGUID2 cannot return
    // 0 here.
    auto* text = static_cast<LPWSTR>(CoTaskMemAlloc(39 * sizeof(WCHAR)));
    if (text == nullptr)
        return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, text, 39);
    *lplpsz = text;
    return S_OK;
}

HRESULT StringFromIID(REFIID rclsid, LPWSTR* lplpsz)
{
    return StringFromCLSID(rclsid, lplpsz);
}

HRESULT CLSIDFromString(LPCWSTR lpsz, CLSID* pclsid)
{
    if (pclsid == nullptr)
        return E_INVALIDARG;
    *pclsid = GUID_NULL;
    if (lpsz == nullptr)
        return E_INVALIDARG;
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    size_t length = 0;
    // Counting stops at 40, so a long input is not scanned past that point; anything other than
    // exactly 38 units is rejected.
    while (lpsz[length] != 0 && length < 40)
        ++length;
    if (length != 38 || lpsz[0] != u'{' || lpsz[37] != u'}' || lpsz[9] != u'-' || lpsz[14] != u'-' ||
        lpsz[19] != u'-' || lpsz[24] != u'-')
        return E_INVALIDARG;
    uint64_t v = 0;
    GUID g{};
    if (!ReadHex(lpsz + 1, 8, v))
        return E_INVALIDARG;
    g.Data1 = static_cast<uint32_t>(v);
    if (!ReadHex(lpsz + 10, 4, v))
        return E_INVALIDARG;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(lpsz + 15, 4, v))
        return E_INVALIDARG;
    g.Data3 = static_cast<uint16_t>(v);
    // These are the start offsets of each Data4 byte: two at 20 and 22 before the dash at 24, then
    // six from 25 to 35.
    const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
    {
        if (!ReadHex(lpsz + offsets[i], 2, v))
            return E_INVALIDARG;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *pclsid = g;
    return S_OK;
}

HRESULT IIDFromString(LPCWSTR lpsz, IID* lpiid)
{
    return CLSIDFromString(lpsz, lpiid);
}
