// Units: states, pins, child state propagation, ownership, buffer entry
// and exit, re-initialisation.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "KVObserverDelegate.h"
#include "ZRAVConstants.h"
#include "ZRAVUnitInputPin.h"
#include "ZRAVUnitOutputPin.h"
#include "ZRAVUnitState.h"
#include "support/FrameworkLogCapture.h"
#include "support/TestObjects.h"
#include "support/TestUnits.h"

namespace
{
TEST(ZRAVUnitStateTest, NamesOfStates)
{
    EXPECT_STREQ(GetUnitStateName(ZRAVUnitState::Uninitialized), "Uninitialized");
    EXPECT_STREQ(GetUnitStateName(ZRAVUnitState::Paused), "Paused");
    EXPECT_STREQ(GetUnitStateName(ZRAVUnitState::Running), "Running");
    EXPECT_STREQ(GetUnitStateName(static_cast<ZRAVUnitState>(3)), "???");
    EXPECT_STREQ(GetUnitStateName(static_cast<ZRAVUnitState>(-1)), "???");
}

// The base Init builds pins from the constructor's counts (2 in, 1 out): threaded input pins and
// passthrough output pins, named after the unit. It leaves the state Uninitialized, while
// TestUnit's Init ends Paused. Before Init and after Deinit every index answers an empty pointer.
TEST(ZRAVUnitTest, BaseInitCreatesNamedPinsAndLeavesTheUnitUninitialized)
{
    auto unit = std::make_shared<ZRAVUnit>("Mixer", nullptr, 2, 1);
    EXPECT_FALSE(unit->GetInputPin(0));
    EXPECT_FALSE(unit->GetOutputPin(0));

    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    EXPECT_EQ(unit->GetUnitState(), ZRAVUnitState::Uninitialized);
    ASSERT_TRUE(unit->GetInputPin(0));
    ASSERT_TRUE(unit->GetInputPin(1));
    ASSERT_TRUE(unit->GetOutputPin(0));
    EXPECT_FALSE(unit->GetInputPin(2));
    // A negative index answers empty just like one past the last pin.
    EXPECT_FALSE(unit->GetInputPin(-1));
    EXPECT_FALSE(unit->GetOutputPin(1));
    EXPECT_EQ(unit->GetInputPin(0)->GetPinMode(), ZRAVPinMode::Threaded);
    EXPECT_EQ(unit->GetInputPin(1)->GetPinMode(), ZRAVPinMode::Threaded);
    EXPECT_EQ(unit->GetOutputPin(0)->GetPinMode(), ZRAVPinMode::Passthrough);
    EXPECT_EQ(unit->GetInputPin(1)->GetFriendlyName(), "Mixer-In 1");
    EXPECT_EQ(unit->GetOutputPin(0)->GetFriendlyName(), "Mixer-Out 0");
    unit->Deinit();
    EXPECT_FALSE(unit->GetInputPin(0));
}

TEST(ZRAVUnitTest, StateChangesAndTheirRefusals)
{
    auto unit = std::make_shared<TestUnit>("Unit", 0, 0);
    // Before Init, state changes and both buffer paths answer ErrNotInitialized even with a null
    // buffer, so the initialisation check comes before any argument check.
    EXPECT_EQ(unit->SetUnitState(ZRAVUnitState::Running), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(unit->PushBuffer(0, nullptr), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(unit->SendBufferToOutputPin(0, nullptr), ZRAVResult::ErrNotInitialized);
    EXPECT_FALSE(unit->IsInitialized());

    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    EXPECT_EQ(unit->GetUnitState(), ZRAVUnitState::Paused);
    EXPECT_TRUE(unit->GetPauseState());
    // Requesting the current state again is not an error. It answers OkNoDataChanged and changes
    // nothing.
    EXPECT_EQ(unit->SetUnitState(ZRAVUnitState::Paused), ZRAVResult::OkNoDataChanged);
    EXPECT_EQ(unit->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(unit->SetUnitState(ZRAVUnitState::Running), ZRAVResult::OkNoDataChanged);
    // Uninitialized is reached through Deinit only.
    EXPECT_EQ(unit->SetUnitState(ZRAVUnitState::Uninitialized), ZRAVResult::ErrInvalidParameter);
    // A value that names no state is refused like Uninitialized and leaves the state Running.
    EXPECT_EQ(unit->SetUnitState(static_cast<ZRAVUnitState>(7)), ZRAVResult::ErrInvalidParameter);
    EXPECT_EQ(unit->GetUnitState(), ZRAVUnitState::Running);
    unit->Deinit();
    EXPECT_EQ(unit->GetUnitState(), ZRAVUnitState::Uninitialized);
}

// Starting visits the children by kind: sources in the order they were added, then sinks, then
// other filters, then processors. Pausing visits the same list backwards. A child that is none of
// these kinds, like the plain unit, is never visited and keeps its own state.
TEST(ZRAVUnitTest, ChildrenAreVisitedByKindAndInReverseWhenPausing)
{
    Journal journal;
    auto parent = std::make_shared<TestUnit>("Parent", 0, 0);
    ASSERT_EQ(parent->Init(), ZRAVResult::Ok);
    // Added in an order unlike the visiting order; a plain unit is no kind
    // that is visited.
    auto processor = std::make_shared<TestFilter>("Processor", ZRAVFilterTypeProcessor, &journal);
    auto filter = std::make_shared<TestFilter>("Filter", 42, &journal);
    ZRAVSinkConfiguration sinkConfiguration;
    auto sink = std::make_shared<TestSink>(sinkConfiguration, "Sink", 1, &journal);
    auto source = std::make_shared<TestSource>("Source", 5, 1, &journal);
    auto source2 = std::make_shared<TestSource>("Source2", 5, 1, &journal);
    auto plain = std::make_shared<TestUnit>("Plain", 0, 0, &journal);
    for (std::shared_ptr<ZRAVUnit> child :
         std::vector<std::shared_ptr<ZRAVUnit>>{processor, filter, sink, source, plain, source2})
    {
        // Each child is initialised, which leaves it Paused, before it is attached. AddChildUnit
        // sets no owner here.
        ASSERT_TRUE(child->Init().Succeeded());
        parent->AddChildUnit(child);
    }

    ASSERT_EQ(parent->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    // Each visited child writes its name to the journal. Take empties the journal, so each check
    // sees only the visits since the last one.
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"Source", "Source2", "Sink", "Filter", "Processor"}));
    for (const auto& child :
         {std::shared_ptr<ZRAVUnit>(processor), std::shared_ptr<ZRAVUnit>(sink), std::shared_ptr<ZRAVUnit>(source)})
        EXPECT_EQ(child->GetUnitState(), ZRAVUnitState::Running);
    EXPECT_EQ(plain->GetUnitState(), ZRAVUnitState::Paused);

    // Already running: the children are not visited.
    EXPECT_EQ(parent->SetUnitState(ZRAVUnitState::Running), ZRAVResult::OkNoDataChanged);
    EXPECT_TRUE(journal.Take().empty());

    // The pause command property pauses the unit and its children.
    parent->SetBoolProperty(kZRAVKeyUnitPauseState, true);
    EXPECT_TRUE(parent->GetBoolProperty(kZRAVKeyUnitPauseState));
    // The pause runs in exact reverse of the start order: processors first, sources last.
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"Processor", "Filter", "Sink", "Source2", "Source"}));
    EXPECT_EQ(source->GetUnitState(), ZRAVUnitState::Paused);
    parent->Deinit();
}

