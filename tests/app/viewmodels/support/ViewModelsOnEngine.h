#pragma once

// The engine as the view models' tests run it: the full settings file with
// the mixers configured, and the dispatcher's work on threads of its own, as
// in the program. Header only, like the model layer's fixture it builds on.

#include "ZRMXManager.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/EngineDispatchThreads.h"
#include "support/ViewModelsTestApplication.h"

#include <gtest/gtest.h>

namespace
{

// The engine with the full settings file and its mixers configured, as the
// program configures them before it builds the view models, with the
// dispatcher's work on threads of its own.
class ViewModelsOnEngine : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        mDispatchThreads.install();
    }
    void TearDown() override
    {
        mDispatchThreads.remove();
        ZRMXServiceOnEngine::TearDown();
    }

    mixora::test::EngineDispatchThreads mDispatchThreads;
};

} // namespace
