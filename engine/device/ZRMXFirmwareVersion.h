#pragma once

// A microphone firmware version: one signed 64-bit value whose low twelve
// bits hold the version, one hexadecimal digit per part (0x123 is 1.2.3).
// Higher bits take part in comparisons but not in the text.

#include <cstdint>
#include <string>

#include "MixoraExport.h"

class MIXORA_API ZRMXFirmwareVersion
{
public:
    // No version known; callers may change it, IsValid tests the current value.
    static int64_t Unknown;

    ZRMXFirmwareVersion(int64_t value);
    ZRMXFirmwareVersion(const ZRMXFirmwareVersion& other) = default;
    ZRMXFirmwareVersion& operator=(const ZRMXFirmwareVersion& other);
    ZRMXFirmwareVersion& operator=(ZRMXFirmwareVersion&& other);

    bool operator==(const ZRMXFirmwareVersion& other) const;
    bool operator!=(const ZRMXFirmwareVersion& other) const;
    bool operator<(const ZRMXFirmwareVersion& other) const;
    bool operator<=(const ZRMXFirmwareVersion& other) const;

    bool IsValid() const;
    int64_t ToInt64() const;
    // "%x.%x.%x" of bits 8-11, 4-7 and 0-3.
    std::string ToString() const;

private:
    int64_t mValue;
};

// The version written in a firmware file: the low nibbles of bytes 6, 8 and
// 10 (major, minor, patch). A file that cannot be opened gives 0; bytes that
// a short file lacks count as 0. The firmware updater's
// GetFirmwareVersionFromFile answers this.
MIXORA_API ZRMXFirmwareVersion ZRMXFirmwareVersion_ReadFromFile(const std::string& path);