// A child that refuses its state does not stop the parent. SetUnitState still answers Ok and the
// parent ends Running. Exactly one log line names the parent, the child and the target state.
TEST(ZRAVUnitTest, AFailingChildIsLoggedOnceAndTheParentStillChangesState)
{
    FrameworkLogCapture log;
    auto parent = std::make_shared<TestUnit>("Parent", 0, 0);
    ASSERT_EQ(parent->Init(), ZRAVResult::Ok);
    auto good = std::make_shared<TestUnit>("Good", 0, 0);
    ZRAVSinkConfiguration configuration;
    auto bad = std::make_shared<TestSink>(configuration, "BadSink");
    ASSERT_EQ(good->Init(), ZRAVResult::Ok);
    ASSERT_EQ(bad->Init(), ZRAVResult::Ok);
    bad->refuseStates = true;
    bad->SetOwner(parent);
    parent->AddChildUnit(bad);
    parent->AddChildUnit(good);

    // Drops the lines logged by the Inits, so the count covers only the state change.
    log.Clear();
    EXPECT_EQ(parent->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(parent->GetUnitState(), ZRAVUnitState::Running);
    const auto lines = log.LinesWith({"Set child unit"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<Parent> Set child unit <BadSink> to state <Running> failed."), std::string::npos);
    parent->Deinit();
}

TEST(ZRAVUnitTest, BufferEntryAndExitCheckPinNumbers)
{
    auto unit = std::make_shared<TestUnit>("Unit", 2, 1);
    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    auto buffer = TestBuffer(0);
    ASSERT_TRUE(buffer);
    // Out-of-range pin numbers, above or negative, answer ErrNullPointer on every pin entry point,
    // the same result as a missing pin.
    EXPECT_EQ(unit->PushBuffer(5, buffer), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(unit->PushBuffer(-1, buffer), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(unit->SendBufferToOutputPin(1, buffer), ZRAVResult::ErrNullPointer);
    auto receiver = std::make_shared<TestReceiver>("Receiver");
    EXPECT_EQ(unit->AddOutputPinReceiver(3, receiver), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(unit->RemoveOutputPinReceiver(3, receiver), ZRAVResult::ErrNullPointer);

    // Threaded input pin: the unit sees the buffer on the queue's worker.
    EXPECT_EQ(unit->PushBuffer(1, buffer), ZRAVResult::Ok);
    // PushBuffer returns before the worker delivers, so the test must wait for the entry instead
    // of reading it at once.
    ASSERT_TRUE(unit->received.WaitFor(1));
    const auto seen = unit->received.Get();
    EXPECT_EQ(seen[0].pinNumber, 1);
    EXPECT_EQ(seen[0].buffer, buffer);
    // The differing thread id shows the unit processed the buffer off the pusher's thread.
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());

    // Passthrough output pin: the receiver has it before the send returns.
    ASSERT_EQ(unit->AddOutputPinReceiver(0, receiver), ZRAVResult::Ok);
    EXPECT_EQ(unit->SendBufferToOutputPin(0, buffer), ZRAVResult::Ok);
    // Checked without waiting: a passthrough pin delivers synchronously inside
    // SendBufferToOutputPin.
    EXPECT_EQ(receiver->received.Count(), 1u);
    EXPECT_EQ(receiver->lastSender.lock(), unit);
    EXPECT_EQ(unit->RemoveOutputPinReceiver(0, receiver), ZRAVResult::Ok);
    // With the receiver removed, sending still answers Ok and the count stays at 1.
    EXPECT_EQ(unit->SendBufferToOutputPin(0, buffer), ZRAVResult::Ok);
    EXPECT_EQ(receiver->received.Count(), 1u);
    unit->Deinit();
}

// InitPins and SetInitialized are called directly instead of Init, to get a passthrough input pin.
// The base ProcessInputBuffer's ErrNotImplemented then comes straight back from the
// single-argument PushBuffer.
TEST(ZRAVUnitTest, ProcessInputBufferOfTheBaseIsNotImplemented)
{
    auto unit = std::make_shared<ZRAVUnit>("Base", nullptr, 1, 0);
    ASSERT_EQ(unit->InitPins(ZRAVPinMode::Passthrough, ZRAVPinMode::None), ZRAVResult::Ok);
    unit->SetInitialized(true);
    // A passthrough input pin hands the unit's answer back to the pusher.
    EXPECT_EQ(unit->PushBuffer(TestBuffer(0)), ZRAVResult::ErrNotImplemented);
    EXPECT_EQ(unit->ProcessInputBuffer(nullptr, 0, TestBuffer(0)), ZRAVResult::ErrNotImplemented);
    unit->Deinit();
}

// Each per-pin property answers a placeholder when there is nothing to report. It answers "(no
// pin)" for an index the unit lacks, "(no receiver)" for an output pin without a live receiver,
// and -1.0 fps for a missing pin or before any buffer arrived.
TEST(ZRAVUnitTest, ReadOnlyPinProperties)
{
    auto none = std::make_shared<TestUnit>("NoPins", 0, 0);
    ASSERT_EQ(none->Init(), ZRAVResult::Ok);
    EXPECT_EQ(none->GetStringProperty(kZRAVKeyPinOutput0ConnectedTo), "(no pin)");
    EXPECT_EQ(none->GetDoubleProperty(kZRAVKeyPinInput0FramerateFps), -1.0);

    auto unit = std::make_shared<TestUnit>("Unit", 1, 2);
    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyPinOutput0ConnectedTo), "(no receiver)");
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyPinOutput2ConnectedTo), "(no pin)");
    auto receiver = std::make_shared<TestReceiver>("Speaker");
    ASSERT_EQ(unit->AddOutputPinReceiver(1, receiver), ZRAVResult::Ok);
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyPinOutput1ConnectedTo), "Speaker");
    // The pin holds its receiver weakly. Releasing the test's only reference makes it report "(no
    // receiver)" again without RemoveOutputPinReceiver.
    receiver.reset();
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyPinOutput1ConnectedTo), "(no receiver)");

    // The queues of this engine report no frame rate: 0 once a buffer came.
    EXPECT_EQ(unit->GetDoubleProperty(kZRAVKeyPinInput0FramerateFps), -1.0);
    ASSERT_EQ(unit->PushBuffer(0, TestBuffer(0)), ZRAVResult::Ok);
    EXPECT_EQ(unit->GetDoubleProperty(kZRAVKeyPinInput0FramerateFps), 0.0);
    unit->Deinit();
    none->Deinit();
}

