// Its own executable, so that no other test has initialised the manager.
#include "ZRAVManager.h"

#include "support/MediaTestSupport.h"

#include <gtest/gtest.h>

TEST(ZRAVManagerBeforeInit, NoPoolAndNoBuffers)
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    ASSERT_FALSE(manager->IsInitialized());
    EXPECT_FALSE(manager->GetMemoryPoolRAM());
    EXPECT_FALSE(ZRAVAudioBuffer::GetAudioBuffer("early", 64, mediatest::StereoFloat48k(), nullptr, 0));
}
