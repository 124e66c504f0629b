/*
 * Runs the configuration service against the engine fixture and compares the crosspoints the
 * driver records. Applying the layout a second time must set the same outputs again. Resetting the
 * settings through the main model must start mixing again after it has been stopped.
 */
#include "MainModel.h"
#include "ZRMXChannelListModel.h"
#include "InputMixerModel.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"

#include "support/ZRMXServiceOnEngine.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace
{

using ZRMX_Settings::ZRMXInputSelector;

TEST_F(ZRMXServiceOnEngine, EachConfigurationReappliesTheWholeLayout)
{
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    const auto first = TakeCrosspoints();
    EXPECT_FALSE(first.empty());
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    const auto second = TakeCrosspoints();
    EXPECT_FALSE(second.empty());
    using Outputs = std::set<std::pair<int, uint32_t>>;
    // The crosspoints are compared as sets, so their order and any repeats within one pass do not
    // matter.
    EXPECT_EQ(Outputs(first.begin(), first.end()), Outputs(second.begin(), second.end()));
}

TEST_F(ZRMXServiceOnEngine, ResettingTheSettingsRestartsMixingFromTheResetLayout)
{
    ASSERT_EQ(ZRAVResult::Ok, service()->configureMixer(ZRMXManager::MixerLayout).GetResultCode());
    engine()->StopMixing();
    TakeCrosspoints();
    MainModel model;
    ASSERT_TRUE(model.resetSettings());
    EXPECT_FALSE(TakeCrosspoints().empty());
    EXPECT_TRUE(engine()->IsMixing());
}

} // namespace
