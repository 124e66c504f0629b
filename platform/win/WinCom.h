#pragma once

// COM basics: the IUnknown contract, per-thread initialisation, object
// creation over the layer's class table, task memory and GUID texts.

#include "WinError.h"
#include "WinTypes.h"

#include <functional>

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Base of every COM interface. Objects that the layer hands out are deleted
// by their last Release; objects that callers hand to the layer (callbacks)
// are never reference-counted by it: the caller keeps them alive for as long
// as they are registered.
struct IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

enum CLSCTX : DWORD
{
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_ALL = 0x17,
};

enum COINIT : DWORD
{
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

// The first call on a thread answers S_OK, every further call with the same
// apartment S_FALSE (each must be balanced by CoUninitialize), a call with
// the other apartment RPC_E_CHANGED_MODE (not counted).
HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();
// How many CoInitialize calls of the calling thread are not yet balanced by
// CoUninitialize (0 on a thread outside COM).
int MixoraCoInitializeCount();

// CO_E_NOTINITIALIZED on a thread without CoInitialize, REGDB_E_CLASSNOTREG
// for a class outside the table, CLASS_E_NOAGGREGATION with an outer object.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; the text comes from
// CoTaskMemAlloc.
HRESULT StringFromCLSID(REFCLSID rclsid, LPWSTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPWSTR* lplpsz);
// Writes the braced text into a buffer; the number of units written with the
// terminator (39), or 0 when the buffer is too small.
int StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax);
// Reads a braced GUID text (either case); E_INVALIDARG for anything else.
HRESULT CLSIDFromString(LPCWSTR lpsz, CLSID* pclsid);
HRESULT IIDFromString(LPCWSTR lpsz, IID* lpiid);

// The layer's class table. A factory creates the object and answers the
// interface asked for (E_NOINTERFACE when it has none). Registering a class
// again replaces its factory; a null factory removes the class.
using MixoraClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;
void MixoraCoRegisterClass(REFCLSID rclsid, MixoraClassFactory factory);
