#pragma once

// Known folders and the temporary folder. Paths are POSIX paths in UTF-16,
// without a trailing separator for known folders.

#include "WinError.h"
#include "WinTypes.h"

// Roaming application data: $XDG_CONFIG_HOME, else ~/.config.
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
// Local application data: $XDG_DATA_HOME, else ~/.local/share.
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

constexpr DWORD KF_FLAG_DEFAULT = 0x00000000;
constexpr DWORD KF_FLAG_CREATE = 0x00008000;

// The path comes from CoTaskMemAlloc (also on failure, as an empty text that
// the caller frees). HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for other ids.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, PWSTR* ppszPath);

// The temporary folder with a trailing separator: $TMPDIR, else /tmp. The
// length without the terminator, or the size needed with it when the buffer
// is too small.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