// Each flag change logs one line naming the unit. The property path and SetPreserveBuffer both
// log.
TEST(ZRAVUnitTest, VerboseAndPreserveFlagsAreStoredAndLogged)
{
    FrameworkLogCapture log;
    auto unit = std::make_shared<TestUnit>("Flags", 1, 1);
    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    unit->SetBoolProperty(kZRAVKeyUnitVerboseLogging, true);
    unit->SetBoolProperty(kZRAVKeyUnitPreserveBuffer, true);
    EXPECT_TRUE(unit->GetBoolProperty(kZRAVKeyUnitVerboseLogging));
    EXPECT_TRUE(unit->GetBoolProperty(kZRAVKeyUnitPreserveBuffer));
    EXPECT_EQ(log.LinesWith({"Enabled verbose logging for Flags"}).size(), 1u);
    EXPECT_EQ(log.LinesWith({"Enabled preserve buffer for Flags"}).size(), 1u);
    unit->SetPreserveBuffer(false);
    EXPECT_EQ(log.LinesWith({"Disabled preserve buffer for Flags"}).size(), 1u);
    unit->Deinit();
}

// IsOwner compares only the direct owner, while IsOwnedBy walks the whole chain upward. IsOwnerOf
// is the direct link seen from the owner.
TEST(ZRAVUnitTest, OwnershipChain)
{
    auto top = std::make_shared<TestUnit>("Top", 0, 0);
    auto middle = std::make_shared<TestUnit>("Middle", 0, 0);
    auto bottom = std::make_shared<TestUnit>("Bottom", 0, 0);
    auto stranger = std::make_shared<Widget>("Stranger");
    EXPECT_EQ(bottom->GetOwnerName(), "(not owned)");
    EXPECT_EQ(bottom->GetOwnerObjectID(), "");
    EXPECT_FALSE(bottom->HasOwner());

    middle->SetOwner(top);
    bottom->SetOwner(middle);
    EXPECT_EQ(bottom->GetOwnerName(), "Middle");
    EXPECT_EQ(bottom->GetOwnerObjectID(), middle->GetObjectID());
    EXPECT_TRUE(bottom->IsOwner(middle));
    EXPECT_FALSE(bottom->IsOwner(top));
    EXPECT_TRUE(bottom->IsOwnedBy(top));
    EXPECT_TRUE(bottom->IsOwnedByObjectID(middle->GetObjectID()));
    EXPECT_FALSE(bottom->IsOwnedBy(stranger));
    EXPECT_TRUE(middle->IsOwnerOf(*bottom));
    EXPECT_FALSE(top->IsOwnerOf(*bottom));

    // An owner that is no unit ends the chain.
    top->SetOwner(stranger);
    EXPECT_TRUE(bottom->IsOwnedBy(stranger));
    // Owners are held weakly: once middle is gone, bottom has no owner and the rest of the chain
    // is unreachable from it.
    middle.reset();
    EXPECT_FALSE(bottom->HasOwner());
    EXPECT_EQ(bottom->GetOwnerName(), "(not owned)");
    EXPECT_FALSE(bottom->IsOwnedBy(top));
}

