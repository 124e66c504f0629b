/*
 * Checks the codec that turns microphone settings into raw bytes of a settings block and back, for
 * two model helpers: the first model's block is 14 bytes and the third model's is 13. Each test
 * sets values through a helper and then inspects the block's bytes or 16-bit words. It also reads
 * each value back, which pins encoding, clamping and the fields that belong to only one model to
 * exact raw numbers. The helpers are built on their own, and their base transfers move no data.
 */
#include "ZRMXMicrophoneSettingsBlock.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{

using TesselBase = ZRMXMicrophoneHelperBase<ZRMXMicrophoneTessel>;
using TesselProBase = ZRMXMicrophoneHelperBase<ZRMXMicrophoneTesselPro>;

TEST(ZRMXMicrophoneSettingsCodecTest, GainStoresRawAndReadsSinglePrecision)
{
    TesselBase helper(false);
    helper.SetMicrophoneGain(0.3);
    // Gain is stored as ratio times 10240, so 0.3 gives 3072. Reading divides in single precision,
    // which is why 0.3 comes back as 0.30000001192092896 and not 0.3.
    EXPECT_EQ(3072, helper.Block().GetWord(0));
    EXPECT_EQ(static_cast<double>(0.3f), helper.GetMicrophoneGain());
    EXPECT_EQ(0.30000001192092896, helper.GetMicrophoneGain());

    helper.SetMicrophoneGain(0.5);
    // 0.5 gives 5120, which is 0x1400, stored little-endian as 0x00 and then 0x14.
    EXPECT_EQ(0x00, helper.Block().bytes[0]);
    EXPECT_EQ(0x14, helper.Block().bytes[1]);
    helper.SetMicrophoneGain(1.0);
    EXPECT_EQ(10240, helper.Block().GetWord(0));
}

TEST(ZRMXMicrophoneSettingsCodecTest, RatioSettersClampToZeroOne)
{
    TesselBase helper(false);
    // Ratios above 1 clamp to 1 (raw 10240). Ratios below 0, and NaN, clamp to 0.
    helper.SetMicrophoneGain(7.0);
    EXPECT_EQ(10240, helper.Block().GetWord(0));
    helper.SetMicrophoneGain(-2.0);
    EXPECT_EQ(0, helper.Block().GetWord(0));
    helper.SetMicrophoneGain(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(0, helper.Block().GetWord(0));
    helper.SetMicrophoneDirectMonitorVolume(3.0);
    // Direct monitor runs inverted: 3.0 clamps to 1.0 and stores 0. Output volume -1.0 clamps to
    // 0, which is the bottom of its range at -32768.
    EXPECT_EQ(0, helper.Block().GetWord(10));
    helper.SetMicrophoneOutputVolume(-1.0);
    EXPECT_EQ(-32768, helper.Block().GetWord(7));

    TesselProBase pro(true);
    pro.SetMicrophonePolarization(2.0);
    // Polarization is stored as a percentage byte, so 2.0 clamps to 1.0 and stores 100.
    EXPECT_EQ(100, pro.Block().bytes[12]);
}

TEST(ZRMXMicrophoneSettingsCodecTest, DirectMonitor)
{
    TesselBase helper(false);
    struct Case
    {
        double ratio;
        int16_t raw;
    };
    // Raw is (1 - ratio) times 25600. For example, 0.25 gives 0.75 × 25600 = 19200.
    for (const Case& c : {Case{0.0, 25600}, Case{1.0, 0}, Case{0.25, 19200}})
    {
        helper.SetMicrophoneDirectMonitorVolume(c.ratio);
        EXPECT_EQ(c.raw, helper.Block().GetWord(10)) << c.ratio;
        EXPECT_DOUBLE_EQ(c.ratio, helper.GetMicrophoneDirectMonitorVolume());
    }
    // No clamping on read.
    helper.SetRawDirectMonitor(-25600);
    // -25600 reads as 1 - (-25600 / 25600) = 2.0.
    EXPECT_EQ(2.0, helper.GetMicrophoneDirectMonitorVolume());
}

TEST(ZRMXMicrophoneSettingsCodecTest, PolarizationOnlyOnTheThirdModel)
{
    TesselProBase pro(true);
    pro.SetMicrophonePolarization(0.555);
    // 0.555 truncates to 55, which reads back through single precision as 0.55f.
    EXPECT_EQ(55, pro.Block().bytes[12]);
    EXPECT_EQ(static_cast<double>(0.55f), pro.GetMicrophonePolarization());
    EXPECT_EQ(0.550000011920929, pro.GetMicrophonePolarization());

    TesselBase first(false);
    first.SetMicrophonePolarization(0.8);
    // On the first model, byte 12 holds volume select. Polarization writes are dropped there, and
    // reads answer 0.
    EXPECT_EQ(0.0, first.GetMicrophonePolarization());
    EXPECT_EQ(0, first.Block().bytes[12]);
}

TEST(ZRMXMicrophoneSettingsCodecTest, VolumeSelectAndLightsOnlyOnTheFirstModels)
{
    TesselBase first(false);
    first.SetMicrophoneVolumeSelect(257);
    // Only the low byte of the value is kept: 257 stores 1.
    EXPECT_EQ(1, first.Block().bytes[12]);
    EXPECT_EQ(1, first.GetMicrophoneVolumeSelect());
    first.SetMicrophoneVolumeSelect(255);
    EXPECT_EQ(255, first.GetMicrophoneVolumeSelect());
    first.SetMicrophoneAllLEDOff(true);
    EXPECT_EQ(1, first.Block().bytes[13]);
    EXPECT_TRUE(first.GetMicrophoneAllLEDOff());

    TesselProBase pro(true);
    pro.SetMicrophoneVolumeSelect(2);
    pro.SetMicrophoneAllLEDOff(true);
    EXPECT_EQ(0, pro.GetMicrophoneVolumeSelect());
    EXPECT_FALSE(pro.GetMicrophoneAllLEDOff());
    // The third model has no volume select or LED byte. Its block is one byte shorter, so byte 13
    // does not exist for it.
    EXPECT_EQ(0, pro.Block().bytes[12]);
    EXPECT_EQ(13u, pro.BlockSize());
    EXPECT_EQ(14u, first.BlockSize());
}

TEST(ZRMXMicrophoneSettingsCodecTest, FlagsUseTheirBytes)
{
    TesselBase helper(false);
    helper.SetMicrophoneMute(true);
    helper.SetMicrophoneClipGuard(true);
    helper.SetMicrophoneLowCut(true);
    helper.SetMicrophoneOutputMute(true);
    // Mute, clip guard, low cut and output mute sit in bytes 4, 5, 6 and 9. The gain, output
    // volume and direct monitor words stay 0.
    const uint8_t expected[14] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, helper.Block().bytes, 14));

    // Any non-zero byte is true; the first codec returns the byte, the third byte != 0.
    helper.Block().bytes[4] = 7;
    EXPECT_EQ(7, helper.GetRawMute());
    EXPECT_TRUE(helper.GetMicrophoneMute());
    TesselProBase pro(true);
    pro.Block().bytes[5] = 9;
    // The third model's raw getter folds any non-zero byte to 1, so 9 becomes 1.
    EXPECT_EQ(1, pro.GetRawClipGuard());
    EXPECT_TRUE(pro.GetMicrophoneClipGuard());
    pro.SetMicrophoneClipGuard(false);
    EXPECT_FALSE(pro.GetMicrophoneClipGuard());
}

