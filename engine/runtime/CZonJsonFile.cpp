#include "CZonJsonFile.h"

#include "ZonLog.h"
#include "ZonString.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

ZON_LOG_CHANNEL("TJSON");

namespace
{
// File access of this unit, kept together.
int OpenFile(const std::string& path, int flags, int permission)
{
    return ::open(path.c_str(), flags | O_CLOEXEC, permission);
}

int64_t GetFileSize(int fd)
{
    if (fd <= 0)
        return 0;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<int64_t>(end);
}

// Reads exactly size bytes unless the file ends or fails first.
int64_t ReadFully(int fd, char* data, int64_t size)
{
    int64_t done = 0;
    while (done < size)
    {
        const ssize_t count = ::read(fd, data + done, static_cast<size_t>(size - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += count;
    }
    return done;
}

bool WriteFully(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t count = ::write(fd, data + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

void CloseFile(int fd)
{
    ::close(fd);
}
} // namespace

bool CZonJsonFile::ImportFromFile(const std::string& path, TJSON& json)
{
    if (!ZonString_IsValidUtf8(path.data(), path.size()))
        return false;
    const int fd = OpenFile(path, O_RDONLY, S_IRUSR);
    if (fd < 0)
    {
        const int error = errno;
        ZON_ERR("CZonJsonFile::ImportFromFile", "ZonFileIo_Open(%s) FAILED with errno=%d", path.c_str(), error);
        return false;
    }
    const int64_t size = GetFileSize(fd);
    if (size <= 0 || size >= INT_MAX)
    {
        CloseFile(fd);
        return false;
    }
    std::vector<char> text;
    try
    {
        text.assign(static_cast<size_t>(size) + 1, '\0');
    }
    catch (const std::bad_alloc&)
    {
        CloseFile(fd);
        return false;
    }
    const int64_t read = ReadFully(fd, text.data(), size);
    CloseFile(fd);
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
    if (buffer->HasFailed())
        return false;
    const int fd = OpenFile(path, O_CREAT | O_TRUNC | O_RDWR, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const char* text = buffer->GetText();
    const bool written = WriteFully(fd, text, std::strlen(text));
    const bool closed = ::close(fd) == 0;
    return written && closed;
}