// AddChildUnit keeps duplicates, and one RemoveChildUnit removes every matching entry.
TEST(ZRAVUnitTest, ChildListAddsAndRemovesEveryEntry)
{
    auto parent = std::make_shared<TestUnit>("Parent", 0, 0);
    auto child = std::make_shared<TestUnit>("Child", 0, 0);
    parent->AddChildUnit(child);
    parent->AddChildUnit(child);
    EXPECT_EQ(parent->GetChildUnits().size(), 2u);
    parent->RemoveChildUnit(child);
    EXPECT_TRUE(parent->GetChildUnits().empty());
}

TEST(ZRAVUnitTest, DeinitRemovesOwnedChildrenFromTheManagerAndDeinitialisesAll)
{
    ZRAVManager* manager = TestManager();
    auto parent = std::make_shared<TestUnit>("Parent", 0, 0);
    ASSERT_EQ(parent->Init(), ZRAVResult::Ok);
    auto owned = std::make_shared<TestFilter>("Owned", 42);
    auto foreign = std::make_shared<TestFilter>("Foreign", 42);
    ASSERT_EQ(owned->Init(), ZRAVResult::Ok);
    ASSERT_EQ(foreign->Init(), ZRAVResult::Ok);
    owned->SetOwner(parent);
    parent->AddChildUnit(owned);
    parent->AddChildUnit(foreign);
    manager->AddFilterUnit(owned);
    manager->AddFilterUnit(foreign);

    // Deinit deinitialises every child and empties the list, but removes from the manager only the
    // child it owns. The foreign child stays registered, and the last line removes it so the
    // shared manager is left as it was.
    parent->Deinit();
    EXPECT_TRUE(parent->GetChildUnits().empty());
    EXPECT_FALSE(owned->IsInitialized());
    EXPECT_FALSE(foreign->IsInitialized());
    EXPECT_FALSE(manager->FindUnitByObjectID(owned->GetObjectID()));
    EXPECT_TRUE(manager->FindUnitByObjectID(foreign->GetObjectID()));
    EXPECT_EQ(manager->RemoveUnit(foreign), ZRAVResult::Ok);
}

