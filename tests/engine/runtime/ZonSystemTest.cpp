/*
 * Checks small runtime helpers one at a time: the prime lookup, pulling a type name out of a
 * decorated or template text, whether an address lies on the calling thread's stack, sleeping, and
 * the current thread id. The tests share no state beyond the file-static int used as an address
 * that is not on any stack.
 */
#include "ZonSystem.h"
#include "ZonTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

// Each n maps to the smallest list entry not below it. Negatives and zero give the first entry,
// 53, and anything above the largest entry, 100663319, is capped there, as the last two cases
// show.
TEST(ZonHash, NextPrimeIsTheFirstListEntryNotBelowN)
{
    const struct
    {
        int n;
        int expected;
    } cases[] = {
        {-5, 53},
        {0, 53},
        {53, 53},
        {54, 97},
        {389, 389},
        {390, 769},
        {12582917, 12582917},
        {12582918, 50331653},
        {100663319, 100663319},
        {100663320, 100663319},
        {200000000, 100663319},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZonHash_NextPrime(c.n), c.expected) << c.n;
}

TEST(ZonType, ExtractTypeName)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Holder<class Foo>", "Foo"},
        {"void __cdecl Holder<struct Bar>::Get(void)", "Bar"},
        {"Pair<int,class Foo>", "int,class Foo"},
        {"Outer<Inner<enum Mode> >", "Inner<enum Mode> "},
        {"123Foo", "Foo"},
        {"7", "7"},
        {"class Foo", "Foo"},
        {"union U", "U"},
        {"Foo", "Foo"},
        {"", ""},
        // Malformed: the first angle bracket closes; the whole text is kept,
        // less leading digits and keyword.
        {"12class A>B<C", "A>B<C"},
        {"A>B,C", "A>B,C"},
        // Unbalanced brackets keep the whole text.
        {"Holder<class Foo", "Holder<class Foo"},
        // Brackets inside [] do not count as the template argument.
        {"Holder<Z>[2]", "Z"},
        {"x[a>b]", "x[a>b]"},
        {"a]b<c>", "a]b<c>"},
    };
    // For each case the returned pointer and length must describe a span inside the input text;
    // for example "Holder<class Foo>" yields the three characters after "class ".
    for (const auto& c : cases)
    {
        int length = -1;
        const char* name = ZonType_ExtractTypeName(c.text, &length);
        ASSERT_GE(length, 0) << c.text;
        EXPECT_EQ(std::string(name, static_cast<size_t>(length)), c.expected) << c.text;
        EXPECT_GE(name, c.text);
        EXPECT_LE(name + length, c.text + std::char_traits<char>::length(c.text));
    }
    // A null text gives a null pointer and sets the length to zero.
    int length = -1;
    EXPECT_EQ(ZonType_ExtractTypeName(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0);
}

namespace
{
int s_staticValue = 0;

void ExpectStackAnswers()
{
    int local = 0;
    auto heap = std::make_unique<int>(0);
    EXPECT_EQ(ZonMemory_IsOnStack(&local), 1);
    EXPECT_EQ(ZonMemory_IsOnStack(heap.get()), 0);
    EXPECT_EQ(ZonMemory_IsOnStack(&s_staticValue), 0);
}
} // namespace

// The helper runs on the main thread and on a second thread, so the answer must follow the
// caller's own stack. The main thread's local, seen from the other thread, does not count as on
// its stack.
TEST(ZonMemory, IsOnStackKnowsTheCallingThreadsStack)
{
    ExpectStackAnswers();
    int mainLocal = 0;
    std::thread(
        [&]
        {
            ExpectStackAnswers();
            EXPECT_EQ(ZonMemory_IsOnStack(&mainLocal), 0) << "another thread's stack";
        })
        .join();
}

TEST(ZonThread, SleepWaitsAtLeastTheGivenTime)
{
    const int64_t start = ZonTime_GetMonotonicUs();
    ZonThread_Sleep(20);
    EXPECT_GE(ZonTime_GetMonotonicUs() - start, 20000);
    // Zero and negative durations must simply return.
    ZonThread_Sleep(0);
    ZonThread_Sleep(-3);
}

// On the main thread the id equals the process id, as Linux thread ids do, while a second thread
// gets a different non-zero id.
TEST(ZonThread, CurrentThreadIdIsTheSystemsThreadId)
{
    EXPECT_EQ(ZonThread_GetCurrentThreadId(), static_cast<int>(getpid())) << "the main thread";
    int other = 0;
    std::thread([&] { other = ZonThread_GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0);
    EXPECT_NE(other, ZonThread_GetCurrentThreadId());
}
