#pragma once

// System message texts from the layer's own table: the Windows errors and
// HRESULTs that the engine reports. Texts end with "\r\n", as system texts
// do. Codes outside the table have no text.

#include "WinError.h"
#include "WinTypes.h"

#include <cstdarg>

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
inline constexpr DWORD MAKELANGID(WORD primary, WORD sub)
{
    return (static_cast<DWORD>(sub) << 10) | primary;
}

// FORMAT_MESSAGE_FROM_SYSTEM only; any language gives the English text. The
// number of units written without the terminator; 0 with
// ERROR_MR_MID_NOT_FOUND for a code without text, ERROR_INSUFFICIENT_BUFFER
// for a buffer that is too small. With FORMAT_MESSAGE_ALLOCATE_BUFFER,
// lpBuffer is an LPWSTR* that receives text to free with LocalFree.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);

// The same texts as UTF-8 (the program's ANSI code page); with
// FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is an LPSTR* that receives text
// to free with LocalFree. The length is in bytes.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);

constexpr DWORD LANG_USER_DEFAULT = (static_cast<DWORD>(SUBLANG_DEFAULT) << 10) | LANG_NEUTRAL;

// The memory is always zero-filled (LMEM_ZEROINIT or not).
constexpr UINT LMEM_ZEROINIT = 0x0040;
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);
