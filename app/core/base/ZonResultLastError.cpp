/*
 * Formats the thread's last Windows error through FormatMessageA, which allocates the buffer that
 * LocalFree releases.
 */
#include "ZonResultLastError.h"

#include "WinFormatMessage.h"
#include "WinSync.h"

std::string ZonResult_GetLastErrorText()
{
    // Read first, before any other call can change it.
    const DWORD code = GetLastError();
    if (code == 0)
        return {};
    LPSTR buffer = nullptr;
    std::string message;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (length != 0 && buffer != nullptr)
    {
        message.assign(buffer, length);
        const auto lineEnd = message.rfind("\r\n");
        if (lineEnd != std::string::npos)
            message.resize(lineEnd);
    }
    if (buffer != nullptr)
        LocalFree(buffer);
    // A code the system has no message for gives just its number and ": ".
    return std::to_string(code) + ": " + message;
}
