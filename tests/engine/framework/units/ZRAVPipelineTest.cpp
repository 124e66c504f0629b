// A small pipeline built through the factories: a source that creates a
// filter and a sink as its children, moved through its states, fed with
// buffers, hit by a failing child and re-initialised while running.

#include <gtest/gtest.h>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "KVObserverDelegate.h"
#include "ZRAVAudioLevelmeter.h"
#include "ZRAVAudioMixerPCM.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZRAVFilterDelay.h"
#include "ZRAVProcessor.h"
#include "ZRAVUnitInputPin.h"
#include "ZRAVUnitOutputPin.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestUnits.h"

namespace
{
// The filter type that SetUp registers for PipelineFilter and TearDown unregisters.
constexpr int32_t kPipelineFilterType = 91;

// Entries "<child>@<state of the source>" tell whether a child changed
// before or after its parent.
Journal g_journal;
std::weak_ptr<ZRAVUnit> g_parent;

// For example, a sink changed while its source still reads Paused is logged as "Sink@Paused". Once
// the parent is gone, the suffix is "-".
std::string Entry(const std::string& name)
{
    std::shared_ptr<ZRAVUnit> parent = g_parent.lock();
    return name + "@" + (parent ? GetUnitStateName(parent->GetUnitState()) : "-");
}

// The sink factory registered in SetUp builds this class. It writes its journal entry before
// delegating, so a change the sink refuses is still recorded.
class PipelineSink : public TestSink
{
public:
    explicit PipelineSink(const ZRAVSinkConfiguration& configuration) : TestSink(configuration, "Sink") {}
    ZRAVResult SetUnitState(ZRAVUnitState target) override
    {
        g_journal.Add(Entry("Sink"));
        return TestSink::SetUnitState(target);
    }
};

class PipelineFilter : public TestFilter
{
public:
    explicit PipelineFilter(int32_t type) : TestFilter("Filter", type) {}
    ZRAVResult SetUnitState(ZRAVUnitState target) override
    {
        g_journal.Add(Entry("Filter"));
        return TestFilter::SetUnitState(target);
    }
};

// Output pin 0 feeds its own filter, which feeds its own sink; output pin 1
// is for whoever connects to it. The children are made in InitSource, so a
// re-initialisation makes them afresh.
class PipelineSource : public TestSource
{
public:
    // Source type 4 with two output pins. The ring buffer output is turned off.
    PipelineSource() : TestSource("Source", 4, 2) { wantsRingBuffer = false; }

    // The incoming mode is ignored and Passthrough is always used. The sink is created first
    // because the filter slot needs the sink's input pin as its downstream receiver. Output pin 0
    // is then wired to the filter's input. Any failure ends in Deinit, which leaves the source
    // uninitialised.
    ZRAVResult InitSource(ZRAVPinMode) override
    {
        ZRAVResult result = ZRAVSource::InitSource(ZRAVPinMode::Passthrough);
        if (result.Succeeded())
            result = GetChildUnitSlot(0).Create(ZRAVChildUnitSlot::kKindSink, TestSink::kType, GetSharedUnit(), nullptr,
                                                true);
        std::shared_ptr<ZRAVUnit> sink = GetChildUnitSlot(0).Get();
        if (result.Succeeded())
            result = GetChildUnitSlot(1).Create(ZRAVChildUnitSlot::kKindFilter, kPipelineFilterType, GetSharedUnit(),
                                                sink->GetInputPin(0), true);
        std::shared_ptr<ZRAVUnit> filter = GetChildUnitSlot(1).Get();
        if (result.Succeeded())
            result = AddOutputPinReceiver(0, filter->GetInputPin(0));
        if (result.Succeeded())
            SetInitialized(true);
        else
            Deinit();
        return result;
    }
    // Logs a bare "Source" with no state suffix and calls ZRAVUnit::SetUnitState directly.
    ZRAVResult SetUnitState(ZRAVUnitState target) override
    {
        g_journal.Add("Source");
        return ZRAVUnit::SetUnitState(target);
    }

