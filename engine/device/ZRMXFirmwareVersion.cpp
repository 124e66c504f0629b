/*
 * Implements the firmware version value and its file reader. The version is kept as one 64-bit
 * number that is compared and tested as that number, printed from its low three nibbles, and read
 * from fixed bytes at the head of a firmware file.
 */
#include "ZRMXFirmwareVersion.h"

#include "ZonFileIo.h"
#include "ZonLog.h"

#include <cstdio>
#include <fcntl.h>

ZON_LOG_CHANNEL("ZRMXFirmwareUpdate");

int64_t ZRMXFirmwareVersion::Unknown = -1;

ZRMXFirmwareVersion::ZRMXFirmwareVersion(int64_t value) : mValue(value) {}

ZRMXFirmwareVersion& ZRMXFirmwareVersion::operator=(const ZRMXFirmwareVersion& other)
{
    mValue = other.mValue;
    return *this;
}

ZRMXFirmwareVersion& ZRMXFirmwareVersion::operator=(ZRMXFirmwareVersion&& other)
{
    mValue = other.mValue;
    return *this;
}

bool ZRMXFirmwareVersion::operator==(const ZRMXFirmwareVersion& other) const
{
    return mValue == other.mValue;
}

bool ZRMXFirmwareVersion::operator!=(const ZRMXFirmwareVersion& other) const
{
    return mValue != other.mValue;
}

bool ZRMXFirmwareVersion::operator<(const ZRMXFirmwareVersion& other) const
{
    return mValue < other.mValue;
}

bool ZRMXFirmwareVersion::operator<=(const ZRMXFirmwareVersion& other) const
{
    return mValue <= other.mValue;
}

bool ZRMXFirmwareVersion::IsValid() const
{
    return mValue != Unknown;
}

int64_t ZRMXFirmwareVersion::ToInt64() const
{
    return mValue;
}

std::string ZRMXFirmwareVersion::ToString() const
{
    char text[128];
    // Only bits 0-11 are printed, each nibble as a lower-case hex digit. 0x1A3 gives "1.a.3", and
    // 0x5123 also gives "1.2.3" even though it compares greater than 0x123.
    std::snprintf(text, sizeof text, "%x.%x.%x", static_cast<unsigned>((mValue >> 8) & 0xF),
                  static_cast<unsigned>((mValue >> 4) & 0xF), static_cast<unsigned>(mValue & 0xF));
    return text;
}

ZRMXFirmwareVersion ZRMXFirmwareVersion_ReadFromFile(const std::string& path)
{
    ZON_DBG("ZRMXFirmwareUpdateBase::GetFirmwareVersionFromFile", "firmware-path: %s", path.c_str());
    int64_t version = 0;
    const int fd = ZonFileIo_Open(path, O_RDONLY, 0);
    // A file that fails to open returns 0, not Unknown, so the result still passes IsValid.
    if (fd < 0)
        return ZRMXFirmwareVersion(version);
    // Bytes that a short file lacks count as 0.
    uint8_t head[12] = {};
    size_t have = 0;
    // A read may return fewer bytes than asked for. The loop keeps reading until twelve bytes are
    // in, or a read returns 0 at end of file or a negative error.
    while (have < sizeof head)
    {
        const int64_t n = ZonFileIo_Read(fd, head + have, sizeof head - have);
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    // Example: bytes 6, 8 and 10 holding 0x01, 0x02 and 0x13 give (1<<8)|(2<<4)|3 = 0x123, shown
    // as 1.2.3; the high nibbles are dropped.
    version = ((head[6] & 0x0F) << 8) | ((head[8] & 0x0F) << 4) | (head[10] & 0x0F);
    ZonFileIo_Close(fd);
    return ZRMXFirmwareVersion(version);
}
