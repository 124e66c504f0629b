/*
 * Checks the helper's high-DPI setup against the simulated desktop, along with its image-path and
 * file-name helpers. The DPI tests set a screen scale and a monitor count and call
 * setupHighDpiScaling. They then read back the process DPI awareness the simulation recorded and
 * the QT_SCREEN_SCALE_FACTORS variable. The image tests compare plain strings, except the widget
 * variant, which needs the test application before a widget can exist.
 */
#include "TervaneHelper.h"

#include "SimDesktop.h"
#include "support/QtCoreTestApplication.h"

#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

class HighDpiSetUp : public ::testing::Test
{
protected:
    // The desktop and the variable are cleared before and after each test, since
    // setupHighDpiScaling writes the variable for the whole process and one test's value would
    // otherwise carry into the next.
    void SetUp() override
    {
        mixora::sim::ResetDesktop();
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    }
    void TearDown() override
    {
        mixora::sim::ResetDesktop();
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    }
};

} // namespace

TEST_F(HighDpiSetUp, BelowTwoHundredPercentTheProcessBecomesDpiUnaware)
{
    // 1.99 sits just under two, and like 1.0 and 1.5 it must leave the recorded awareness at 0 and
    // the variable unset.
    for (double scale : {1.0, 1.5, 1.99})
    {
        // The desktop is reset on each pass, so an awareness recorded for one scale cannot carry
        // into the next.
        mixora::sim::ResetDesktop();
        mixora::sim::SetScreenScale(scale);
        mixora::sim::SetMonitorCount(2);
        TervaneHelper::setupHighDpiScaling();
        EXPECT_EQ(0, mixora::sim::ProcessDpiAwareness()) << scale;
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) << scale;
    }
}

TEST_F(HighDpiSetUp, FromTwoHundredPercentEveryMonitorGetsTheRatio)
{
    // From a scale of two, the variable holds the scale once per monitor, joined by semicolons:
    // 2.5 on three monitors gives 2.5;2.5;2.5. The recorded awareness is -1.
    const struct
    {
        double scale;
        int monitors;
        const char* factors;
    } cases[] = {
        {2.0, 2, "2;2"},
        {2.5, 3, "2.5;2.5;2.5"},
        {3.0, 1, "3"},
    };
    for (const auto& c : cases)
    {
        mixora::sim::ResetDesktop();
        mixora::sim::SetScreenScale(c.scale);
        mixora::sim::SetMonitorCount(c.monitors);
        TervaneHelper::setupHighDpiScaling();
        EXPECT_EQ(QByteArray(c.factors), qgetenv("QT_SCREEN_SCALE_FACTORS")) << c.scale;
        EXPECT_EQ(-1, mixora::sim::ProcessDpiAwareness()) << c.scale;
    }
}

TEST(TervaneHelperImages, PathsForEachScale)
{
    EXPECT_EQ(":/images/slider.png", TervaneHelper::imageFilePath("slider", ":/images", "png"));
    EXPECT_EQ(":/images/slider@2x.png", TervaneHelper::imageFilePathForScale("slider", ":/images", "png", true));
    EXPECT_EQ(":/images/slider.png", TervaneHelper::imageFilePathForScale("slider", ":/images", "png", false));
    EXPECT_EQ("", TervaneHelper::imageFilePathForWidget(nullptr, "slider", ":/images", "png"));

    mixora::test::TestApplication();
    QWidget widget;
    EXPECT_EQ(":/images/slider.png", TervaneHelper::imageFilePathForWidget(&widget, "slider", ":/images", "png"));
}

TEST(TervaneHelperImages, SplitFileName)
{
    // Only the last dot splits: archive.tar.gz keeps archive.tar as its base. A leading dot gives
    // an empty base, no dot leaves both parts empty, and a trailing dot leaves the extension
    // empty.
    const struct
    {
        const char* name;
        const char* base;
        const char* extension;
    } cases[] = {
        {"archive.tar.gz", "archive.tar", "gz"},
        {"README", "", ""},
        {".hidden", "", "hidden"},
        {"slider.png", "slider", "png"},
        {"trailing.", "trailing", ""},
    };
    for (const auto& c : cases)
    {
        const auto parts = TervaneHelper::splitFileName(c.name);
        EXPECT_EQ(c.base, parts.first) << c.name;
        EXPECT_EQ(c.extension, parts.second) << c.name;
    }
}