    // dynamic_pointer_cast returns null when the slot is empty or holds another type, so the tests
    // assert on it before use.
    std::shared_ptr<PipelineSink> Sink() { return std::dynamic_pointer_cast<PipelineSink>(GetChildUnitSlot(0).Get()); }
    std::shared_ptr<ZRAVUnit> Filter() { return GetChildUnitSlot(1).Get(); }
};

// The same shape with the engine's own filters: output pin 0 feeds a delay
// filter, which feeds the sink; a level meter hangs on output pin 1.
class RealFilterSource : public TestSource
{
public:
    RealFilterSource() : TestSource("Source", 4, 2) { wantsRingBuffer = false; }

    // Same order as PipelineSource. The level meter in slot 2 gets no downstream receiver and is
    // fed only through output pin 1.
    ZRAVResult InitSource(ZRAVPinMode) override
    {
        ZRAVResult result = ZRAVSource::InitSource(ZRAVPinMode::Passthrough);
        if (result.Succeeded())
            result = GetChildUnitSlot(0).Create(ZRAVChildUnitSlot::kKindSink, TestSink::kType, GetSharedUnit(), nullptr,
                                                true);
        std::shared_ptr<ZRAVUnit> sink = GetChildUnitSlot(0).Get();
        if (result.Succeeded())
            result = GetChildUnitSlot(1).Create(ZRAVChildUnitSlot::kKindFilter, ZRAVFilterTypeFilterDelay,
                                                GetSharedUnit(), sink->GetInputPin(0), true);
        if (result.Succeeded())
            result = AddOutputPinReceiver(0, GetChildUnitSlot(1).Get()->GetInputPin(0));
        if (result.Succeeded())
            result = GetChildUnitSlot(2).Create(ZRAVChildUnitSlot::kKindFilter, ZRAVFilterTypeAudioLevelmeter,
                                                GetSharedUnit(), nullptr, true);
        if (result.Succeeded())
            result = AddOutputPinReceiver(1, GetChildUnitSlot(2).Get()->GetInputPin(0));
        if (result.Succeeded())
            SetInitialized(true);
        else
            Deinit();
        return result;
    }

    std::shared_ptr<PipelineSink> Sink() { return std::dynamic_pointer_cast<PipelineSink>(GetChildUnitSlot(0).Get()); }
    std::shared_ptr<ZRAVUnit> Delay() { return GetChildUnitSlot(1).Get(); }
    std::shared_ptr<ZRAVUnit> Meter() { return GetChildUnitSlot(2).Get(); }
};

class ZRAVPipelineTest : public ::testing::Test
{
protected:
    // The makers are registered before the source is created so that InitSource's slot Create
    // calls can find them. The journal is emptied of anything left from earlier.
    void SetUp() override
    {
        manager = TestManager();
        ASSERT_TRUE(manager->RegisterSinkMaker(TestSink::kType, [](const ZRAVSinkConfiguration& c)
                                               { return std::make_shared<PipelineSink>(c); }));
        ASSERT_TRUE(manager->RegisterFilterMaker(kPipelineFilterType, [](const ZRAVFilterConfiguration& c)
                                                 { return std::make_shared<PipelineFilter>(c.filterType); }));
        source = std::make_shared<PipelineSource>();
        g_parent = source;
        g_journal.Take();
    }
    // The source is torn down before its makers are unregistered. The manager's unit list is then
    // emptied, because every test counts GetAllUnits from zero.
    void TearDown() override
    {
        source->Deinit();
        manager->UnregisterSinkMaker(TestSink::kType);
        manager->UnregisterFilterMaker(kPipelineFilterType);
        for (const auto& unit : manager->GetAllUnits())
            manager->RemoveUnit(unit);
    }

