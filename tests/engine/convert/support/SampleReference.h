#pragma once

// An independent statement of the sample rules, for checking the converters
// byte for byte. Every intermediate goes through a volatile, so each step is
// one rounded IEEE-754 operation whatever the compiler would fuse or fold.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace SampleReference
{

inline double V(double x)
{
    volatile double hold = x;
    return hold;
}

inline float VF(float x)
{
    volatile float hold = x;
    return hold;
}

inline int64_t Trunc(double v, int bits)
{
    const double lo = bits == 32 ? -2147483648.0 : -9223372036854775808.0;
    const double hi = bits == 32 ? 2147483647.0 : 9223372036854775807.0;
    if (std::isnan(v))
    {
        return bits == 32 ? INT32_MIN : INT64_MIN;
    }
    const double t = std::trunc(v);
    if (t < lo || t > hi)
    {
        return bits == 32 ? INT32_MIN : INT64_MIN;
    }
    return static_cast<int64_t>(t);
}

inline int Bytes(int code)
{
    static const int kBytes[27] = {0, 1, 2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4, 4, 4};
    return kBytes[code];
}

inline bool IsSwapped(int code)
{
    return (code >= 13 && code <= 24) || code == 26;
}

// The native twin of a code (itself for a native code).
inline int Twin(int code)
{
    if (code >= 13 && code <= 24)
    {
        return code - 12;
    }
    return code == 26 ? 25 : code;
}

// The sample's bytes in little-endian order (reversed for a swapped type).
inline std::vector<uint8_t> Native(int code, const uint8_t* p)
{
    const int n = Bytes(code);
    std::vector<uint8_t> b(p, p + n);
    if (IsSwapped(code))
    {
        for (int i = 0; i < n / 2; ++i)
        {
            std::swap(b[i], b[n - 1 - i]);
        }
    }
    return b;
}

inline uint64_t Word(const std::vector<uint8_t>& b)
{
    uint64_t w = 0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        w |= static_cast<uint64_t>(b[i]) << (8 * i);
    }
    return w;
}

inline int64_t Signed(uint64_t w, int bits)
{
    const uint64_t sign = 1ull << (bits - 1);
    const uint64_t mask = bits == 64 ? ~0ull : ((1ull << bits) - 1);
    w &= mask;
    return (w & sign) ? static_cast<int64_t>(w) - static_cast<int64_t>(mask) - 1 : static_cast<int64_t>(w);
}

struct Linear
{
    double s;
    double c;
    double h;
    int bits;
    bool isSigned;
};

// The 8-, 16- and 32-bit integer constants, as literals.
inline bool LinearOf(int code, Linear& out)
{
    const double s8 = 0x1.0101010101010p-7, c8 = 0x1.0101010101000p-8;
    const double s16 = 0x1.0001000100010p-15, c16 = 0x1.0001000100000p-16;
    const double s32 = 0x1.0000000100000p-31, c32 = 0x1p-32;
    switch (Twin(code))
    {
    case 1:
        out = {s8, c8, 127.5, 8, true};
        return true;
    case 2:
        out = {s16, c16, 32767.5, 16, true};
        return true;
    case 5:
        out = {s32, c32, 2147483647.5, 32, true};
        return true;
    case 8:
        out = {s8, -1.0, 127.5, 8, false};
        return true;
    case 9:
        out = {s16, -1.0, 32767.5, 16, false};
        return true;
    case 12:
        out = {s32, -1.0, 2147483647.5, 32, false};
        return true;
    default:
        return false;
    }
}

const double kK = 0x1.000001000001p-23;

inline double Decode(int code, const uint8_t* p)
{
    const std::vector<uint8_t> b = Native(code, p);
    const uint64_t w = Word(b);
    Linear lin;
    if (LinearOf(code, lin))
    {
        const double x = lin.isSigned ? static_cast<double>(Signed(w, lin.bits)) : static_cast<double>(w);
        return V(V(x * lin.s) + lin.c);
    }
    switch (code)
    {
    case 6:
    case 18:
    {
        float f;
        std::memcpy(&f, b.data(), 4);
        const double d = V(static_cast<double>(VF(f)));
        return code == 18 ? V(d + 0.0) : d;
    }
    case 7:
    case 19:
    {
        double d;
        std::memcpy(&d, b.data(), 8);
        return V(d);
    }
    case 3:
    case 4:
    case 15:
        return V(static_cast<double>(Signed(w, 24)) * 0x1p-23);
    case 16: // spare byte first in memory: the number is in the low three
        return V(static_cast<double>(Signed(w, 24)) * 0x1p-23);
    case 10:
    case 11:
    case 22:
        return V(V(static_cast<double>(w & 0xFFFFFF) * kK) - 1.0);
    case 23: // the whole word counts
        return V(V(static_cast<double>(w) * kK) - 1.0);
    case 25:
    case 26:
        return V(static_cast<double>(Signed(w, 32)) * 0x1p-24);
    }
    return 0.0;
}