TEST(ZRMXMicrophoneSettingsCodecTest, OutputVolume)
{
    TesselBase first(false);
    first.SetMicrophoneOutputVolume(0.5);
    // 0.5 maps through the curve to -3008 (0xF440), and the first model inverts that curve
    // exactly.
    EXPECT_EQ(-3008, first.Block().GetWord(7));
    // Unaligned little-endian at offset 7.
    EXPECT_EQ(0x40, first.Block().bytes[7]);
    EXPECT_EQ(0xF4, first.Block().bytes[8]);
    EXPECT_DOUBLE_EQ(0.5, first.GetMicrophoneOutputVolume());
    first.SetMicrophoneOutputVolume(0.01);
    EXPECT_NEAR(0.010001, first.GetMicrophoneOutputVolume(), 5e-7);

    // The third model reads back on a straight line, not the curve's inverse.
    TesselProBase pro(true);
    pro.SetMicrophoneOutputVolume(0.5);
    EXPECT_EQ(-3008, pro.Block().GetWord(7));
    EXPECT_NEAR(0.8042, pro.GetMicrophoneOutputVolume(), 5e-5);
    pro.SetMicrophoneOutputVolume(0.0);
    EXPECT_EQ(-32768, pro.Block().GetWord(7));
    EXPECT_NEAR(-1.1333, pro.GetMicrophoneOutputVolume(), 5e-5);
    pro.SetMicrophoneOutputVolume(1.0);
    EXPECT_EQ(0, pro.Block().GetWord(7));
    EXPECT_EQ(1.0, pro.GetMicrophoneOutputVolume());
}

TEST(ZRMXMicrophoneSettingsCodecTest, BaseTransfersMoveNothing)
{
    TesselBase helper(false);
    uint8_t buffer[14] = {};
    // The base helper transfers nothing, and both calls answer -1.
    EXPECT_EQ(-1, helper.ReadDeviceMemory(buffer, 14, 0, false));
    EXPECT_EQ(-1, helper.WriteDeviceMemory(buffer, 14, 0, false));
}

} // namespace