TEST(ZRAVUnitTest, UnitNotHeldBySharedPointerCannotCreatePins)
{
    ZRAVUnit unit("Stack", nullptr, 1, 1);
    // A unit on the stack fails InitPins with ErrNullPointer and gets no pins; a unit held by
    // shared_ptr succeeds in the other tests.
    EXPECT_EQ(unit.InitPins(ZRAVPinMode::Passthrough, ZRAVPinMode::Passthrough), ZRAVResult::ErrNullPointer);
    EXPECT_FALSE(unit.GetInputPin(0));
}

// Counts notifications of one key of the unit table.
struct PauseObserver
{
    PauseObserver()
    {
        // Counts every notification regardless of key or value.
        delegate->SetCallback([this](void*, const std::string&, ZRAVPropertyKVPair, KVCProperty*) { ++calls; },
                              nullptr);
    }
    // Shared so the unit can hold it through KVOItem::FromWeak. It must outlive its registration.
    std::shared_ptr<KVObserverDelegate> delegate = std::make_shared<KVObserverDelegate>();
    std::atomic<int> calls{0};
};

// Reinit of a running unit runs Init a second time and builds new pins. It moves both receivers to
// the new output pin in their order and returns to Running. The observer stays registered exactly
// once, so one property change gives one notification.
TEST(ZRAVUnitTest, ReinitOfARunningUnitKeepsReceiversAndObserversOnce)
{
    auto unit = std::make_shared<TestUnit>("Reinit", 1, 1);
    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    ASSERT_EQ(unit->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    auto first = std::make_shared<TestReceiver>("First");
    auto second = std::make_shared<TestReceiver>("Second");
    ASSERT_EQ(unit->AddOutputPinReceiver(0, first), ZRAVResult::Ok);
    ASSERT_EQ(unit->AddOutputPinReceiver(0, second), ZRAVResult::Ok);
    PauseObserver observer;
    unit->AddObserver(KVOItem::FromWeak(observer.delegate), kZRAVKeyUnitVerboseLogging);
    std::shared_ptr<ZRAVUnitOutputPin> oldPin = unit->GetOutputPin(0);

    EXPECT_EQ(unit->Reinit(), ZRAVResult::Ok);
    EXPECT_EQ(unit->GetUnitState(), ZRAVUnitState::Running);
    EXPECT_EQ(unit->initCalls.load(), 2);
    std::shared_ptr<ZRAVUnitOutputPin> newPin = unit->GetOutputPin(0);
    ASSERT_TRUE(newPin);
    EXPECT_NE(newPin, oldPin);
    const auto receivers = newPin->GetReceivers();
    ASSERT_EQ(receivers.size(), 2u);
    EXPECT_EQ(receivers.front().lock(), first);
    EXPECT_EQ(receivers.back().lock(), second);

    KVCProperty* property = unit->GetObjectProperties()->Find(kZRAVKeyUnitVerboseLogging);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetObserverCount(), 1u);
    unit->SetBoolProperty(kZRAVKeyUnitVerboseLogging, true);
    EXPECT_EQ(observer.calls.load(), 1);

    unit->RemoveObserver(KVOItem::FromWeak(observer.delegate), kZRAVKeyUnitVerboseLogging);
    unit->Deinit();
}

