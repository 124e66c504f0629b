/*
 * Tests CZonRingBuffer, a fixed-capacity byte ring with a read position, a write position and a
 * fill level. A table of scenarios drives Write, Read and Skip step by step. After each step it
 * checks the returned count, the overrun flag, the fill level and both positions. Other tests
 * cover byte order across the wrap and the two overflow policies: overwrite, or discard half to
 * keep the newest half. They also cover the warning logged every thirty discard-half overflows,
 * bad arguments, the create/reset/free lifecycle, a producer and a consumer on two threads, and
 * counts near INT_MAX.
 */
#include "CZonRingBuffer.h"

#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace
{
// Bytes counting up from start, so that order and origin can be checked.
std::vector<uint8_t> Bytes(int count, int start = 0)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
    return bytes;
}

enum Op
{
    kWrite,
    kWriteDiscardHalf,
    kRead,
    kSkip
};

// One call and the state expected after it: result is the returned count, and fill, readPosition
// and writePosition are read back from the buffer.
struct Step
{
    Op op;
    int count;
    int result;
    bool overrun;
    int fill;
    int readPosition;
    int writePosition;
};

struct Scenario
{
    const char* name;
    int capacity;
    std::vector<Step> steps;
};
} // namespace

TEST(CZonRingBuffer, Scenarios)
{
    // Three traced examples. In "write wraps", the 20-byte write at position 90 puts 10 bytes at
    // the end and 10 at the start, so the write position ends at 10. In "discard half on overrun",
    // the 10-byte write into a full buffer keeps only the newest 50 bytes: old bytes 60 to 99 plus
    // the 10 new ones, so reading starts at 60. In "more than the capacity", a 150-byte write
    // stores 100 and flags no overrun.
    const Scenario scenarios[] = {
        {"read more than is there", 100, {{kWrite, 30, 30, false, 30, 0, 30}, {kRead, 50, 30, false, 0, 30, 30}}},
        {"write wraps",
         100,
         {{kWrite, 90, 90, false, 90, 0, 90},
          {kRead, 90, 90, false, 0, 90, 90},
          {kWrite, 20, 20, false, 20, 90, 10},
          {kRead, 20, 20, false, 0, 10, 10}}},
        {"write exactly to the end",
         100,
         {{kWrite, 60, 60, false, 60, 0, 60}, {kSkip, 60, 60, false, 0, 60, 60}, {kWrite, 40, 40, false, 40, 60, 0}}},
        {"more than the capacity into an empty buffer", 100, {{kWrite, 150, 100, false, 100, 0, 0}}},
        {"discard half on overrun",
         100,
         {{kWrite, 100, 100, false, 100, 0, 0},
          {kWriteDiscardHalf, 10, 10, true, 50, 60, 10},
          {kRead, 100, 50, false, 0, 10, 10}}},
        {"overwrite resumes at the new data",
         100,
         {{kWrite, 100, 100, false, 100, 0, 0}, {kWrite, 10, 10, true, 100, 0, 10}}},
        // After an overwrite the buffer is full; later writes keep it at the
        // capacity and a read never takes more than one buffer.
        {"overwrite keeps the fill level at the capacity",
         100,
         {{kWrite, 100, 100, false, 100, 0, 0},
          {kWrite, 10, 10, true, 100, 0, 10},
          {kWrite, 10, 10, false, 100, 0, 20},
          {kWrite, 50, 50, false, 100, 0, 70},
          {kRead, 1000, 100, false, 0, 0, 70},
          {kRead, 1000, 0, false, 0, 0, 70}}},
        {"overrun while wrapping",
         100,
         {{kWrite, 80, 80, false, 80, 0, 80}, {kSkip, 50, 50, false, 30, 50, 80}, {kWrite, 80, 80, true, 100, 80, 60}}},
        {"skip more than is there", 100, {{kWrite, 25, 25, false, 25, 0, 25}, {kSkip, 40, 25, false, 0, 25, 25}}},
        {"negative counts do nothing",
         100,
         {{kWrite, -5, 0, false, 0, 0, 0}, {kWrite, 5, 5, false, 5, 0, 5}, {kRead, -5, 0, false, 5, 0, 5}}},
        {"size 0 holds nothing", 0, {{kWrite, 10, 0, false, 0, 0, 0}, {kRead, 10, 0, false, 0, 0, 0}}},
    };
    for (const Scenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        ZonLogCapture log;
        CZonRingBuffer buffer("test");
        ASSERT_TRUE(buffer.Create(scenario.capacity));
        EXPECT_EQ(buffer.GetCapacity(), scenario.capacity);
        // This is the running total of bytes written, so each write continues the counting
        // sequence instead of restarting at 0.
        int written = 0;
        for (size_t i = 0; i < scenario.steps.size(); ++i)
        {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // Without data the flag is left alone.
            bool overrun = scenario.capacity > 0 ? !step.overrun : step.overrun;
            int result = 0;
            if (step.op == kWrite || step.op == kWriteDiscardHalf)
            {
                // At least one byte is generated, so data() has storage to point at even for the
                // negative counts.
                const std::vector<uint8_t> bytes = Bytes(std::max(step.count, 1), written);
                result = buffer.Write(bytes.data(), step.count, &overrun, step.op == kWriteDiscardHalf);
                // Negative counts store nothing, so they do not advance the running total.
                written += std::max(step.count, 0);
                EXPECT_EQ(overrun, step.overrun);
            }
            else
            {
                // A guard after the room the buffer may fill.
                std::vector<uint8_t> out(static_cast<size_t>(scenario.capacity) + 16, 0xEE);
                result = step.op == kSkip ? buffer.Skip(step.count) : buffer.Read(out.data(), step.count);
                // Every byte from the returned count onward must still hold the 0xEE guard; Skip
                // never touches out, so for Skip the whole vector is checked.
                for (size_t k = static_cast<size_t>(std::max(result, 0)); k < out.size(); ++k)
                    ASSERT_EQ(out[k], 0xEE) << "byte " << k << " written beyond the result";
            }
            EXPECT_EQ(result, step.result);
            EXPECT_EQ(buffer.GetFillLevel(), step.fill);
            EXPECT_EQ(buffer.GetReadPosition(), step.readPosition);
            EXPECT_EQ(buffer.GetWritePosition(), step.writePosition);
            EXPECT_LE(buffer.GetFillLevel(), buffer.GetCapacity());
        }
    }
}