// The sample's width, checked against the size of the destination: a test
// that hands too small a buffer is stopped instead of writing past it.
inline size_t Fits(int code, size_t size)
{
    const size_t n = static_cast<size_t>(Bytes(code));
    if (n > size)
    {
        throw std::length_error("sample does not fit its destination");
    }
    return n;
}

// Writes the low bytes of w as one sample of type code into p, which holds
// size bytes.
inline void Put(int code, uint64_t w, uint8_t* p, size_t size)
{
    const size_t n = Fits(code, size);
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
    {
        b[i] = static_cast<uint8_t>(w >> (8 * i));
    }
    if (IsSwapped(code))
    {
        for (size_t i = 0; i < n; ++i)
        {
            p[i] = b[n - 1 - i];
        }
    }
    else
    {
        std::memcpy(p, b.data(), n);
    }
}

inline void Encode(int code, double y, uint8_t* p, size_t size)
{
    Linear lin;
    if (LinearOf(code, lin))
    {
        const double v = V(V(y - lin.c) * lin.h);
        const int width = (!lin.isSigned && lin.bits == 32) ? 64 : 32;
        Put(code, static_cast<uint64_t>(Trunc(v, width)), p, size);
        return;
    }
    switch (code)
    {
    case 6:
    case 18:
    {
        const float f = VF(static_cast<float>(code == 18 ? V(y + 0.0) : y));
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Put(code, u, p, size);
        return;
    }
    case 7:
    case 19:
    {
        uint64_t u;
        std::memcpy(&u, &y, 8);
        Put(code, u, p, size);
        return;
    }
    case 3:
    case 4:
    case 15:
        Put(code, static_cast<uint64_t>(Trunc(V(y * 8388607.0), 32)), p, size);
        return;
    case 16: // spare byte 00, then the low 24 bits
        Put(code, static_cast<uint64_t>(Trunc(V(y * 8388607.0), 32)) & 0xFFFFFF, p, size);
        return;
    case 10:
    case 11:
        Put(code, static_cast<uint64_t>(Trunc(V(V(y + 1.0) * 8388607.5), 32)), p, size);
        return;
    case 22:
    case 23:
        Put(code, static_cast<uint64_t>(Trunc(V(V(y + 1.0) * 8388607.5), 64)), p, size);
        return;
    case 25:
        Put(code, static_cast<uint64_t>(Trunc(V(y * 16777215.0), 32)), p, size);
        return;
    case 26:
        Put(code, static_cast<uint64_t>(Trunc(V(y * 16777216.0), 32)), p, size);
        return;
    }
}

inline int16_t ShortEncode(double y)
{
    return static_cast<int16_t>(static_cast<uint16_t>(Trunc(V(y * 32767.0), 32)));
}

inline int16_t Quantize(float x)
{
    if (x <= -1.0f)
    {
        return -32768;
    }
    if (x > 1.0f)
    {
        return 32767;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(Trunc(V(static_cast<double>(x) * 32767.0), 32)));
}

// True for the pairs whose identity-filtered result may differ from the
// plain one.
inline bool IsSpecialPair(int src, int dst)
{
    return (src == 2 && dst == 14) || (src == 14 && dst == 2) || (src == 6 && dst == 6) || (src == 7 && dst == 7);
}

// One sample from src to dst, written to out, which holds size bytes;
// filtered says whether an identity filter sits in the middle.
inline void Convert(int src, int dst, const uint8_t* in, uint8_t* out, size_t size, bool filtered)
{
    if (src == 6 && (dst == 2 || dst == 14))
    {
        float x;
        std::memcpy(&x, in, 4);
        Put(dst, static_cast<uint16_t>(Quantize(x)), out, size);
        return;
    }
    if ((src == 2 || src == 14) && (dst == 6 || ((dst == 2 || dst == 14) && src != dst)))
    {
        const std::vector<uint8_t> b = Native(src, in);
        const int16_t x = static_cast<int16_t>(Word(b));
        if (dst != 6 && !filtered)
        {
            Put(dst, static_cast<uint16_t>(x), out, size);
            return;
        }
        const double d = V(static_cast<double>(x) * 0x1p-15);
        if (dst == 6)
        {
            Encode(6, d, out, size);
        }
        else
        {
            Put(dst, static_cast<uint16_t>(ShortEncode(d)), out, size);
        }
        return;
    }
    if (!filtered && src == dst && (src == 6 || src == 7))
    {
        std::memcpy(out, in, Fits(src, size));
        return;
    }
    Encode(dst, V(Decode(src, in)), out, size);
}

} // namespace SampleReference
