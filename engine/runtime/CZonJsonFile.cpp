/*
 * Loads a JSON file whole, parses it, and then parses its compact export again, so the tree
 * matches what a later write and read would give. Writes a document by exporting it into a parse
 * buffer and storing the buffer's text in a truncated file. Both functions check that the path is
 * well-formed UTF-8 before any file call. Both close the descriptor on every path after a
 * successful open.
 */
#include "CZonJsonFile.h"

#include "ZonFileIo.h"
#include "ZonLog.h"
#include "ZonString.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

ZON_LOG_CHANNEL("TJSON");

bool CZonJsonFile::ImportFromFile(const std::string& path, TJSON& json)
{
    if (!ZonString_IsValidUtf8(path.data(), path.size()))
        return false;
    const int fd = ZonFileIo_Open(path, O_RDONLY | ZON_O_BINARY, ZON_S_IREAD);
    if (fd < 0)
    {
        const int error = errno;
        ZON_ERR("CZonJsonFile::ImportFromFile", "ZonFileIo_Open(%s) FAILED with errno=%d", path.c_str(), error);
        return false;
    }
    const int64_t size = ZonFileIo_GetFileSize(fd);
    // Empty files fail. The upper limit keeps the size plus the terminator within int.
    if (size <= 0 || size >= INT_MAX)
    {
        ZonFileIo_Close(fd);
        return false;
    }
    std::vector<char> text;
    try
    {
        // The extra zero byte terminates the text for the parser.
        text.assign(static_cast<size_t>(size) + 1, '\0');
    }
    catch (const std::bad_alloc&)
    {
        ZonFileIo_Close(fd);
        return false;
    }
    const int64_t read = ZonFileIo_Read(fd, text.data(), static_cast<size_t>(size));
    ZonFileIo_Close(fd);
    // A short read fails the import, and json keeps its old value.
    if (read != size)
        return false;

    // Parsing the compact text of the first parse again makes the tree what
    // the writer and the parser make of it (integral doubles become
    // integers, texts take the written form).
    CEJSON* first = CEJSON::CreateContainer(text.data());
    const std::string compact = first->ExportString(nullptr);
    first->Release();
    json = TJSON(CEJSON::CreateContainer(compact.c_str()), true);
    return true;
}

bool CZonJsonFile::ExportToFile(const std::string& path, const TJSON& json, int32_t* indentLevel)
{
    if (!ZonString_IsValidUtf8(path.data(), path.size()))
        return false;
    const std::shared_ptr<CEJSONParseBuffer> buffer = std::make_shared<CEJSONParseBuffer>();
    json.ExportTo(buffer, indentLevel);
    // A document whose export lost an append is not written, so an existing file stays as it was.
    if (buffer->HasFailed())
        return false;
    const int fd = ZonFileIo_Open(path, O_CREAT | O_TRUNC | O_RDWR | ZON_O_BINARY, ZON_S_IREAD | ZON_S_IWRITE);
    if (fd < 0)
        return false;
    const char* text = buffer->GetText();
    const bool written = ZonFileIo_Write(fd, text, std::strlen(text));
    const bool closed = ZonFileIo_Close(fd) == 0;
    // A failed close also counts as a failed export.
    return written && closed;
}