TEST(CZonRingBuffer, DataComesOutInOrder)
{
    CZonRingBuffer buffer("order");
    ASSERT_TRUE(buffer.Create(100));
    const std::vector<uint8_t> first = Bytes(90);
    ASSERT_EQ(buffer.Write(first.data(), 90, nullptr, false), 90);
    ASSERT_EQ(buffer.Skip(90), 90);
    // 10 bytes at the end, 10 at the start.
    const std::vector<uint8_t> wrapped = Bytes(20, 100);
    ASSERT_EQ(buffer.Write(wrapped.data(), 20, nullptr, false), 20);
    std::vector<uint8_t> out(20);
    ASSERT_EQ(buffer.Read(out.data(), 20), 20);
    EXPECT_EQ(out, wrapped);

    // Of more than a buffer, the last capacity bytes are kept.
    buffer.Reset();
    const std::vector<uint8_t> big = Bytes(150, 7);
    // Only the last 100 of the 150 bytes are kept: values 57 onward, that is, a start of 7 plus
    // the 50 dropped bytes.
    ASSERT_EQ(buffer.Write(big.data(), 150, nullptr, false), 100);
    out.assign(100, 0);
    ASSERT_EQ(buffer.Read(out.data(), 100), 100);
    EXPECT_EQ(out, std::vector<uint8_t>(big.begin() + 50, big.end()));

    // Discard half keeps the newest half buffer.
    buffer.Reset();
    const std::vector<uint8_t> full = Bytes(100);
    const std::vector<uint8_t> more = Bytes(10, 100);
    ASSERT_EQ(buffer.Write(full.data(), 100, nullptr, false), 100);
    ASSERT_EQ(buffer.Write(more.data(), 10, nullptr, true), 10);
    out.assign(50, 0);
    // Asking for 100 bytes returns only the 50 that remain.
    ASSERT_EQ(buffer.Read(out.data(), 100), 50);
    std::vector<uint8_t> newest(full.begin() + 60, full.end());
    newest.insert(newest.end(), more.begin(), more.end());
    EXPECT_EQ(out, newest);
}

