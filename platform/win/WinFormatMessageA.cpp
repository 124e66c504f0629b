/*
 * Builds FormatMessageA on FormatMessageW. It fetches the wide text in allocating mode, converts
 * it with ToUtf8 and frees the wide block. It then delivers the bytes in the same two ways as the
 * wide call, so faults, unknown codes and the width mask behave identically.
 */
#include "WinFormatMessage.h"

#include "PlatformText.h"
#include "WinSync.h"

#include <cstring>
#include <string>

using namespace mixora::platform;

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list* Arguments)
{
    if (lpBuffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LPWSTR wide = nullptr;
    // Allocating mode with nSize 0 gets the whole wide text, whatever the caller's size. If the
    // wide call fails, its last error stays in place.
    const DWORD flags = dwFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    if (FormatMessageW(flags, lpSource, dwMessageId, dwLanguageId, reinterpret_cast<LPWSTR>(&wide), 0, Arguments) == 0)
        return 0;
    const std::string text = ToUtf8(wide);
    LocalFree(wide);
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        // Sizes here are in bytes. The table's texts are ASCII, so the byte count equals the wide
        // call's unit count.
        const size_t bytes = text.size() + 1 > nSize ? text.size() + 1 : nSize;
        auto* out = static_cast<LPSTR>(LocalAlloc(0, bytes));
        if (out == nullptr)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(out, text.c_str(), text.size() + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = out;
        return static_cast<DWORD>(text.size());
    }
    if (text.size() + 1 > nSize)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
