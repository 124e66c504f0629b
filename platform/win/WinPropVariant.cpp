/*
 * Implements the PROPVARIANT helpers for the supported types, keeping every owned pointer in
 * memory from CoTaskMemAlloc so that PropVariantClear can free it. Copying and string
 * initialisation allocate fresh buffers, and PropVariantToString renders a value into a caller's
 * buffer.
 */
#include "WinPropVariant.h"

#include "PlatformFaults.h"
#include "PlatformText.h"

#include <cstring>
#include <string>

using mixora::platform::U16Length;

HRESULT PropVariantClear(PROPVARIANT* pvar)
{
    if (pvar == nullptr)
        return S_OK;
    // Types that own nothing need no freeing; an unsupported type returns DISP_E_BADVARTYPE and
    // leaves the value untouched.
    switch (pvar->vt)
    {
    case VT_EMPTY:
    case VT_UI4:
        break;
    case VT_LPWSTR:
        CoTaskMemFree(pvar->pwszVal);
        break;
    case VT_BLOB:
        CoTaskMemFree(pvar->blob.pBlobData);
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // Resetting to VT_EMPTY with a null blob means a second clear frees nothing again.
    PropVariantInit(pvar);
    return S_OK;
}

HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc)
{
    if (pvarDest == nullptr || pvarSrc == nullptr)
        return E_INVALIDARG;
    switch (pvarSrc->vt)
    {
    case VT_EMPTY:
    case VT_UI4:
        *pvarDest = *pvarSrc;
        return S_OK;
    case VT_LPWSTR:
        PropVariantInit(pvarDest);
        // The text is copied through InitPropVariantFromString, so source and destination never
        // share a buffer.
        return InitPropVariantFromString(pvarSrc->pwszVal, pvarDest);
    case VT_BLOB:
    {
        PropVariantInit(pvarDest);
        const ULONG size = pvarSrc->blob.cbSize;
        BYTE* bytes = nullptr;
        // An empty blob is copied with a null data pointer instead of a zero-byte allocation.
        if (size > 0)
        {
            bytes = static_cast<BYTE*>(CoTaskMemAlloc(size));
            if (bytes == nullptr)
                return E_OUTOFMEMORY;
            std::memcpy(bytes, pvarSrc->blob.pBlobData, size);
        }
        pvarDest->vt = VT_BLOB;
        pvarDest->blob = BLOB{size, bytes};
        return S_OK;
    }
    default:
        PropVariantInit(pvarDest);
        return DISP_E_BADVARTYPE;
    }
}

HRESULT PropVariantToString(REFPROPVARIANT propvar, PWSTR psz, UINT cch)
{
    if (psz == nullptr || cch == 0)
        return E_INVALIDARG;
    // The buffer is emptied before anything can fail, so a caller never reads stale text after an
    // error.
    psz[0] = 0;
    if (auto fault = MIXORA_FAULT("PropVariantToString"))
        return static_cast<HRESULT>(*fault);
    std::u16string text;
    switch (propvar.vt)
    {
    case VT_EMPTY:
        break;
    case VT_UI4:
        // Decimal digits are ASCII, so widening each char gives the UTF-16 text; 42 becomes u"42".
        for (char c : std::to_string(propvar.ulVal))
            text += static_cast<char16_t>(c);
        break;
    case VT_LPWSTR:
        if (propvar.pwszVal != nullptr)
            text.assign(propvar.pwszVal, U16Length(propvar.pwszVal));
        break;
    default:
        return E_INVALIDARG;
    }
    // With cch 3 and text "1234", "12" is copied and terminated, and STRSAFE_E_INSUFFICIENT_BUFFER
    // is returned.
    if (text.size() + 1 > cch)
    {
        text.copy(psz, cch - 1);
        psz[cch - 1] = 0;
        return STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    text.copy(psz, text.size());
    psz[text.size()] = 0;
    return S_OK;
}

HRESULT InitPropVariantFromString(PCWSTR psz, PROPVARIANT* ppropvar)
{
    if (ppropvar == nullptr)
        return E_INVALIDARG;
    PropVariantInit(ppropvar);
    const size_t n = U16Length(psz);
    // Room for n units plus the terminator, so an empty string still gets a one-unit allocation.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    if (n > 0)
        std::memcpy(copy, psz, n * sizeof(WCHAR));
    copy[n] = 0;
    ppropvar->vt = VT_LPWSTR;
    ppropvar->pwszVal = copy;
    return S_OK;
}
