/*
 * Turns firmware component codes into names and firmware version numbers into text. The version's
 * format code chooses the layout, and two helpers pick single hexadecimal digits or whole bytes
 * out of the value counted from the low end.
 */
#include "ZRAVFirmware.h"

#include <cstdio>
#include <cstdlib>

std::string ZRAVFirmwareType_GetName(int32_t type)
{
    switch (type)
    {
    case ZRAVFirmwareTypeBase:
        return "Base";
    case ZRAVFirmwareTypeMCU:
        return "MCU";
    case ZRAVFirmwareTypeFPGA:
        return "FPGA";
    case ZRAVFirmwareTypeKernel:
        return "Kernel";
    default:
        return "(unknown)";
    }
}

namespace
{
// Hexadecimal digit i of the value (digit 0 = bits 0 to 3).
int HexDigit(int64_t value, int i)
{
    // Cast to unsigned before shifting so a negative value fills with zeros; for 0x1234 and i = 1
    // the result is 3.
    return static_cast<int>((static_cast<uint64_t>(value) >> (4 * i)) & 0xF);
}

long long Byte(int64_t value, int i)
{
    return static_cast<long long>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}
} // namespace

std::string ZRAVFirmwareVersion::ToString() const
{
    if (value == kInvalid)
        return "(invalid)";

    char text[128] = {0};
    const long long v = static_cast<long long>(value);
    switch (format)
    {
    case 0:
        std::snprintf(text, sizeof(text), "%lld", v);
        break;
    case 1:
        // Bytes 0, 1 and 2 from the low end, so 0x030201 prints 01.02.03.
        std::snprintf(text, sizeof(text), "%02lld.%02lld.%02lld", Byte(value, 0), Byte(value, 1), Byte(value, 2));
        break;
    case 2:
        // Decimal pairs from the top: 10203 prints 01.02.03.
        std::snprintf(text, sizeof(text), "%02lld.%02lld.%02lld", v / 10000, (v / 100) % 100, v % 100);
        break;
    case 3:
        std::snprintf(text, sizeof(text), "%d.%02d", static_cast<int>(Byte(value, 1)),
                      static_cast<int>(Byte(value, 0)));
        break;
    case 4:
        // Each byte from the low end, high digit first: 0x563412 prints 12.34.56.
        std::snprintf(text, sizeof(text), "%d%d.%d%d.%d%d", HexDigit(value, 1), HexDigit(value, 0), HexDigit(value, 3),
                      HexDigit(value, 2), HexDigit(value, 5), HexDigit(value, 4));
        break;
    case 5:
        // Digits from the top down: 0x123456 prints 12.34.56.
        std::snprintf(text, sizeof(text), "%d%d.%d%d.%d%d", HexDigit(value, 5), HexDigit(value, 4), HexDigit(value, 3),
                      HexDigit(value, 2), HexDigit(value, 1), HexDigit(value, 0));
        break;
    case 6:
    {
        // The first six decimal digits in pairs, each pair written as two
        // hexadecimal digits.
        const std::string digits = std::to_string(v);
        // Values below 100000 print 00.00.00.
        if (digits.size() < 6)
        {
            std::snprintf(text, sizeof(text), "%02x.%02x.%02x", 0u, 0u, 0u);
            break;
        }
        unsigned parts[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
        {
            const std::string pair = digits.substr(2 * i, 2);
            // For 123456 the pairs are 12, 34 and 56, printed as 0c.22.38; digits after the sixth
            // are ignored, so 12345678 prints the same.
            parts[i] = static_cast<unsigned>(std::strtol(pair.c_str(), nullptr, 10));
        }
        std::snprintf(text, sizeof(text), "%02x.%02x.%02x", parts[0], parts[1], parts[2]);
        break;
    }
    default:
        break;
    }
    // An unknown format leaves the zeroed buffer, so the result is empty.
    return text;
}
