/*
 * Serves FormatMessageW from a fixed table of English texts and supplies the LocalAlloc/LocalFree
 * pair that its allocating mode uses. FindText maps a code to its text, falling back from a
 * Windows-error HRESULT to the bare error number. FormatMessageW then may strip the line ending,
 * and it either hands back a LocalAlloc block or fills the caller's buffer. Every failure sets the
 * thread's last error and returns 0; success leaves the last error as it was.
 */
#include "WinFormatMessage.h"

#include "PlatformFaults.h"
#include "WinFileIo.h"
#include "WinSync.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// One table row. Windows errors and HRESULTs share the uint32_t key, so the DWORD id that callers
// pass compares directly against either kind.
struct MessageText
{
    // HRESULTs are negative as signed values; the static_cast in the table stores their unsigned
    // bit pattern so they equal the DWORD id.
    uint32_t code;
    // A static literal that ends in "\r\n"; callers only read it, through a copy.
    const char16_t* text;
};

// Windows error numbers, then HRESULTs that are not Windows errors.
const MessageText kMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, u"The function is not valid.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The file could not be found.\r\n"},
    {ERROR_PATH_NOT_FOUND, u"The path could not be found.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access was denied.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is not valid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"There is not enough memory to complete this command.\r\n"},
    {ERROR_BAD_FORMAT, u"The format is not valid.\r\n"},
    {ERROR_INVALID_DATA, u"The data is not valid.\r\n"},
    {ERROR_OUTOFMEMORY, u"There is not enough memory to complete this operation.\r\n"},
    {ERROR_NOT_SAME_DEVICE, u"The file cannot be moved to a different disk drive.\r\n"},
    {ERROR_NO_MORE_FILES, u"There are no more files.\r\n"},
    {ERROR_NOT_READY, u"The device is not ready.\r\n"},
    {ERROR_SHARING_VIOLATION, u"The file is being used by another process.\r\n"},
    {ERROR_FILE_EXISTS, u"The file exists.\r\n"},
    {ERROR_DISK_FULL, u"There is not enough space on the disk.\r\n"},
    {ERROR_DIR_NOT_EMPTY, u"The folder is not empty.\r\n"},
    {ERROR_DIRECTORY, u"The directory name is not valid.\r\n"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.\r\n"},
    {ERROR_INVALID_PARAMETER, u"A parameter is not valid.\r\n"},
    {ERROR_SEM_TIMEOUT, u"The semaphore wait timed out.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, u"The file name, folder name or volume label syntax is not valid.\r\n"},
    {ERROR_MOD_NOT_FOUND, u"The module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, u"The procedure could not be found.\r\n"},
    {ERROR_ALREADY_EXISTS, u"The object cannot be created because it already exists.\r\n"},
    {ERROR_MORE_DATA, u"More data is available.\r\n"},
    {ERROR_NO_MORE_ITEMS, u"There are no more items.\r\n"},
    {ERROR_NOT_OWNER, u"The caller does not own the mutex it tried to release.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, u"There is no message text for this message number.\r\n"},
    {ERROR_NOACCESS, u"The memory location is not accessible.\r\n"},
    {ERROR_INVALID_FLAGS, u"The flags are not valid.\r\n"},
    {ERROR_BADKEY, u"The registry key is not valid.\r\n"},
    {ERROR_KEY_DELETED, u"The registry key has been deleted.\r\n"},
    {ERROR_NOT_FOUND, u"The element could not be found.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, u"The window handle is not valid.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, u"The window class could not be found.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, u"The window class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, u"The window class does not exist.\r\n"},
    {ERROR_TIMEOUT, u"The operation returned because its time-out elapsed.\r\n"},
    {ERROR_INVALID_TASK_NAME, u"The task name is not valid.\r\n"},
    {ERROR_INVALID_TASK_INDEX, u"The task index is not valid.\r\n"},
    {ERROR_INVALID_DEVINST_NAME, u"The device instance name is not valid.\r\n"},
    {ERROR_NO_SUCH_DEVINST, u"The device instance does not exist.\r\n"},
    {static_cast<uint32_t>(E_NOTIMPL), u"The function is not implemented.\r\n"},
    {static_cast<uint32_t>(E_NOINTERFACE), u"The interface is not supported.\r\n"},
    {static_cast<uint32_t>(E_POINTER), u"The pointer is not valid.\r\n"},
    {static_cast<uint32_t>(E_ABORT), u"The operation was aborted.\r\n"},
    {static_cast<uint32_t>(E_FAIL), u"The operation failed for an unspecified reason.\r\n"},
    {static_cast<uint32_t>(E_UNEXPECTED), u"An unexpected failure occurred.\r\n"},
    {static_cast<uint32_t>(CO_E_NOTINITIALIZED), u"COM has not been initialised on this thread.\r\n"},
    {static_cast<uint32_t>(RPC_E_CHANGED_MODE), u"COM was initialised on this thread with another apartment.\r\n"},
    {static_cast<uint32_t>(REGDB_E_CLASSNOTREG), u"The class is not registered.\r\n"},
    {static_cast<uint32_t>(CLASS_E_NOAGGREGATION), u"The class does not support aggregation.\r\n"},
    {static_cast<uint32_t>(STG_E_ACCESSDENIED), u"Access to the storage was denied.\r\n"},
    {static_cast<uint32_t>(DISP_E_BADVARTYPE), u"The variant type is not valid.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_NOT_INITIALIZED), u"The audio stream has not been initialised.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_ALREADY_INITIALIZED), u"The audio stream has already been initialised.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_WRONG_ENDPOINT_TYPE), u"The audio endpoint is of the wrong type.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_DEVICE_INVALIDATED),
     u"The audio endpoint has been unplugged, disabled or reconfigured.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_NOT_STOPPED), u"The audio stream was not stopped.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_BUFFER_TOO_LARGE), u"The requested audio buffer is too large.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_OUT_OF_ORDER), u"A previous audio buffer was not released.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_UNSUPPORTED_FORMAT), u"The audio format is not supported.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_INVALID_SIZE), u"The audio buffer size is not valid.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_DEVICE_IN_USE), u"The audio endpoint is in use.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED), u"Exclusive mode is not allowed.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_SERVICE_NOT_RUNNING), u"The audio service is not running.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED),
     u"The audio stream was not initialised for event-driven buffering.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_EVENTHANDLE_NOT_SET), u"No event handle was set for the audio stream.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_BUFFER_SIZE_ERROR), u"The audio buffer duration is not valid.\r\n"},
    {static_cast<uint32_t>(AUDCLNT_E_BUFFER_ERROR), u"The audio buffer could not be obtained.\r\n"},
};

