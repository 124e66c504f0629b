// The filter base: default initialisation, filter type, destruction of an
// initialised filter.

#include <gtest/gtest.h>

#include "ZRAVFilter.h"
#include "ZRAVUnitInputPin.h"
#include "ZRAVUnitOutputPin.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestUnits.h"

namespace
{
// Runs the base Init once for each blocking flag. The flag is expected to pick the input pin mode:
// true gives ThreadedBlocking and false gives Threaded. The output pin stays Passthrough, and each
// Init logs exactly one warning.
TEST(ZRAVFilterTest, DefaultInitWarnsAndUsesTheBlockingFlagForInputs)
{
    struct Case
    {
        bool blocking;
        ZRAVPinMode inputMode;
    };
    for (const Case& c : {Case{true, ZRAVPinMode::ThreadedBlocking}, Case{false, ZRAVPinMode::Threaded}})
    {
        // The capture is made inside the loop, so the count of one covers only this case's Init
        // and not both.
        FrameworkLogCapture log;
        auto filter = std::make_shared<ZRAVFilter>("Plain", nullptr, ZRAVFilterConfiguration{12, c.blocking}, 1, 1);
        EXPECT_EQ(filter->GetFilterType(), 12);
        EXPECT_EQ(filter->Init(), ZRAVResult::Ok);
        EXPECT_EQ(log.LinesWith({"Implementation error: Call InitFilter() instead of Init() for Plain (TODO)"}).size(),
                  1u);
        ASSERT_TRUE(filter->GetInputPin(0));
        EXPECT_EQ(filter->GetInputPin(0)->GetPinMode(), c.inputMode);
        EXPECT_EQ(filter->GetOutputPin(0)->GetPinMode(), ZRAVPinMode::Passthrough);
        // The base marks nothing initialised.
        EXPECT_EQ(filter->GetUnitState(), ZRAVUnitState::Uninitialized);
        filter->Deinit();
    }
}

// InitFilter takes both pin modes directly. As with Init, it is expected to leave the filter
// uninitialised, so a subclass must mark itself initialised, as TestFilter::Init does after this
// call.
TEST(ZRAVFilterTest, InitFilterCreatesPinsInTheGivenModes)
{
    auto filter = std::make_shared<ZRAVFilter>("Pull", nullptr, ZRAVFilterConfiguration{9, false}, 1, 1);
    EXPECT_EQ(filter->InitFilter(ZRAVPinMode::Pull, ZRAVPinMode::Passthrough), ZRAVResult::Ok);
    EXPECT_EQ(filter->GetInputPin(0)->GetPinMode(), ZRAVPinMode::Pull);
    EXPECT_EQ(filter->GetOutputPin(0)->GetPinMode(), ZRAVPinMode::Passthrough);
    EXPECT_FALSE(filter->IsInitialized());
    filter->Deinit();
}

// The pin and the child are held outside the inner scope so they can still be checked after the
// filter that owned them is destroyed.
TEST(ZRAVFilterTest, DestroyingAnInitialisedFilterDeinitialisesItOnce)
{
    FrameworkLogCapture log;
    std::shared_ptr<ZRAVUnitInputPin> pin;
    auto child = std::make_shared<TestFilter>("Child", 42);
    {
        auto filter = std::make_shared<TestFilter>("Paused", 42);
        ASSERT_EQ(filter->Init(), ZRAVResult::Ok);
        ASSERT_EQ(child->Init(), ZRAVResult::Ok);
        filter->AddChildUnit(child);
        pin = filter->GetInputPin(0);
    }
    // The destructor must run Deinit exactly once for a filter that was initialised.
    EXPECT_EQ(log.LinesWith({"Deinit called in destructor"}).size(), 1u);
    // Its pins were stopped and its children de-initialised.
    EXPECT_EQ(pin->GetStatistics().lost.GetUSeconds(), -1);
    EXPECT_FALSE(child->IsInitialized());

    // Clears the log so the next count covers only the filter that never called Init.
    log.Clear();
    {
        auto never = std::make_shared<TestFilter>("Never", 42);
    }
    EXPECT_EQ(log.LinesWith({"Deinit called in destructor"}).size(), 0u);
}
} // namespace
