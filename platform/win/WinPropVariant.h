#pragma once

// Property values and property stores: the PROPVARIANT subset that endpoint
// properties use (VT_EMPTY, VT_UI4, VT_LPWSTR, VT_BLOB) and IPropertyStore.

#include "WinCom.h"

using VARTYPE = uint16_t;

enum VARENUM : VARTYPE
{
    VT_EMPTY = 0,
    VT_UI4 = 19,
    VT_LPWSTR = 31,
    VT_BLOB = 65,
};

struct BLOB
{
    ULONG cbSize;
    BYTE* pBlobData;
};

struct PROPVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union
    {
        ULONG ulVal;
        UINT uintVal;
        LPWSTR pwszVal;
        ULONGLONG uhVal;
        BLOB blob;
    };
};
using REFPROPVARIANT = const PROPVARIANT&;
using LPPROPVARIANT = PROPVARIANT*;

inline void PropVariantInit(PROPVARIANT* pvar)
{
    if (pvar != nullptr)
    {
        pvar->vt = VT_EMPTY;
        pvar->wReserved1 = pvar->wReserved2 = pvar->wReserved3 = 0;
        pvar->blob = BLOB{0, nullptr};
    }
}

// Frees what the value owns (the text of VT_LPWSTR, the bytes of VT_BLOB,
// both from CoTaskMemAlloc) and
// leaves VT_EMPTY; DISP_E_BADVARTYPE for a type outside the subset.
HRESULT PropVariantClear(PROPVARIANT* pvar);
// Deep copy; the destination is overwritten without being cleared.
HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc);
// The value as text into a buffer of cch units: VT_LPWSTR as it is, VT_UI4 in
// decimal, VT_EMPTY empty. A text that does not fit is cut and answered with
// STRSAFE_E_INSUFFICIENT_BUFFER.
HRESULT PropVariantToString(REFPROPVARIANT propvar, PWSTR psz, UINT cch);
// A VT_LPWSTR value holding a CoTaskMemAlloc copy of the text.
HRESULT InitPropVariantFromString(PCWSTR psz, PROPVARIANT* ppropvar);

enum STGM : DWORD
{
    STGM_READ = 0x0,
    STGM_WRITE = 0x1,
    STGM_READWRITE = 0x2,
};

inline constexpr IID IID_IPropertyStore = {
    0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};

struct IPropertyStore : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) = 0;
    // A key the store does not hold answers S_OK with VT_EMPTY.
    virtual HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};