const char16_t* FindText(DWORD id)
{
    // Linear scan; the first matching row wins. Example: 0x80070020 finds no row, drops to 0x20 =
    // 32 (ERROR_SHARING_VIOLATION) and returns that error's text.
    for (const auto& m : kMessages)
        if (m.code == id)
            return m.text;
    // HRESULTs of Windows errors carry the error's text.
    if ((id & 0xFFFF0000u) == 0x80070000u)
        return FindText(id & 0xFFFFu);
    // Reached for codes outside the table, including a Windows-error HRESULT whose low half has no
    // row. The recursion goes one level only, because the stripped code has a zero high half.
    return nullptr;
}

} // namespace

// lpSource, the language and Arguments are ignored, so inserts are never expanded and every
// language yields the same text.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID /*lpSource*/, DWORD dwMessageId, DWORD /*dwLanguageId*/, LPWSTR lpBuffer,
                     DWORD nSize, va_list* /*Arguments*/)
{
    // When MIXORA_FAULT yields a code for this entry point, the call fails with that code before
    // any argument is checked.
    if (auto fault = MIXORA_FAULT("FormatMessageW"))
    {
        SetLastError(*fault);
        return 0;
    }
    // Only the system source is served. A null lpBuffer is refused in both modes, because in
    // allocating mode it is the LPWSTR* slot that receives the block.
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || lpBuffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* found = FindText(dwMessageId);
    if (found == nullptr)
    {
        // Set for any id that FindText cannot resolve, including 0x8007xxxx codes whose low half
        // is not in the table.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // A private copy, so trimming never touches the shared table.
    std::u16string text(found);
    // Stripping happens only when all eight width bits are set; any other width value leaves the
    // text unchanged. Example: "The file exists.\r\n" (18 units) becomes "The file exists." and
    // the call returns 16.
    if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK)
    {
        while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
            text.pop_back();
    }
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        // nSize acts as a minimum size. Example: an 18-unit text with nSize 0 allocates 19 units,
        // and with nSize 64 it allocates 64.
        const size_t units = text.size() + 1 > nSize ? text.size() + 1 : nSize;
        // The caller owns the block and frees it with LocalFree. Units past the terminator are
        // zero because LocalAlloc uses calloc.
        auto* out = static_cast<LPWSTR>(LocalAlloc(0, units * sizeof(WCHAR)));
        if (out == nullptr)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // copy does not write a terminator, so one is stored explicitly.
        text.copy(out, text.size());
        out[text.size()] = 0;
        *reinterpret_cast<LPWSTR*>(lpBuffer) = out;
        return static_cast<DWORD>(text.size());
    }
    // The text and its terminator must fit. Example: an 18-unit text needs nSize of at least 19;
    // with 18, nothing is written.
    if (text.size() + 1 > nSize)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(lpBuffer, text.size());
    lpBuffer[text.size()] = 0;
    // The count excludes the terminator, in both modes.
    return static_cast<DWORD>(text.size());
}

// uFlags is ignored. A zero size is raised to 1, so calloc is never asked for zero bytes, which
// could return null and look like a failure.
HLOCAL LocalAlloc(UINT /*uFlags*/, SIZE_T uBytes)
{
    return std::calloc(1, uBytes == 0 ? 1 : uBytes);
}

// Always returns null, which Windows callers read as success; passing null to free does nothing.
HLOCAL LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}
