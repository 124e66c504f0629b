// The sink base and the preview sink.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ZRAVConstants.h"
#include "ZRAVSinkPreview.h"
#include "ZRAVUnitInputPin.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestUnits.h"

namespace
{
// When PushBuffer gets no pin number, it delivers to the last input pin: pin 0 with one input, pin
// 1 with two.
TEST(ZRAVSinkTest, PushInterfaceUsesPinOneWhenThereAreTwo)
{
    for (int32_t inputs : {1, 2})
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = TestSink::kType;
        auto sink = std::make_shared<TestSink>(configuration, "Sink", inputs);
        ASSERT_EQ(sink->Init(), ZRAVResult::Ok);
        auto buffer = TestBuffer(0);
        // Only while Running.
        EXPECT_EQ(sink->PushBuffer(buffer), ZRAVResult::ErrInvalidState);
        ASSERT_EQ(sink->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
        EXPECT_EQ(sink->PushBuffer(buffer), ZRAVResult::Ok);
        // Sink input pins run threaded, so the test waits for the record instead of reading it
        // straight after the push.
        ASSERT_TRUE(sink->received.WaitFor(1));
        EXPECT_EQ(sink->received.Get()[0].pinNumber, inputs - 1);
        sink->Deinit();
    }
}

TEST(ZRAVSinkTest, InitUsesTheBlockingFlagAndCreatesNoOutputs)
{
    for (bool blocking : {true, false})
    {
        ZRAVSinkConfiguration configuration;
        configuration.blockingInput = blocking;
        configuration.flag = true;
        configuration.sinkType = 77;
        auto sink = std::make_shared<TestSink>(configuration);
        ASSERT_EQ(sink->Init(), ZRAVResult::Ok);
        // blockingInput alone chooses between the blocking and the non-blocking threaded mode.
        // sinkType and flag come back unchanged.
        EXPECT_EQ(sink->GetInputPin(0)->GetPinMode(), blocking ? ZRAVPinMode::ThreadedBlocking : ZRAVPinMode::Threaded);
        // Init builds input pins only, so output pin 0 does not exist.
        EXPECT_FALSE(sink->GetOutputPin(0));
        EXPECT_EQ(sink->GetSinkType(), 77);
        EXPECT_TRUE(sink->GetSinkFlag());
        sink->Deinit();
    }
}

TEST(ZRAVSinkTest, AudioBufferSizeReadsMinusOneUntilSet)
{
    ZRAVSinkConfiguration configuration;
    auto sink = std::make_shared<TestSink>(configuration);
    // A value of -1 means no buffer size has been set yet.
    EXPECT_EQ(sink->GetIntProperty(kZRAVKeyAudioBufferSizeMs), -1);
    sink->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 40);
    EXPECT_EQ(sink->GetIntProperty(kZRAVKeyAudioBufferSizeMs), 40);
}

