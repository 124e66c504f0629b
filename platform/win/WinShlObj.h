#pragma once

// The older shell folder query by CSIDL number. It answers the same folders
// as SHGetKnownFolderPath (WinShell.h), test overrides included.

#include "WinError.h"
#include "WinTypes.h"

// Roaming application data (FOLDERID_RoamingAppData).
constexpr int CSIDL_APPDATA = 0x001A;
// Or-ed into the CSIDL: create the folder when it is missing.
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// The folder's current location (not its default one).
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Writes the folder's path, terminated, into pszPath (MAX_PATH characters).
// E_INVALIDARG for a null buffer or a CSIDL without a folder here (the
// buffer then holds an empty text); HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)
// when the path does not fit. hwndOwner and hToken are not used.
HRESULT SHGetFolderPathW(HWND hwndOwner, int nFolder, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
