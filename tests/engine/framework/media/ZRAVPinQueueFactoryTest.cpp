/*
 * Checks how the pin queue factory maps a pin mode and pin direction to a queue: no queue, a
 * threaded buffer queue with a given set of option flags, a ring buffer, or a refusal. The
 * table-driven test calls IsModeAllowed, CreateQueue and InitQueue in that order for each case,
 * and deinitialises every queue it created. The second test checks that InitQueue wants a queue of
 * the kind the mode calls for.
 */
#include "ZRAVPinQueueFactory.h"
#include "ZRAVRingBuffer.h"
#include "ZRAVThreadedBufferQueue.h"

#include <gtest/gtest.h>

namespace
{
// Expected outcome of a case. Refused means IsModeAllowed is false and both CreateQueue and
// InitQueue return ErrNotSupported.
enum class Kind
{
    None,
    Threaded,
    Ring,
    Refused
};

struct ModeCase
{
    ZRAVPinMode mode;
    bool outputPin;
    Kind kind;
    // Flags the threaded queue should report, built from the ZRAVThreadedBufferQueue option
    // constants. They are unused for the other kinds.
    int options;
};
} // namespace

TEST(ZRAVPinQueueFactory, ModeChoosesTheQueueAndRefusesThreadedOutputPins)
{
    using Q = ZRAVThreadedBufferQueue;
    // Threaded and ThreadedBlocking are refused only on output pins. Pull and PullBlocking are
    // each listed for one direction only. The last case is a mode value given by a cast rather
    // than by name, and is expected to act like None.
    const ModeCase cases[] = {
        {ZRAVPinMode::None, false, Kind::None, 0},
        {ZRAVPinMode::None, true, Kind::None, 0},
        {ZRAVPinMode::Passthrough, false, Kind::Threaded, Q::kPassthrough},
        {ZRAVPinMode::Passthrough, true, Kind::Threaded, Q::kPassthrough},
        {ZRAVPinMode::Threaded, false, Kind::Threaded, Q::kThreaded},
        {ZRAVPinMode::Threaded, true, Kind::Refused, 0},
        {ZRAVPinMode::ThreadedBlocking, false, Kind::Threaded, Q::kThreaded | Q::kBlocking},
        {ZRAVPinMode::ThreadedBlocking, true, Kind::Refused, 0},
        {ZRAVPinMode::Pull, true, Kind::Threaded, Q::kPull},
        {ZRAVPinMode::PullBlocking, false, Kind::Threaded, Q::kPull | Q::kBlocking},
        {ZRAVPinMode::PullRingBuffer, false, Kind::Ring, 0},
        {ZRAVPinMode::PullRingBuffer, true, Kind::Ring, 0},
        {static_cast<ZRAVPinMode>(9), false, Kind::None, 0},
    };
    for (const auto& c : cases)
    {
        // Label streamed into each expectation, so a failure names the mode and the direction.
        const std::string what = std::string(ZRAVPinMode_GetName(c.mode)) + (c.outputPin ? " output" : " input");
        EXPECT_EQ(ZRAVPinQueueFactory::IsModeAllowed(c.mode, c.outputPin), c.kind != Kind::Refused) << what;
        std::shared_ptr<ZRAVQueueInterface> queue;
        ZRAVResult result = ZRAVPinQueueFactory::CreateQueue(c.mode, c.outputPin, "pin", queue);
        if (c.kind == Kind::Refused)
        {
            EXPECT_EQ(result, ZRAVResult::ErrNotSupported) << what;
            EXPECT_FALSE(queue) << what;
            // InitQueue gets the null queue left by the refused CreateQueue and still reports the
            // refusal, not a null pointer.
            EXPECT_EQ(ZRAVPinQueueFactory::InitQueue(c.mode, c.outputPin, queue, nullptr), ZRAVResult::ErrNotSupported)
                << what;
            continue;
        }
        ASSERT_EQ(result, ZRAVResult::Ok) << what;
        // Mode None succeeds without creating a queue, so InitQueue is not called for it here.
        if (c.kind == Kind::None)
        {
            EXPECT_FALSE(queue) << what;
            continue;
        }
        if (c.kind == Kind::Ring)
        {
            ASSERT_TRUE(std::dynamic_pointer_cast<ZRAVRingBuffer>(queue)) << what;
        }
        else
        {
            auto threaded = std::dynamic_pointer_cast<ZRAVThreadedBufferQueue>(queue);
            ASSERT_TRUE(threaded) << what;
            EXPECT_EQ(threaded->IsPassthrough(), (c.options & Q::kPassthrough) != 0) << what;
            EXPECT_EQ(threaded->IsPull(), (c.options & Q::kPull) != 0) << what;
            EXPECT_EQ(threaded->IsBlocking(), (c.options & Q::kBlocking) != 0) << what;
            // Values every threaded queue has straight from CreateQueue, before InitQueue runs.
            EXPECT_EQ(threaded->GetMaxBuffers(), 120) << what;
            EXPECT_EQ(threaded->GetSize(), 1073741824) << what;
        }
        EXPECT_EQ(ZRAVPinQueueFactory::InitQueue(c.mode, c.outputPin, queue, nullptr), ZRAVResult::Ok) << what;
        if (c.kind == Kind::Threaded)
        {
            // InitQueue is expected to lower the buffer limit from 120 to 30 on threaded queues.
            // The ring buffer's limit is not checked.
            EXPECT_EQ(queue->GetMaxBuffers(), 30) << what;
        }
        queue->Deinit();
    }
}

TEST(ZRAVPinQueueFactory, InitQueueNeedsAQueueOfTheModesKind)
{
    // Mode None accepts a null queue. Pull needs a queue (else ErrNullPointer) of the threaded
    // kind, and a queue of the wrong kind gives ErrInvalidCast for either mode.
    EXPECT_EQ(ZRAVPinQueueFactory::InitQueue(ZRAVPinMode::None, false, nullptr, nullptr), ZRAVResult::Ok);
    EXPECT_EQ(ZRAVPinQueueFactory::InitQueue(ZRAVPinMode::Pull, false, nullptr, nullptr), ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRAVQueueInterface> ring = std::make_shared<ZRAVRingBuffer>("ring");
    EXPECT_EQ(ZRAVPinQueueFactory::InitQueue(ZRAVPinMode::Pull, false, ring, nullptr), ZRAVResult::ErrInvalidCast);
    std::shared_ptr<ZRAVQueueInterface> threaded =
        std::make_shared<ZRAVThreadedBufferQueue>("tbq", ZRAVThreadedBufferQueue::kPull, 120, 0);
    EXPECT_EQ(ZRAVPinQueueFactory::InitQueue(ZRAVPinMode::PullRingBuffer, false, threaded, nullptr),
              ZRAVResult::ErrInvalidCast);
}