// When Init fails inside Reinit, the failure is returned and the unit does not fall back to its
// old state. It stays Uninitialized without pins.
TEST(ZRAVUnitTest, ReinitWhenInitFailsReturnsTheFailureAndStaysUninitialized)
{
    auto unit = std::make_shared<TestUnit>("Failing", 0, 1);
    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    ASSERT_EQ(unit->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    unit->failInit = true;
    EXPECT_TRUE(unit->Reinit().Failed());
    EXPECT_EQ(unit->GetUnitState(), ZRAVUnitState::Uninitialized);
    EXPECT_FALSE(unit->GetOutputPin(0));
}

// A unit whose Init takes a while and checks that no other Init or Deinit
// of the same unit overlaps it.
class SlowUnit : public TestUnit
{
public:
    SlowUnit() : TestUnit("Slow", 1, 1) {}
    ZRAVResult Init() override
    {
        // exchange sets busy and returns the old value in one step, so two overlapping Inits
        // cannot both see false.
        if (busy.exchange(true))
            overlapped = true;
        // The sleep keeps Init busy for 20 ms, so an overlapping call is likely to be caught.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ZRAVResult result = TestUnit::Init();
        busy = false;
        return result;
    }
    void Deinit() override
    {
        // Deinit only reads the flag. A Deinit during another Init counts as overlap.
        if (busy.load())
            overlapped = true;
        TestUnit::Deinit();
    }
    std::atomic<bool> busy{false};
    std::atomic<bool> overlapped{false};
};

TEST(ZRAVUnitTest, AsyncReinitsOfOneUnitRunOneAfterTheOther)
{
    FrameworkLogCapture log;
    auto unit = std::make_shared<SlowUnit>();
    ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
    ASSERT_EQ(unit->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    auto receiver = std::make_shared<TestReceiver>("Receiver");
    ASSERT_EQ(unit->AddOutputPinReceiver(0, receiver), ZRAVResult::Ok);

    // Four async reinits are queued back to back. The loop below waits up to 5000 × 2 ms for all
    // of them.
    for (int i = 0; i < 4; ++i)
        unit->ReinitAsync();
    for (int i = 0; i < 5000 && unit->IsReinitPending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(unit->IsReinitPending());

    EXPECT_FALSE(unit->overlapped.load());
    // One Init from the test plus one per reinit gives 5, with no overlap seen. The receiver
    // survives every rebuild exactly once.
    EXPECT_EQ(unit->initCalls.load(), 5);
    EXPECT_EQ(unit->GetUnitState(), ZRAVUnitState::Running);
    ASSERT_TRUE(unit->GetOutputPin(0));
    EXPECT_EQ(unit->GetOutputPin(0)->GetReceivers().size(), 1u);
    EXPECT_EQ(log.LinesWith({"#### ReinitAsync() 0"}).size(), 4u);
    unit->Deinit();
}

// A pending async reinit holds its own shared reference. Dropping the last outside pointer leaves
// the unit alive until the reinit is done, and only then does the weak pointer expire.
TEST(ZRAVUnitTest, AsyncReinitKeepsTheUnitAliveUntilItIsDone)
{
    std::weak_ptr<ZRAVUnit> watched;
    {
        auto unit = std::make_shared<SlowUnit>();
        ASSERT_EQ(unit->Init(), ZRAVResult::Ok);
        watched = unit;
        unit->ReinitAsync();
    }
    // The thread holds the unit; once it is done, nothing does.
    for (int i = 0; i < 5000 && !watched.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(watched.expired());
}
} // namespace