    ZRAVManager* manager = nullptr;
    std::shared_ptr<PipelineSource> source;
};

TEST_F(ZRAVPipelineTest, MovesThroughItsStatesChildrenFirst)
{
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    ASSERT_TRUE(source->Sink());
    ASSERT_TRUE(source->Filter());
    EXPECT_EQ(source->Sink()->GetOwnerName(), "Source");
    EXPECT_EQ(source->GetChildUnits().size(), 2u);
    // Two units: the sink and the filter. The source itself is not counted.
    EXPECT_EQ(manager->GetAllUnits().size(), 2u);
    // A processor made for the source, uninitialised: it is visited last
    // and refuses, since it is not initialised.
    std::shared_ptr<ZRAVUnit> processor;
    // The last argument, false, leaves the processor uninitialised. That is why it later refuses
    // Running.
    ASSERT_EQ(manager->CreateFilter(ZRAVFilterConfiguration{ZRAVFilterTypeProcessor, false}, processor, source, false),
              ZRAVResult::Ok);
    // Init alone leaves the source and both of its children Paused.
    for (auto unit : {source->Sink()->GetUnitState(), source->Filter()->GetUnitState(), source->GetUnitState()})
        EXPECT_EQ(unit, ZRAVUnitState::Paused);
    g_journal.Take();

    FrameworkLogCapture log;
    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(g_journal.Take(), (std::vector<std::string>{"Source", "Sink@Paused", "Filter@Paused"}));
    EXPECT_EQ(source->GetUnitState(), ZRAVUnitState::Running);
    EXPECT_EQ(source->Sink()->GetUnitState(), ZRAVUnitState::Running);
    EXPECT_EQ(source->Filter()->GetUnitState(), ZRAVUnitState::Running);
    // The processor's refusal is logged once, but the source's own result is still Ok.
    EXPECT_EQ(log.LinesWith({"<Source> Set child unit <ZRAVProcessor> to state <Running> failed."}).size(), 1u);

    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Paused), ZRAVResult::Ok);
    EXPECT_EQ(g_journal.Take(), (std::vector<std::string>{"Source", "Filter@Running", "Sink@Running"}));
    EXPECT_EQ(source->Sink()->GetUnitState(), ZRAVUnitState::Paused);

    // The sink is kept here because Deinit empties the slots and Sink() would return null
    // afterwards.
    std::shared_ptr<ZRAVUnit> sink = source->Sink();
    source->Deinit();
    EXPECT_EQ(source->GetUnitState(), ZRAVUnitState::Uninitialized);
    EXPECT_FALSE(sink->IsInitialized());
    EXPECT_FALSE(processor->IsInitialized());
    EXPECT_TRUE(source->GetChildUnits().empty());
    // The units it owned left the manager's lists.
    EXPECT_TRUE(manager->GetAllUnits().empty());
}

TEST_F(ZRAVPipelineTest, BuffersTravelFromSourceToSink)
{
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    // Three 10 ms buffers stamped 0, 10000 and 20000 µs, sent with no sender.
    for (int64_t stamp : {0, 10000, 20000})
        EXPECT_EQ(source->OnMediaBuffer(nullptr, TestBuffer(stamp)), ZRAVResult::Ok);
    // WaitFor polls up to 5000 times, 2 ms apart, so a delivery made on another thread is still
    // caught.
    ASSERT_TRUE(source->Sink()->received.WaitFor(3));
    const auto seen = source->Sink()->received.Get();
    EXPECT_EQ(seen[2].buffer->GetTimestamp().GetUSeconds(), 20000);
    // Three buffers passed the filter's input pin.
    EXPECT_EQ(source->Filter()->GetInputPin(0)->GetStatistics().frames, 3);
    // The property names the receiver on output pin 0 as "Filter-In 0".
    EXPECT_EQ(source->GetStringProperty(kZRAVKeyPinOutput0ConnectedTo), "Filter-In 0");
}