TEST(CZonRingBuffer, OverflowWarningEveryThirtyOverflows)
{
    ZonLogCapture log;
    CZonRingBuffer buffer("audio");
    ASSERT_TRUE(buffer.Create(100));
    // Create is traced on entry and exit.
    const std::vector<std::string> trace = log.Texts();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find("CZonRingBuffer::Create"), std::string::npos);
    EXPECT_NE(trace[1].find("msec)"), std::string::npos);
    log.Clear();
    const std::vector<uint8_t> bytes = Bytes(100);
    // Each call starts from Reset and a full buffer, so each call produces exactly one
    // discard-half overflow; the overflow count itself survives Reset.
    auto overflowOnce = [&]
    {
        buffer.Reset();
        buffer.Write(bytes.data(), 100, nullptr, true);
        bool overrun = false;
        buffer.Write(bytes.data(), 10, &overrun, true);
        return overrun;
    };
    ASSERT_TRUE(overflowOnce());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Only().find("<audio> WARNING: Discarded half buffer on overflow <LOGCOUNT: 1>"), std::string::npos);
    log.Clear();
    // Overflows 2 through 30 log nothing; the next warning comes at 31, thirty overflows after the
    // first.
    for (int i = 2; i <= 30; ++i)
        ASSERT_TRUE(overflowOnce());
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_TRUE(overflowOnce());
    EXPECT_NE(log.Only().find("<LOGCOUNT: 31>"), std::string::npos);
    EXPECT_EQ(buffer.GetOverflowCount(), 31);

    // The overwrite policy does not count.
    log.Clear();
    buffer.Reset();
    buffer.Write(bytes.data(), 100, nullptr, false);
    bool overrun = false;
    buffer.Write(bytes.data(), 10, &overrun, false);
    EXPECT_TRUE(overrun);
    EXPECT_EQ(buffer.GetOverflowCount(), 31);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(CZonRingBuffer, LifecycleAndBadArguments)
{
    // A null name reads back as an empty string, and a buffer that was never created stores
    // nothing.
    CZonRingBuffer unnamed(nullptr);
    EXPECT_EQ(unnamed.GetName(), "");
    uint8_t byte = 1;
    // Without data nothing is stored or read, and the flag is left alone.
    bool overrun = true;
    EXPECT_EQ(unnamed.Write(&byte, 1, &overrun, false), 0);
    EXPECT_TRUE(overrun);
    EXPECT_EQ(unnamed.Read(&byte, 1), 0);

    CZonRingBuffer buffer("life");
    // A negative capacity fails and leaves the capacity at 0.
    EXPECT_FALSE(buffer.Create(-1));
    EXPECT_EQ(buffer.GetCapacity(), 0);
    ASSERT_TRUE(buffer.Create(8));
    // A null source stores nothing and a null destination takes nothing, so the one byte written
    // in between stays in the buffer.
    EXPECT_EQ(buffer.Write(nullptr, 4, nullptr, false), 0);
    EXPECT_EQ(buffer.Write(&byte, 1, nullptr, false), 1);
    EXPECT_EQ(buffer.Read(nullptr, 1), 0);
    EXPECT_EQ(buffer.GetFillLevel(), 1);

    // Create again replaces the data; Reset zeroes it.
    ASSERT_TRUE(buffer.Create(4));
    EXPECT_EQ(buffer.GetCapacity(), 4);
    EXPECT_EQ(buffer.GetFillLevel(), 0);
    const uint8_t four[4] = {1, 2, 3, 4};
    buffer.Write(four, 3, nullptr, false);
    buffer.Reset();
    EXPECT_EQ(buffer.GetFillLevel(), 0);
    EXPECT_EQ(buffer.Write(four, 1, nullptr, false), 1);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(buffer.Read(out, 4), 1);
    EXPECT_EQ(out[0], 1);

    buffer.Free();
    EXPECT_EQ(buffer.GetCapacity(), 0);
    // After Free the capacity is 0, and writes store nothing.
    EXPECT_EQ(buffer.Write(four, 4, nullptr, false), 0);
}