TEST(ZRAVSinkTest, PreviewSinkEndsDeinitialisedWithoutAVideoRenderer)
{
    FrameworkLogCapture log;
    ZRAVManager* manager = TestManager();
    for (bool alternative : {false, true})
    {
        std::shared_ptr<ZRAVUnit> made;
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = ZRAVSinkTypePreview;
        auto preview = std::make_shared<ZRAVSinkPreview>(configuration);
        // The setters re-initialise asynchronously; let that run out first.
        preview->SetBoolProperty("Alternative Video Renderer", alternative);
        // This polls every 2 ms for at most 5000 rounds, about 10 s, so Init does not run while
        // the re-initialisation is still pending.
        for (int i = 0; i < 5000 && preview->IsReinitPending(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(preview->GetBoolProperty("Alternative Video Renderer"), alternative);

        // A sink maker that notes which types the preview asks for.
        std::vector<int32_t> asked;
        // Makers for types 3 to 6 note each requested sink type and return null, so every renderer
        // creation fails. The lambda holds asked by reference, so the makers are unregistered
        // before asked leaves scope.
        for (int32_t type : {3, 4, 5, 6})
            manager->RegisterSinkMaker(type,
                                       [&asked](const ZRAVSinkConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                       {
                                           asked.push_back(c.sinkType);
                                           return nullptr;
                                       });
        // Only one type is requested: 4 with the alternative renderer, 3 without. Once that video
        // renderer fails, no audio renderer is asked for and Init returns ErrUnknownUnit.
        EXPECT_EQ(preview->Init(), ZRAVResult::ErrUnknownUnit);
        for (int32_t type : {3, 4, 5, 6})
            manager->UnregisterSinkMaker(type);
        EXPECT_EQ(asked, std::vector<int32_t>{alternative ? 4 : 3});
        // A failed Init leaves the preview uninitialised, with no pins and no renderers.
        EXPECT_FALSE(preview->IsInitialized());
        EXPECT_FALSE(preview->GetInputPin(0));
        EXPECT_FALSE(preview->GetAudioRenderer());
        EXPECT_FALSE(preview->GetVideoRenderer());
    }
}

TEST(ZRAVSinkTest, PreviewForwardsEachInputToItsRenderer)
{
    ZRAVManager* manager = TestManager();
    std::vector<std::shared_ptr<TestSink>> renderers;
    // Only types 3 and 5 get makers, and these build test sinks. The renderers vector keeps them
    // in the order the preview asks for them.
    for (int32_t type : {3, 5})
        manager->RegisterSinkMaker(type,
                                   [&renderers](const ZRAVSinkConfiguration& c) -> std::shared_ptr<ZRAVUnit>
                                   {
                                       auto sink =
                                           std::make_shared<TestSink>(c, "Renderer " + std::to_string(c.sinkType));
                                       renderers.push_back(sink);
                                       return sink;
                                   });
    ZRAVSinkConfiguration configuration;
    configuration.sinkType = ZRAVSinkTypePreview;
    auto preview = std::make_shared<ZRAVSinkPreview>(configuration);
    ASSERT_EQ(preview->Init(), ZRAVResult::Ok);
    // The makers are dropped right after Init; the renderers already built stay with the preview.
    for (int32_t type : {3, 5})
        manager->UnregisterSinkMaker(type);
    ASSERT_EQ(renderers.size(), 2u);
    // The type 3 sink, built first, becomes the video renderer, and the type 5 sink becomes the
    // audio renderer.
    EXPECT_EQ(preview->GetVideoRenderer(), renderers[0]);
    EXPECT_EQ(preview->GetAudioRenderer(), renderers[1]);
    EXPECT_EQ(renderers[1]->GetOwnerName(), "ZRAVSinkPreview");
    EXPECT_TRUE(manager->FindUnitByObjectID(renderers[1]->GetObjectID()));

    auto buffer = TestBuffer(0);
    // Before Running, input is refused with ErrInvalidState.
    EXPECT_EQ(preview->ProcessInputBuffer(nullptr, 0, buffer), ZRAVResult::ErrInvalidState);
    ASSERT_EQ(preview->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(renderers[0]->GetUnitState(), ZRAVUnitState::Running);
    // Pin 0 forwards to the video renderer and pin 1 to the audio renderer. Each renderer's
    // threaded input is awaited below.
    EXPECT_EQ(preview->PushBuffer(0, buffer), ZRAVResult::Ok);
    EXPECT_EQ(preview->PushBuffer(1, buffer), ZRAVResult::Ok);
    // A pin number with no renderer behind it is refused with ErrInvalidState, even while running.
    EXPECT_EQ(preview->ProcessInputBuffer(nullptr, 2, buffer), ZRAVResult::ErrInvalidState);
    ASSERT_TRUE(renderers[0]->received.WaitFor(1));
    ASSERT_TRUE(renderers[1]->received.WaitFor(1));

    // Deinit releases both renderers and takes them out of the manager.
    preview->Deinit();
    EXPECT_FALSE(preview->GetAudioRenderer());
    EXPECT_FALSE(renderers[1]->IsInitialized());
    EXPECT_FALSE(manager->FindUnitByObjectID(renderers[0]->GetObjectID()));
    EXPECT_FALSE(manager->FindUnitByObjectID(renderers[1]->GetObjectID()));
    // After Deinit the same call answers ErrNotInitialized instead of ErrInvalidState.
    EXPECT_EQ(preview->ProcessInputBuffer(nullptr, 0, buffer), ZRAVResult::ErrNotInitialized);
}
} // namespace