TEST_F(ZRAVPipelineTest, SurvivesAFailingChildWithOneLogLine)
{
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    // Checked, so that the compiler sees no store through a null pointer
    // (GCC's overflow warning takes that path for a real one).
    const std::shared_ptr<PipelineSink> sink = source->Sink();
    ASSERT_TRUE(sink);
    sink->refuseStates = true;
    FrameworkLogCapture log;
    // The overall result is Ok even though the sink refuses. The source and the filter still reach
    // Paused, and only one "Set child unit" line appears.
    EXPECT_EQ(source->SetUnitState(ZRAVUnitState::Paused), ZRAVResult::Ok);
    EXPECT_EQ(source->GetUnitState(), ZRAVUnitState::Paused);
    EXPECT_EQ(source->Filter()->GetUnitState(), ZRAVUnitState::Paused);
    const auto lines = log.LinesWith({"Set child unit"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<Source> Set child unit <Sink> to state <Paused> failed."), std::string::npos);
}

TEST_F(ZRAVPipelineTest, ReinitOfTheRunningSourceKeepsReceiversAndObserversOnce)
{
    ASSERT_EQ(source->Init(), ZRAVResult::Ok);
    ASSERT_EQ(source->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    auto outside = std::make_shared<TestReceiver>("Outside");
    // A receiver from outside the children, on pin 1, which must survive the re-initialisation.
    ASSERT_EQ(source->AddOutputPinReceiver(1, outside), ZRAVResult::Ok);
    int calls = 0;
    auto observer = std::make_shared<KVObserverDelegate>();
    observer->SetCallback([&calls](void*, const std::string&, ZRAVPropertyKVPair, KVCProperty*) { ++calls; }, nullptr);
    source->AddObserver(KVOItem::FromShared(observer), kZRAVKeySourceMuteAudio);
    std::shared_ptr<ZRAVUnit> oldSink = source->Sink();

    // ReinitAsync returns at once, so the test polls IsReinitPending for up to about 10 s.
    source->ReinitAsync();
    for (int i = 0; i < 5000 && source->IsReinitPending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(source->IsReinitPending());

    EXPECT_EQ(source->GetUnitState(), ZRAVUnitState::Running);
    ASSERT_TRUE(source->Sink());
    // InitSource made a new sink, the old one is deinitialised, and the manager count stays at
    // two, so the old children left the list.
    EXPECT_NE(source->Sink(), oldSink);
    EXPECT_FALSE(oldSink->IsInitialized());
    EXPECT_EQ(source->Sink()->GetUnitState(), ZRAVUnitState::Running);
    EXPECT_EQ(manager->GetAllUnits().size(), 2u);

    const auto pin1 = source->GetOutputPin(1)->GetReceivers();
    ASSERT_EQ(pin1.size(), 1u);
    // The outside receiver is kept, and exactly once.
    EXPECT_EQ(pin1.front().lock(), outside);
    // Pin 0 lost the old filter's entry to expiry and holds the new one.
    int live = 0;
    // Entries are weak, so only those that still lock are counted.
    for (const auto& entry : source->GetOutputPin(0)->GetReceivers())
        live += entry.lock() ? 1 : 0;
    EXPECT_EQ(live, 1);

    KVCProperty* property = source->GetObjectProperties()->Find(kZRAVKeySourceMuteAudio);
    ASSERT_NE(property, nullptr);
    // A count of one shows the re-initialisation did not register the observer again. The single
    // call right after the set shows the notification arrived before SetBoolProperty returned.
    EXPECT_EQ(property->GetObserverCount(), 1u);
    source->SetBoolProperty(kZRAVKeySourceMuteAudio, true);
    EXPECT_EQ(calls, 1);
    // Removed here so no later change reaches a callback that refers to the local calls.
    source->RemoveObserver(KVOItem::FromShared(observer), kZRAVKeySourceMuteAudio);

    // The new chain carries buffers.
    EXPECT_EQ(source->OnMediaBuffer(nullptr, TestBuffer(0)), ZRAVResult::Ok);
    EXPECT_TRUE(source->Sink()->received.WaitFor(1));
    // OnMediaBuffer is expected to feed only the pin 0 chain. The receiver on pin 1 stays at zero.
    EXPECT_EQ(outside->received.Count(), 0u);
}

TEST_F(ZRAVPipelineTest, RunsWithTheEnginesFiltersAndItsProcessorMixes)
{
    auto real = std::make_shared<RealFilterSource>();
    g_parent = real;
    ASSERT_EQ(real->Init(), ZRAVResult::Ok);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZRAVFilterDelay>(real->Delay()));
    ASSERT_TRUE(std::dynamic_pointer_cast<ZRAVAudioLevelmeter>(real->Meter()));
    std::shared_ptr<ZRAVUnit> processor;
    ASSERT_EQ(manager->CreateFilter(ZRAVFilterConfiguration{ZRAVFilterTypeProcessor, false}, processor, real, true),
              ZRAVResult::Ok);
    auto mixer =
        std::dynamic_pointer_cast<ZRAVAudioMixerPCM>(std::static_pointer_cast<ZRAVProcessor>(processor)->GetMixer());
    ASSERT_TRUE(mixer);
    EXPECT_EQ(manager->GetAllUnits().size(), 5u);

    // The 5 ms delay is set before the source starts running.
    real->Delay()->SetIntProperty(kZRAVKeySourceAudioDelayMs, 5);
    ASSERT_EQ(real->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(processor->GetUnitState(), ZRAVUnitState::Running);
    EXPECT_EQ(mixer->GetUnitState(), ZRAVUnitState::Running);

    // Through the delay filter the buffers reach the sink 5 ms later in
    // time stamp; the meter on pin 1 reads the level of what passes. A delay
    // shorter than 40 ms leaves the delay's input queue no room for a
    // waiting buffer, so each one is let through before the next comes.
    size_t sent = 0;
    for (int64_t stamp : {0, 10000, 20000})
    {
        auto buffer = TestBuffer(stamp);
        {
            std::shared_ptr<ZRAVBufferRAM> ram;
            // The lock lives only in this inner scope, so the buffer is unlocked before it is sent
            // on.
            ZRAVBufferLock lock(buffer, ram);
            ASSERT_TRUE(lock.IsLocked());
            float* samples = reinterpret_cast<float*>(ram->GetData());
            for (int64_t i = 0; i < ram->GetDataSize() / 4; ++i)
                samples[i] = i % 2 == 0 ? 0.5f : 0.25f;
        }
        EXPECT_EQ(real->OnMediaBuffer(nullptr, buffer), ZRAVResult::Ok);
        ASSERT_TRUE(real->Sink()->received.WaitFor(++sent));
        // The same buffer goes out on pin 1 for the meter to read.
        ASSERT_EQ(real->SendBufferToOutputPin(1, buffer), ZRAVResult::Ok);
        // The processor's mixer takes audio on slot 0 (a buffer of its own:
        // the delay filter restamps the buffers it passes on).
        EXPECT_EQ(mixer->PushBuffer(0, TestBuffer(stamp)), ZRAVResult::Ok);
    }
    ASSERT_TRUE(real->Sink()->received.WaitFor(3));
    // The third buffer, stamped 20000, arrives restamped 20000 + 5000 = 25000 by the 5 ms delay.
    EXPECT_EQ(real->Sink()->received.Get()[2].buffer->GetTimestamp().GetUSeconds(), 25000);
    EXPECT_NEAR(real->Meter()->GetDoubleProperty("Audio VU Level Channel 1"), -6.02, 0.05);
    EXPECT_NEAR(real->Meter()->GetDoubleProperty("Audio VU Level Channel 2"), -12.04, 0.05);
    std::shared_ptr<ZRAVAudioBuffer> mixed;
    ASSERT_EQ(mixer->PullAudioFrameForDuration(ZRAVTimestamp(-1), &mixed, ZRAVDuration(10000), 0), ZRAVResult::Ok);
    // The mixed frame is expected to carry stamp 0, the stamp of the first buffer pushed on slot
    // 0.
    EXPECT_EQ(mixed->GetTimestamp().GetUSeconds(), 0);

    ASSERT_EQ(real->SetUnitState(ZRAVUnitState::Paused), ZRAVResult::Ok);
    // Pausing the source reaches the mixer as well.
    EXPECT_EQ(mixer->GetUnitState(), ZRAVUnitState::Paused);
    real->Deinit();
    EXPECT_FALSE(processor->IsInitialized());
    EXPECT_FALSE(mixer->IsInitialized());
    // Deinit of the source takes every unit it owned, directly or through the processor, out of
    // the manager's list.
    EXPECT_TRUE(manager->GetAllUnits().empty());
}
} // namespace
