// The decode and encode rule of every sample type and the pair rules,
// checked byte for byte against worked examples.
#include "CSampleFunnel.h"
#include "SoundSampleType.h"
#include "support/FunnelTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace FunnelTest;

namespace
{

// A quiet NaN and positive infinity for the encode rows, whose expected bytes show what such
// inputs turn into.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One decode row: a type code, the sample's bytes in memory order, and the exact double expected.
struct DecodeCase
{
    int type;
    // Spaced hex, parsed by H.
    const char* bytes;
    double expected;
};

// Decoding goes through the converter to double, which is the plain
// composition for every source type.
TEST(SampleTraitsTest, DecodeGivesTheExactDouble)
{
    // The 8- and 16-bit rules spread every code evenly over -1..1, so no code decodes to 0: int8 0
    // gives about 1/255, int16 0 about 1/65535 and big-endian 00 01 about 3/65535. The unsigned
    // forms give the same values with the midpoint moved, as uint8 80 against int8 00 shows.
    // Packed 24-bit instead divides by 2^23, so its top code is 1 - 2^-23 and FF FF FF is -2^-23,
    // while unsigned packed 24-bit is spread evenly again, its middle codes landing at plus or
    // minus (2^-24 + 2^-48).
    const DecodeCase cases[] = {
        {kSampleInt8, "80", -1.0},
        {kSampleInt8, "7F", 1.0},
        {kSampleInt8, "00", 0.0039215686274509665},
        {kSampleInt8, "FF", -0.003921568627450994},
        {kSampleUInt8, "00", -1.0},
        {kSampleUInt8, "FF", 1.0},
        {kSampleUInt8, "80", 0.0039215686274509665},
        {kSampleUInt8, "7F", -0.0039215686274509665},
        {kSampleInt16, "00 00", 1.5259021896696368e-05},
        {kSampleInt16, "FF 7F", 1.0},
        {kSampleInt16, "00 80", -1.0},
        {kSampleInt32, "00 00 00 00", 0x1p-32},
        {kSampleUInt32, "FF FF FF FF", 1.0},
        {kSampleUInt32, "00 00 00 80", 2.3283064365386963e-10},
        {kSamplePacked24, "00 00 80", -1.0},
        {kSamplePacked24, "FF FF 7F", 0.99999988079071044921875},
        {kSamplePacked24, "FF FF FF", -1.1920928955078125e-07},
        {kSampleWide24, "01 00 00 FF", 1.1920928955078125e-07},
        {kSampleWide24, "00 00 80 00", -1.0},
        {kSampleUnsignedPacked24, "00 00 00", -1.0},
        {kSampleUnsignedPacked24, "FF FF FF", 1.0},
        {kSampleUnsignedPacked24, "00 00 80", 0x1p-24 + 0x1p-48},
        {kSampleUnsignedPacked24, "FF FF 7F", -(0x1p-24 + 0x1p-48)},
        {kSampleUnsignedWide24, "FF FF FF 12", 1.0},
        {kSampleWide25, "00 00 00 01", 1.0},
        {kSampleWide25, "00 00 00 FF", -1.0},
        {kSampleWide25, "FF FF FF 00", 0.999999940395355224609375},
        {kSampleWide25, "FF FF FF 7F", 127.999999940395355224609375},
        {kSampleWide25, "00 00 00 80", -128.0},
        {kSampleSwapped16, "80 00", -1.0},
        {kSampleSwapped16, "7F FF", 1.0},
        {kSampleSwapped16, "00 00", 1.5259021896696368e-05},
        {kSampleSwapped16, "FF FF", -1.5259021896696476e-05},
        {kSampleSwapped16, "00 01", 4.577706569008921e-05},
        {kSampleSwapped8, "80", -1.0},
        {kSampleSwapped8, "7F", 1.0},
        {kSampleSwapped8, "00", 0.0039215686274509665},
        {kSampleSwappedUnsigned8, "00", -1.0},
        {kSampleSwappedUnsigned8, "FF", 1.0},
        {kSampleSwappedUnsigned8, "80", 0.0039215686274509665},
        {kSampleSwapped32, "80 00 00 00", -1.0},
        {kSampleSwapped32, "7F FF FF FF", 1.0},
        {kSampleSwapped32, "00 00 00 00", 2.3283064365386963e-10},
        {kSampleSwappedUnsigned32, "00 00 00 00", -1.0},
        {kSampleSwappedUnsigned32, "FF FF FF FF", 1.0},
        {kSampleSwappedUnsigned32, "80 00 00 00", 2.3283064365386963e-10},
        {kSampleSwappedUnsigned32, "00 00 00 01", -0.9999999995343387},
        {kSampleSwappedPacked24, "80 00 00", -1.0},
        {kSampleSwappedPacked24, "7F FF FF", 0.99999988079071044921875},
        {kSampleSwappedPacked24, "FF FF FF", -1.1920928955078125e-07},
        {kSampleSwappedWide24, "AB 7F FF FF", 0.99999988079071044921875},
        {kSampleSwappedUnsignedWide24, "01 00 00 00", 1.0000001192092967},
        {kSampleSwappedUnsignedWide24, "FF FF FF FF", 511.00003039837065},
        {kSampleSwappedWide25, "80 00 00 00", -128.0},
        {kSampleSwappedWide25, "7F FF FF FF", 127.99999994039536},
        {kSampleSwappedWide25, "FF 00 00 00", -1.0},
        {kSampleSwappedWide25, "00 FF FF FF", 0.999999940395355224609375},
        {kSampleSwappedFloat, "80 00 00 00", 0.0}, // negative zero comes out positive
        {kSampleSwappedDouble, "80 00 00 00 00 00 00 00", -0.0},
        {kSampleFloat, "CD CC CC 3D", 0.100000001490116119384765625},
    };
    // The wide forms differ in their extra byte: signed and unsigned wide 24-bit ignore the fourth
    // byte (01 00 00 FF gives 2^-23, FF FF FF 12 gives 1.0) and swapped wide 24-bit its first, but
    // swapped unsigned wide 24-bit does not, decoding 01 00 00 00 just above 1 and all-FF to about
    // 511. Wide 25-bit reads all four bytes as a signed value over 2^24, so it spans -128 to just
    // under 128, and its swapped form does the same in big-endian order.
    for (const DecodeCase& c : cases)
    {
        const Bytes in = H(c.bytes);
        // At 32 bits, int32 0, unsigned 00 00 00 80 and swapped zero all decode to exactly 2^-32
        // rather than 0, and swapped unsigned 00 00 00 01 gives -1 + 2^-31.
        const Bytes out =
            ConvertSamples(c.type, kSampleDouble, in, BytesPerSample(static_cast<SoundSampleType>(c.type)), 8);
        // Hex strings are compared instead of doubles because 0.0 and -0.0 compare equal as
        // doubles; the hex also shows the bytes when a row fails.
        EXPECT_EQ(Hex(out), Hex(OfDouble(c.expected))) << "type " << c.type << " bytes " << c.bytes;
    }
}

// One encode row: the destination code, the double fed in, and its expected bytes in memory order.
struct EncodeCase
{
    int type;
    double value;
    const char* expected;
};

TEST(SampleTraitsTest, EncodeTruncatesWrapsAndNeverClamps)
{
    // Nothing is clamped; overshoot wraps around the type's range. Int8 turns 1.01 into 80 and
    // -1.01 into 7F, 2.0 into FE and -2.0 into 01, yet 1.0000001 still truncates to 7F. Int16
    // turns 1.01 into 0x8146, stored as 46 81, and unsigned 16-bit turns 2.0 into 0x7FFE; swapped
    // 16-bit 1.01 gives 81 46, the Int16 bytes reversed.
    const EncodeCase cases[] = {
        {kSampleInt8, 1.0, "7F"},
        {kSampleInt8, -1.0, "80"},
        {kSampleInt8, 0.0, "00"},
        {kSampleInt8, -0.0, "00"},
        {kSampleInt8, 0.5, "3F"},
        {kSampleInt8, -0.5, "C0"},
        {kSampleInt8, 1.0000001, "7F"},
        {kSampleInt8, -1.0000001, "80"},
        {kSampleInt8, 1.01, "80"},
        {kSampleInt8, -1.01, "7F"},
        {kSampleInt8, 2.0, "FE"},
        {kSampleInt8, -2.0, "01"},
        {kSampleInt8, 1e12, "00"},
        {kSampleInt8, kNaN, "00"},
        {kSampleInt8, kInf, "00"},
        {kSampleUInt8, 1.0, "FF"},
        {kSampleUInt8, -1.0, "00"},
        {kSampleUInt8, 0.0, "7F"},
        {kSampleUInt8, 0.5, "BF"},
        {kSampleUInt8, -0.5, "3F"},
        {kSampleUInt8, 1.01, "00"},
        {kSampleUInt8, -1.01, "FF"},
        {kSampleUInt8, 2.0, "7E"},
        {kSampleUInt8, -2.0, "81"},
        {kSampleUInt8, kNaN, "00"},
        {kSampleInt16, 1.0, "FF 7F"},
        {kSampleInt16, -1.0, "00 80"},
        {kSampleInt16, 0.5, "FF 3F"},
        {kSampleInt16, -0.5, "00 C0"},
        {kSampleInt16, 1.0000001, "FF 7F"},
        {kSampleInt16, 1.01, "46 81"},
        {kSampleInt16, -1.01, "B9 7E"},
        {kSampleInt16, 2.0, "FE FF"},
        {kSampleInt16, -2.0, "01 00"},
        {kSampleInt16, kNaN, "00 00"},
        {kSampleInt16, -kInf, "00 00"},
        {kSampleUInt16, 0.0, "FF 7F"},
        {kSampleUInt16, 0.5, "FF BF"},
        {kSampleUInt16, -0.5, "FF 3F"},
        {kSampleUInt16, 1.01, "46 01"},
        {kSampleUInt16, -1.01, "B9 FE"},
        {kSampleUInt16, 2.0, "FE 7F"},
        {kSampleUInt16, -2.0, "01 80"},
        {kSampleInt32, 1.0, "FF FF FF 7F"},
        {kSampleInt32, -1.0, "00 00 00 80"},
        {kSampleInt32, 0.5, "FF FF FF 3F"},
        {kSampleInt32, -0.5, "00 00 00 C0"},
        {kSampleInt32, 1.0000001, "00 00 00 80"},
        {kSampleInt32, 2.0, "00 00 00 80"},
        {kSampleInt32, kNaN, "00 00 00 80"},
        {kSampleInt32, kInf, "00 00 00 80"},
        {kSampleUInt32, 1.0, "FF FF FF FF"},
        {kSampleUInt32, -1.0, "00 00 00 00"},
        {kSampleUInt32, 0.0, "FF FF FF 7F"},
        {kSampleUInt32, 0.5, "FF FF FF BF"},
        {kSampleUInt32, -0.5, "FF FF FF 3F"},
        {kSampleUInt32, 1.0000001, "D5 00 00 00"},
        {kSampleUInt32, -1.0000001, "2A FF FF FF"},
        {kSampleUInt32, 1.01, "13 AE 47 01"},
        {kSampleUInt32, -1.01, "EC 51 B8 FE"},
        {kSampleUInt32, 2.0, "FE FF FF 7F"},
        {kSampleUInt32, -2.0, "01 00 00 80"},
        {kSampleUInt32, kNaN, "00 00 00 00"},
        {kSampleUInt32, 1e12, "00 00 00 00"},
        {kSamplePacked24, 1.0, "FF FF 7F"},
        {kSamplePacked24, -1.0, "01 00 80"},
        {kSamplePacked24, 0.5, "FF FF 3F"},
        {kSamplePacked24, 1.5, "FE FF BF"},
        {kSamplePacked24, 1.0000001, "FF FF 7F"},
        {kSamplePacked24, kNaN, "00 00 00"},
        {kSamplePacked24, 1e-9, "00 00 00"},
        {kSamplePacked24, -0.0, "00 00 00"},
        {kSampleWide24, -1.0, "01 00 80 FF"},
        {kSampleWide24, 1.5, "FE FF BF 00"},
        {kSampleWide24, 100.0, "9C FF FF 31"},
        {kSampleUnsignedPacked24, 0.0, "FF FF 7F"},
        {kSampleUnsignedPacked24, 1.0, "FF FF FF"},
        {kSampleUnsignedPacked24, -1.0, "00 00 00"},
        {kSampleUnsignedPacked24, 1.5, "FE FF 3F"},
        {kSampleUnsignedPacked24, -1.5, "01 00 C0"},
        {kSampleUnsignedPacked24, -1.0000001, "00 00 00"},
        {kSampleUnsignedPacked24, 300.0, "00 00 00"},
        {kSampleUnsignedWide24, 0.0, "FF FF 7F 00"},
        {kSampleUnsignedWide24, 1.5, "FE FF 3F 01"},
        {kSampleUnsignedWide24, -1.5, "01 00 C0 FF"},
        {kSampleUnsignedWide24, kNaN, "00 00 00 80"},
        {kSampleWide25, 1.0, "FF FF FF 00"},
        {kSampleWide25, -1.0, "01 00 00 FF"},
        {kSampleWide25, 0.5, "FF FF 7F 00"},
        {kSampleWide25, 1.0000001, "00 00 00 01"},
        {kSampleWide25, 255.9, "00 00 00 80"},
        {kSampleWide25, kNaN, "00 00 00 80"},
        {kSampleSwapped16, 1.0, "7F FF"},
        {kSampleSwapped16, -1.0, "80 00"},
        {kSampleSwapped16, 0.0, "00 00"},
        {kSampleSwapped16, -0.0, "00 00"},
        {kSampleSwapped16, 0.5, "3F FF"},
        {kSampleSwapped16, -0.5, "C0 00"},
        {kSampleSwapped16, 1.0 / 3.0, "2A AA"},
        {kSampleSwapped16, -1.0 / 3.0, "D5 55"},
        {kSampleSwapped16, 1.0000001, "7F FF"},
        {kSampleSwapped16, 1.01, "81 46"},
        {kSampleSwapped16, -1.01, "7E B9"},
        {kSampleSwapped16, 1.5, "BF FE"},
        {kSampleSwapped16, -1.5, "40 01"},
        {kSampleSwapped16, 2.0, "FF FE"},
        {kSampleSwapped16, 300.0, "FF 69"},
        {kSampleSwapped16, 1e10, "00 00"},
        {kSampleSwapped16, kInf, "00 00"},
        {kSampleSwapped16, -kInf, "00 00"},
        {kSampleSwapped16, kNaN, "00 00"},
        {kSampleSwapped8, 1.0, "7F"},
        {kSampleSwapped8, -1.0, "80"},
        {kSampleSwapped8, 0.5, "3F"},
        {kSampleSwapped8, -0.5, "C0"},
        {kSampleSwapped8, 1.0 / 3.0, "2A"},
        {kSampleSwapped8, -1.0 / 3.0, "D6"},
        {kSampleSwapped8, 1.01, "80"},
        {kSampleSwapped8, 1.5, "BE"},
        {kSampleSwapped32, 0.5, "3F FF FF FF"},
        {kSampleSwapped32, -0.5, "C0 00 00 00"},
        {kSampleSwapped32, 1.0000001, "80 00 00 00"},
        {kSampleSwapped32, -1.0000001, "80 00 00 00"},
        {kSampleSwapped32, 1.01, "80 00 00 00"},
        {kSampleSwapped32, 300.0, "80 00 00 00"},
        {kSampleSwapped32, 1e10, "80 00 00 00"},
        {kSampleSwapped32, kNaN, "80 00 00 00"},
        {kSampleSwappedUnsigned16, 0.0, "7F FF"},
        {kSampleSwappedUnsigned16, -1.0, "00 00"},
        {kSampleSwappedUnsigned16, 1.0, "FF FF"},
        {kSampleSwappedUnsigned16, 0.5, "BF FF"},
        {kSampleSwappedUnsigned16, -0.5, "3F FF"},
        {kSampleSwappedUnsigned16, 1.5, "3F FE"},
        {kSampleSwappedUnsigned16, -1.5, "C0 01"},
        {kSampleSwappedUnsigned16, 300.0, "7F 69"},
        {kSampleSwappedUnsigned8, 0.0, "7F"},
        {kSampleSwappedUnsigned8, 0.5, "BF"},
        {kSampleSwappedUnsigned8, 1.5, "3E"},
        {kSampleSwappedUnsigned8, 300.0, "E9"},
        {kSampleSwappedUnsigned32, 0.0, "7F FF FF FF"},
        {kSampleSwappedUnsigned32, 1.0000001, "00 00 00 D5"},
        {kSampleSwappedUnsigned32, -1.0000001, "FF FF FF 2A"},
        {kSampleSwappedUnsigned32, 1.5, "3F FF FF FE"},
        {kSampleSwappedUnsigned32, -1.5, "C0 00 00 01"},
        {kSampleSwappedUnsigned32, 300.0, "7F FF FF 69"},
        {kSampleSwappedUnsigned32, 1e10, "00 00 00 00"},
        {kSampleSwappedUnsigned32, -kInf, "00 00 00 00"},
        {kSampleSwappedUnsigned32, kNaN, "00 00 00 00"},
        {kSampleSwappedPacked24, 1.0, "7F FF FF"},
        {kSampleSwappedPacked24, -1.0, "80 00 01"},
        {kSampleSwappedPacked24, 0.5, "3F FF FF"},
        {kSampleSwappedPacked24, -0.5, "C0 00 01"},
        {kSampleSwappedPacked24, 1.0 / 3.0, "2A AA AA"},
        {kSampleSwappedPacked24, -1.0 / 3.0, "D5 55 56"},
        {kSampleSwappedPacked24, 300.0, "00 00 00"},
        {kSampleSwappedPacked24, 1.5, "BF FF FE"},
        {kSampleSwappedPacked24, kNaN, "00 00 00"},
        {kSampleSwappedWide24, -1.0, "00 80 00 01"},
        {kSampleSwappedWide24, kNaN, "00 00 00 00"},
        {kSampleSwappedUnsignedPacked24, 0.0, "7F FF FF"},
        {kSampleSwappedUnsignedPacked24, 1.0, "FF FF FF"},
        {kSampleSwappedUnsignedPacked24, -1.0, "00 00 00"},
        {kSampleSwappedUnsignedPacked24, -1.5, "C0 00 01"},
        {kSampleSwappedUnsignedPacked24, 300.0, "7F FF 69"},
        {kSampleSwappedUnsignedWide24, 1.5, "01 3F FF FE"},
        {kSampleSwappedUnsignedWide24, -1.5, "FF C0 00 01"},
        {kSampleSwappedUnsignedWide24, 300.0, "96 7F FF 69"},
        {kSampleSwappedUnsignedWide24, kNaN, "00 00 00 00"},
        {kSampleSwappedWide25, 1.0, "01 00 00 00"},
        {kSampleSwappedWide25, -1.0, "FF 00 00 00"},
        {kSampleSwappedWide25, 0.9999999, "00 FF FF FE"},
        {kSampleSwappedWide25, -1.0 / 3.0, "FF AA AA AB"},
        {kSampleSwappedWide25, 128.0, "80 00 00 00"},
        {kSampleSwappedWide25, 300.0, "80 00 00 00"},
        {kSampleFloat, 1e40, "00 00 80 7F"},
        {kSampleFloat, -1e40, "00 00 80 FF"},
        {kSampleFloat, 1e-300, "00 00 00 00"},
        {kSampleFloat, -1e-300, "00 00 00 80"},
        {kSampleFloat, kNaN, "00 00 C0 7F"},
        {kSampleSwappedFloat, -1.0, "BF 80 00 00"},
        {kSampleSwappedFloat, -0.0, "00 00 00 00"},
        {kSampleSwappedDouble, -0.0, "80 00 00 00 00 00 00 00"},
        {kSampleDouble, 1e10, "00 00 00 20 5F A0 02 42"},
    };
    // For NaN, infinity, 1e10 and 1e12, every 1-, 2- and 3-byte row expects zeros, and int32,
    // swapped 32-bit, wide 25-bit and unsigned wide 24-bit expect the 32-bit minimum 0x80000000;
    // those are the low bytes of the INT32_MIN that TruncateToInt32 gives for such inputs.
    // Unsigned 32-bit and the swapped wide 24-bit forms expect zeros there instead, and unsigned
    // 32-bit wraps small overshoot (1.0000001 gives D5 00 00 00) where int32 already gives the
    // minimum.
    for (const EncodeCase& c : cases)
    {
        // The 24-bit encode scale is symmetric, so -1.0 gives -8388607 (01 00 80) rather than
        // -8388608, and wide 24-bit keeps overflow in its fourth byte: 100.0 gives 838860700,
        // 0x31FFFF9C. Swapped unsigned packed 24-bit keeps 300.0 as 7F FF 69 where the unswapped
        // form writes zeros.
        const int bytes = BytesPerSample(static_cast<SoundSampleType>(c.type));
        // Double to double copies, so its row goes through float's widening
        // partner instead: float source 1e10 is not exact, use double rule.
        const int src = c.type == kSampleDouble ? kSampleSwappedDouble : kSampleDouble;
        // OfDouble gives the bytes in kSampleDouble's order; for the double row they are reversed
        // so the swapped-double source reads back the same value.
        Bytes in = OfDouble(c.value);
        if (src == kSampleSwappedDouble)
        {
            std::reverse(in.begin(), in.end());
        }
        // Each row is one sample, 8 bytes in and the type's own size out.
        const Bytes out = ConvertSamples(src, c.type, in, 8, bytes);
        // Float rows expect 1e40 to overflow to infinity, 1e-300 to become a zero that keeps its
        // sign, and NaN to come out as 00 00 C0 7F; swapped float writes -0.0 as +0.0 while
        // swapped double keeps the sign.
        EXPECT_EQ(Hex(out), Hex(H(c.expected))) << "type " << c.type << " value " << c.value;
    }
}

// One pair row: source and destination codes with raw input and expected output bytes, built from
// L, OfFloat, OfDouble or H.
struct PairCase
{
    int src;
    int dst;
    Bytes in;
    Bytes out;
};

TEST(SampleTraitsTest, PairsFollowTheirRules)
{
    // Same-type conversion is not a copy: int32 9614548 becomes 9614547, and packed 24-bit 8388607
    // becomes 8388606, which the tables trace as 1 - 2^-23 on decode times 8388607 on encode,
    // truncated. Across 8 and 16 bits the off-centre zero carries over: int8 0 lands on int16 127,
    // int16 -129 and 384 both go back to int8 0, and int8 -128 and -127 both reach uint8 0.
    const PairCase cases[] = {
        // 8- and 16-bit integers.
        {kSampleInt8, kSampleInt16, L(0, 1), L(127, 2)},
        {kSampleInt8, kSampleInt16, L(1, 1), L(384, 2)},
        {kSampleInt8, kSampleInt16, L(-1, 1), L(-129, 2)},
        {kSampleInt8, kSampleInt16, L(127, 1), L(32767, 2)},
        {kSampleInt8, kSampleInt16, L(-128, 1), L(-32768, 2)},
        {kSampleInt16, kSampleInt8, L(-129, 2), L(0, 1)},
        {kSampleInt16, kSampleInt8, L(384, 2), L(0, 1)},
        {kSampleInt16, kSampleInt8, L(-130, 2), L(-1, 1)},
        {kSampleInt16, kSampleInt8, L(385, 2), L(1, 1)},
        {kSampleInt8, kSampleUInt8, L(-128, 1), L(0, 1)},
        {kSampleInt8, kSampleUInt8, L(-127, 1), L(0, 1)},
        {kSampleInt8, kSampleUInt8, L(0, 1), L(128, 1)},
        {kSampleInt8, kSampleUInt8, L(127, 1), L(255, 1)},
        {kSampleUInt8, kSampleInt8, L(127, 1), L(0, 1)},
        {kSampleUInt8, kSampleInt8, L(128, 1), L(0, 1)},
        {kSampleUInt8, kSampleInt8, L(129, 1), L(0, 1)},
        {kSampleUInt16, kSampleInt16, L(32767, 2), L(0, 2)},
        {kSampleUInt16, kSampleInt16, L(32769, 2), L(0, 2)},
        {kSampleInt16, kSampleInt32, L(0, 2), L(32768, 4)},
        {kSampleInt16, kSampleInt32, L(-1, 2), L(-32769, 4)},
        {kSampleInt32, kSampleInt16, L(-32768, 4), L(0, 2)},
        {kSampleInt32, kSampleInt16, L(98304, 4), L(0, 2)},
        {kSampleInt32, kSampleInt32, L(9614548, 4), L(9614547, 4)},
        {kSampleUInt32, kSampleUInt32, L(1, 4), L(0, 4)},
        {kSampleSwapped32, kSampleSwapped32, H("00 20 00 01"), H("00 20 00 00")},
        {kSampleSwapped32, kSampleSwapped32, H("FF DF FF FF"), H("FF E0 00 00")},
        {kSampleInt16, kSampleSwapped16, L(-32768, 2), H("80 00")},
        {kSampleSwapped16, kSampleInt16, H("80 01"), L(-32767, 2)},
        {kSampleSwapped16, kSampleDouble, H("7F FF"), OfDouble(1.0)},
        {kSampleSwapped16, kSampleFloat, H("7F FF"), OfFloat(0.999969482421875f)},
        {kSampleInt16, kSampleFloat, L(-32768, 2), OfFloat(-1.0f)},
        // Floating point.
        {kSampleFloat, kSampleInt8, OfFloat(1.0f), H("7F")},
        {kSampleFloat, kSampleInt8, OfFloat(-1.0f), H("80")},
        {kSampleFloat, kSampleInt8, OfFloat(1.5f), H("BE")},
        {kSampleFloat, kSampleInt8, OfFloat(2.0f), H("FE")},
        {kSampleFloat, kSampleInt8, H("00 00 80 FF"), H("00")},
        {kSampleFloat, kSampleInt32, OfFloat(1.0f), H("FF FF FF 7F")},
        {kSampleFloat, kSampleInt32, OfFloat(-1.5f), H("00 00 00 80")},
        {kSampleFloat, kSampleFloat, H("01 00 80 7F"), H("01 00 80 7F")},
        {kSampleFloat, kSampleSwappedFloat, H("00 00 00 80"), H("00 00 00 00")},
        {kSampleFloat, kSampleSwappedDouble, H("00 00 00 80"), H("80 00 00 00 00 00 00 00")},
        {kSampleDouble, kSampleFloat, H("00 00 00 00 00 00 F8 7F"), H("00 00 C0 7F")},
        // 24- and 25-bit.
        {kSamplePacked24, kSamplePacked24, L(8388607, 3), L(8388606, 3)},
        {kSamplePacked24, kSamplePacked24, L(-8388608, 3), L(-8388607, 3)},
        {kSamplePacked24, kSamplePacked24, L(1, 3), L(0, 3)},
        {kSamplePacked24, kSamplePacked24, L(-1, 3), L(0, 3)},
        {kSamplePacked24, kSamplePacked24, L(2, 3), L(1, 3)},
        {kSampleWide24, kSampleWide24, H("00 00 80 AB"), H("01 00 80 FF")},
        {kSampleWide24, kSampleWide24, H("FF FF FF 12"), H("00 00 00 00")},
        {kSampleWide25, kSampleWide25, L(16777215, 4), L(16777214, 4)},
        {kSampleWide25, kSampleWide25, L(-16777216, 4), L(-16777215, 4)},
        {kSampleWide25, kSampleWide25, H("FF FF FF 7F"), H("7F FF FF 7F")},
        {kSampleUnsignedPacked24, kSamplePacked24, L(0, 3), L(-8388607, 3)},
        {kSampleUnsignedPacked24, kSamplePacked24, L(16777215, 3), L(8388607, 3)},
        {kSampleUnsignedPacked24, kSamplePacked24, L(8388607, 3), L(0, 3)},
        {kSampleUnsignedPacked24, kSamplePacked24, L(8388608, 3), L(0, 3)},
        {kSamplePacked24, kSampleUnsignedPacked24, L(0, 3), L(8388607, 3)},
        {kSamplePacked24, kSampleUnsignedPacked24, L(-8388608, 3), L(0, 3)},
        {kSamplePacked24, kSampleUnsignedPacked24, L(8388607, 3), L(16777214, 3)},
        {kSamplePacked24, kSampleUnsignedPacked24, L(1, 3), L(8388608, 3)},
        {kSamplePacked24, kSampleUnsignedPacked24, L(-1, 3), L(8388606, 3)},
        {kSampleUnsignedPacked24, kSampleUnsignedPacked24, L(1, 3), L(0, 3)},
        {kSampleUnsignedPacked24, kSampleUnsignedPacked24, L(2, 3), L(1, 3)},
        {kSampleUnsignedPacked24, kSampleUnsignedPacked24, L(16777214, 3), L(16777214, 3)},
        {kSampleWide25, kSampleUnsignedWide24, H("00 00 00 02"), H("FE FF 7F 01")},
        {kSamplePacked24, kSampleWide25, L(5, 3), L(9, 4)},
        {kSamplePacked24, kSampleWide25, L(-5, 3), L(-9, 4)},
        {kSampleWide25, kSamplePacked24, L(16777215, 4), L(8388606, 3)},
        {kSampleWide25, kSamplePacked24, L(-16777216, 4), L(-8388607, 3)},
        {kSampleSwappedUnsignedWide24, kSampleUnsignedWide24, H("01 00 00 00"), H("00 00 00 01")},
        {kSampleSwappedUnsignedWide24, kSampleSwappedWide24, H("01 00 00 00"), H("00 7F FF FF")},
        {kSampleUnsignedWide24, kSampleSwappedUnsignedWide24, H("FF FF FF AB"), H("00 FF FF FF")},
        {kSampleSwappedWide25, kSampleWide25, H("01 00 00 00"), H("FF FF FF 00")},
        {kSampleSwappedWide25, kSampleSwappedPacked24, H("01 00 00 00"), H("7F FF FF")},
        {kSampleSwappedWide25, kSampleSwappedPacked24, H("7F FF FF FF"), H("FF FF 7F")},
        {kSampleWide25, kSampleSwappedWide25, H("00 00 00 01"), H("01 00 00 00")},
        {kSampleWide25, kSampleSwappedWide25, H("FF FF FF 00"), H("00 FF FF FF")},
        {kSampleSwappedPacked24, kSamplePacked24, H("7F FF FF"), H("FE FF 7F")},
        {kSampleSwappedPacked24, kSampleSwappedWide25, H("7F FF FF"), H("00 FF FF FE")},
        {kSampleSwappedPacked24, kSampleSwappedUnsignedPacked24, H("7F FF FF"), H("FF FF FE")},
        {kSampleSwappedPacked24, kSampleSwappedUnsignedPacked24, H("80 00 00"), H("00 00 00")},
        {kSampleSwappedPacked24, kSampleSwappedPacked24, H("7F FF FF"), H("7F FF FE")},
        {kSampleSwappedPacked24, kSampleSwappedPacked24, H("80 00 00"), H("80 00 01")},
        {kSampleSwappedPacked24, kSampleSwappedPacked24, H("00 00 01"), H("00 00 00")},
        {kSampleSwappedWide24, kSampleSwappedWide24, H("AB 7F FF FF"), H("00 7F FF FE")},
        {kSampleSwappedUnsignedPacked24, kSampleSwappedUnsignedPacked24, H("00 00 64"), H("00 00 63")},
        {kSampleSwappedUnsignedPacked24, kSampleSwappedUnsignedPacked24, H("00 FF FF"), H("00 FF FE")},
        {kSampleSwappedWide25, kSampleSwappedWide25, H("7F FF FF FF"), H("7F FF FF FF")},
    };
    // Wide 24-bit output is sign-extended through its fourth byte (00 00 80 AB becomes 01 00 80
    // FF), packed 24-bit to wide 25-bit roughly doubles the value (5 to 9) since wide 25-bit's
    // full scale is 2^24, float to int8 wraps 1.5 to BE, and a double NaN narrows to float's 00 00
    // C0 7F.
    for (const PairCase& c : cases)
    {
        // Scale depends on the destination: big-endian 7F FF gives exactly 1.0 as a double but
        // 32767/32768 as a float, and int16 0 reaches int32 as 32768.
        const int srcBytes = BytesPerSample(static_cast<SoundSampleType>(c.src));
        const int dstBytes = BytesPerSample(static_cast<SoundSampleType>(c.dst));
        // Swapped pairs work in big-endian order: swapped packed 24-bit 7F FF FF becomes 7F FF FE
        // on a same-type pass, and swapped wide 25-bit 01 00 00 00, which decodes to 1.0, reaches
        // swapped packed 24-bit as 7F FF FF.
        const Bytes out = ConvertSamples(c.src, c.dst, c.in, srcBytes, dstBytes);
        // The input is printed as hex so a failing row can be found.
        EXPECT_EQ(Hex(out), Hex(c.out)) << c.src << " to " << c.dst << " of " << Hex(c.in);
    }
}

// Unfiltered, float to float copies bits, so the signalling NaN keeps its pattern; through a
// filter, which takes each sample as a double, it comes out quieted, its high bytes 80 7F turning
// into C0 7F.
TEST(SampleTraitsTest, FloatCopiesBitsUnlessFiltered)
{
    const Bytes signalling = H("01 00 80 7F");
    EXPECT_EQ(Hex(ConvertSamples(kSampleFloat, kSampleFloat, signalling, 4, 4)), Hex(signalling));
    CCountedPtr<CSampleFunnel::Filter> identity(new IdentityFilter());
    EXPECT_EQ(Hex(ConvertSamples(kSampleFloat, kSampleFloat, signalling, 4, 4, identity)), "01 00 C0 7F ");
    const Bytes doubleNaN = H("01 00 00 00 00 00 F0 7F");
    // Unfiltered double to double keeps its NaN pattern bit for bit too.
    EXPECT_EQ(Hex(ConvertSamples(kSampleDouble, kSampleDouble, doubleNaN, 8, 8)), Hex(doubleNaN));
}

} // namespace