TEST(CZonRingBuffer, ProducerAndConsumerOnTwoThreads)
{
    CZonRingBuffer buffer("threads");
    ASSERT_TRUE(buffer.Create(64));
    constexpr int kTotal = 20000;
    // The producer writes at most 7 bytes at a time and never more than the room it sees, so every
    // write must store the full count without overrun.
    std::thread producer(
        [&]
        {
            int next = 0;
            while (next < kTotal)
            {
                // Only the consumer frees room, so room seen here stays.
                const int room = 64 - buffer.GetFillLevel();
                const int count = std::min({room, 7, kTotal - next});
                if (count <= 0)
                {
                    std::this_thread::yield();
                    continue;
                }
                const std::vector<uint8_t> bytes = Bytes(count, next);
                bool overrun = true;
                ASSERT_EQ(buffer.Write(bytes.data(), count, &overrun, false), count);
                ASSERT_FALSE(overrun);
                next += count;
            }
        });
    int received = 0;
    // Order is tracked in a flag and checked after join, so the consumer keeps draining until
    // every byte has arrived; comparisons use the running total modulo 256, matching Bytes.
    bool inOrder = true;
    while (received < kTotal)
    {
        uint8_t out[16];
        const int count = buffer.Read(out, 16);
        for (int i = 0; i < count; ++i)
            inOrder = inOrder && out[i] == static_cast<uint8_t>(received + i);
        received += count;
        if (count == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    // After the join and a full drain, nothing may be left in the buffer.
    EXPECT_EQ(buffer.GetFillLevel(), 0);
}

TEST(CZonRingBuffer, CountsNearTheIntegerLimitStoreOnlyTheLastBuffer)
{
    // Positions plus counts used to overflow 32 bits: the write took the
    // straight-copy branch and copied about 2 GiB into 100 bytes. The source
    // is a mapping of untouched zero pages with a pattern at its end.
    const int32_t count = INT_MAX - 5;
    const size_t length = static_cast<size_t>(count);
    // MAP_NORESERVE lets a mapping of nearly 2 GiB be made without reserving that much memory;
    // only the pages the memcpy below touches need real storage.
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    uint8_t* source = static_cast<uint8_t*>(mapping);
    const std::vector<uint8_t> tail = Bytes(100, 7);
    std::memcpy(source + length - tail.size(), tail.data(), tail.size());

    for (const bool discardHalf : {false, true})
    {
        SCOPED_TRACE(discardHalf);
        ZonLogCapture log;
        CZonRingBuffer buffer("huge");
        ASSERT_TRUE(buffer.Create(100));
        // Writing and then skipping 10 bytes moves both positions to 10, so position plus count is
        // 10 + (INT_MAX - 5), which exceeds INT_MAX by 5.
        ASSERT_EQ(buffer.Write(source, 10, nullptr, false), 10);
        ASSERT_EQ(buffer.Skip(10), 10);
        bool overrun = true;
        // Under either policy only the last 100 source bytes are stored, and, as with the 150-byte
        // write into an empty buffer, no overrun is flagged.
        EXPECT_EQ(buffer.Write(source, count, &overrun, discardHalf), 100);
        EXPECT_FALSE(overrun);
        EXPECT_EQ(buffer.GetFillLevel(), 100);
        EXPECT_EQ(buffer.GetWritePosition(), 10);
        EXPECT_EQ(buffer.GetReadPosition(), 10);
        std::vector<uint8_t> out(100);
        // A request of INT_MAX is capped by the fill level, so exactly the 100 stored bytes come
        // back.
        EXPECT_EQ(buffer.Read(out.data(), INT_MAX), 100);
        EXPECT_EQ(out, tail);
    }
    munmap(mapping, length);
}
