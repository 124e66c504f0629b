/*
 * Answers only CSIDL_APPDATA, optionally with CSIDL_FLAG_CREATE, by asking SHGetKnownFolderPath
 * for roaming application data and copying the result into the caller's MAX_PATH buffer.
 */
#include "WinShlObj.h"

#include "WinCom.h"
#include "WinShell.h"

HRESULT SHGetFolderPathW(HWND /*hwndOwner*/, int nFolder, HANDLE hToken, DWORD /*dwFlags*/, LPWSTR pszPath)
{
    if (pszPath == nullptr)
        return E_INVALIDARG;
    pszPath[0] = 0;
    // The create bit is masked off first, so both 0x001A and 0x801A pass.
    if ((nFolder & ~CSIDL_FLAG_CREATE) != CSIDL_APPDATA)
        return E_INVALIDARG;

    PWSTR path = nullptr;
    const DWORD flags = (nFolder & CSIDL_FLAG_CREATE) != 0 ? KF_FLAG_CREATE : KF_FLAG_DEFAULT;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, flags, hToken, &path);
    if (SUCCEEDED(hr))
    {
        size_t length = 0;
        while (path[length] != 0)
            ++length;
        // A path of 260 characters plus its terminator would need 261 slots.
        if (length >= MAX_PATH)
        {
            hr = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        else
        {
            for (size_t i = 0; i <= length; ++i)
                pszPath[i] = path[i];
        }
    }
    // Runs on every path; path is still null when the query failed.
    CoTaskMemFree(path);
    return hr;
}
