/*
 * Collects small runtime services. They are a prime lookup for hash-table sizes and a
 * stack-membership test that caches each thread's stack bounds on first use. The rest are a sleep
 * that resumes after signal interruptions, the kernel thread id, and a scanner that picks a type
 * name out of a decorated signature by bracket positions.
 */
#include "ZonSystem.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

int ZonHash_NextPrime(int n)
{
    static const int kPrimes[] = {53,     97,      193,     389,     769,      1543,     3079,
                                  6151,   12289,   24593,   49157,   98317,    196613,   393241,
                                  786433, 1572869, 3145739, 6291469, 12582917, 50331653, 100663319};
    // The list is ascending, so the first prime not below n is the smallest fit: n = 100 gives
    // 193, and any n up to 53 gives 53.
    for (int prime : kPrimes)
    {
        if (prime >= n)
            return prime;
    }
    // Larger requests are capped at the last prime rather than failing.
    return kPrimes[sizeof(kPrimes) / sizeof(kPrimes[0]) - 1];
}

namespace
{
struct StackBounds
{
    bool looked = false;
    bool known = false;
    uintptr_t low = 0;
    uintptr_t high = 0;
};

// Asking for the main thread's stack reads /proc, so each thread asks once.
thread_local StackBounds t_stackBounds;

const StackBounds& CurrentStackBounds()
{
    StackBounds& bounds = t_stackBounds;
    // looked is set before the lookup, so a failed lookup is remembered as well and each thread
    // asks only once.
    if (!bounds.looked)
    {
        bounds.looked = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            void* base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &base, &size) == 0 && base != nullptr && size != 0)
            {
                bounds.low = reinterpret_cast<uintptr_t>(base);
                bounds.high = bounds.low + size;
                bounds.known = true;
            }
            pthread_attr_destroy(&attr);
        }
    }
    return bounds;
}
} // namespace

int ZonMemory_IsOnStack(const void* address)
{
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t where = reinterpret_cast<uintptr_t>(address);
    const StackBounds& bounds = CurrentStackBounds();
    // The cached bounds decide only when this function's own frame lies inside them.
    if (bounds.known && frame >= bounds.low && frame < bounds.high)
        return (where >= bounds.low && where < bounds.high) ? 1 : 0;
    // Stacks grow down: the caller's locals lie just above this frame.
    if (where >= frame && where - frame <= 4096)
        return 1;
    // Neither test could decide: there are no usable bounds, and the address is not within 4096
    // bytes above the frame.
    return -1;
}

void ZonThread_Sleep(int milliseconds)
{
    // A zero or negative duration only yields the processor.
    if (milliseconds <= 0)
    {
        sched_yield();
        return;
    }
    // Example: 1500 ms gives {1 s, 500000000 ns}.
    struct timespec rest = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the unslept remainder into rest, so after a signal the sleep resumes with
    // only the time left; any other error ends it.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR)
    {
    }
}

int ZonThread_GetCurrentThreadId()
{
    // gettid gives the kernel's thread id, not the value of pthread_self.
    return static_cast<int>(gettid());
}

const char* ZonType_ExtractTypeName(const char* text, int* length)
{
    if (text == nullptr)
    {
        if (length != nullptr)
            *length = 0;
        return nullptr;
    }

    // The scan counts commas and records the first '<' and the last '>' outside square brackets.
    // It tracks both bracket depths, so a closing bracket without its opener marks the text
    // malformed.
    int commas = 0;
    int angleDepth = 0;
    int squareDepth = 0;
    int firstOpen = -1;
    int lastClose = -1;
    bool malformed = false;
    int total = 0;
    for (const char* p = text; *p != '\0'; ++p, ++total)
    {
        // After malformed is set the loop still runs to the end, so total becomes the full length,
        // which serves as the fallback name length.
        if (malformed)
            continue;
        switch (*p)
        {
        case ',':
            ++commas;
            break;
        case '<':
            if (squareDepth == 0 && firstOpen < 0)
                firstOpen = total;
            ++angleDepth;
            break;
        case '>':
            if (squareDepth == 0)
                lastClose = total;
            if (--angleDepth < 0)
                malformed = true;
            break;
        case '[':
            if (angleDepth == 0)
                ++squareDepth;
            break;
        case ']':
            if (angleDepth == 0 && --squareDepth < 0)
                malformed = true;
            break;
        default:
            break;
        }
    }

    const char* name = text;
    int nameLength = total;
    // Only balanced text with a '<' ... '>' pair narrows the name to what lies between them.
    // Example: "Holder<class Foo>" gives firstOpen 6 and lastClose 16, so the name is "class Foo",
    // of length 9.
    if (!malformed && angleDepth == 0 && squareDepth == 0 && firstOpen >= 0 && lastClose > firstOpen)
    {
        name = text + firstOpen + 1;
        nameLength = lastClose - firstOpen - 1;
    }

    // Any comma in the text leaves digits and keywords in place. In the example, "class " is
    // removed, leaving "Foo" with length 3.
    if (commas == 0)
    {
        // At least one character is always left, so an all-digit name keeps its last digit.
        while (nameLength > 1 && *name >= '0' && *name <= '9')
        {
            ++name;
            --nameLength;
        }
        static const char* const kKeywords[] = {"class ", "struct ", "union ", "enum "};
        for (const char* keyword : kKeywords)
        {
            const int keywordLength = static_cast<int>(strlen(keyword));
            if (keywordLength <= nameLength && strncmp(name, keyword, static_cast<size_t>(keywordLength)) == 0)
            {
                name += keywordLength;
                nameLength -= keywordLength;
                // Only the first matching keyword is removed.
                break;
            }
        }
    }

    if (length != nullptr)
        *length = nameLength;
    return name;
}
