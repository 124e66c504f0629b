/*
 * Error codes are given names through a registry of provider tables. Each provider pushes itself
 * at the head of a global lock-free singly linked list when constructed. Lookup walks the list
 * from the head and returns the first name found by a provider whose facility range covers the
 * code. A destructor unlinks its provider under a mutex. The two tables at the end register
 * themselves during static initialisation.
 */
#include "ZONResultNameProvider.h"

#include <mutex>

namespace
{
// Constant-initialised, so tables of any unit can register during static
// initialisation.
std::atomic<ZONResultNameProvider*> s_head{nullptr};

// Serialises removals; defined before the tables, so it outlives them.
std::mutex s_removalMutex;

struct CodeName
{
    uint32_t code;
    const char* name;
};

const char* FindName(const CodeName* table, size_t size, int32_t code)
{
    for (size_t i = 0; i < size; ++i)
    {
        // The code is compared as uint32_t, so a negative int32_t code matches the entry with the
        // same bit pattern.
        if (table[i].code == static_cast<uint32_t>(code))
        {
            return table[i].name;
        }
    }
    return nullptr;
}

const CodeName kBaseErrors[] = {
    {0x80004001u, "Functionality or interface not implemented (E_NOTIMPL)"},
    {0x80004003u, "Invalid pointer (E_POINTER)"},
    {0x80004004u, "Call aborted (E_ABORT)"},
    {0x80004005u, "Generic failure (E_FAIL)"},
    {0x8000FFFFu, "Unexpected parameter or condition (E_UNEXPECTED)"},
};

const CodeName kWin32Errors[] = {
    {0x80070002u, "File not found (ERROR_FILE_NOT_FOUND)"},
    {0x80070006u, "Invalid handle (ERROR_INVALID_HANDLE)"},
    {0x8007000Eu, "Out of memory (E_OUTOFMEMORY)"},
    {0x80070057u, "Invalid argument (E_INVALIDARG)"},
    {0x80070078u, "Function not implemented (ERROR_CALL_NOT_IMPLEMENTED)"},
    {0x8007023Eu, "Exception not handled (ERROR_UNHANDLED_EXCEPTION)"},
};
} // namespace

ZONResultNameProvider::ZONResultNameProvider(int32_t firstFacility, int32_t endFacility)
    : m_firstFacility(firstFacility < 0 ? 0 : firstFacility),
      m_endFacility(endFacility >= 0 ? endFacility : (firstFacility < 0 ? 8192 : firstFacility + 1))
{
    ZONResultNameProvider* next = s_head.load(std::memory_order_acquire);
    do
    {
        // When the exchange fails, next is reloaded with the current head and m_next is rewritten
        // before the retry. The release half of the exchange makes m_next visible to a Lookup that
        // acquires the new head.
        m_next.store(next, std::memory_order_relaxed);
    } while (!s_head.compare_exchange_weak(next, this, std::memory_order_acq_rel, std::memory_order_acquire));
}

ZONResultNameProvider::~ZONResultNameProvider()
{
    // Pushes change only the head, so a table further down is unlinked by
    // its predecessor; removals are serialised among themselves.
    std::lock_guard<std::mutex> lock(s_removalMutex);
    ZONResultNameProvider* self = this;
    ZONResultNameProvider* next = GetNext();
    // This succeeds only when this provider is still the head. It fails after a later push or when
    // the provider sits further down the list.
    if (s_head.compare_exchange_strong(self, next, std::memory_order_acq_rel))
    {
        return;
    }
    // Because removals are serialised, the predecessor's m_next cannot change during this walk. If
    // no predecessor is found, nothing is changed.
    for (ZONResultNameProvider* p = s_head.load(std::memory_order_acquire); p != nullptr; p = p->GetNext())
    {
        if (p->GetNext() == this)
        {
            p->m_next.store(next, std::memory_order_release);
            return;
        }
    }
}

bool ZONResultNameProvider::AnswersFor(int32_t code) const
{
    const int32_t facility = FacilityOf(code);
    // The range is half-open: the first facility is included and the end facility is not.
    return facility >= m_firstFacility && facility < m_endFacility;
}

ZONResultNameProvider* ZONResultNameProvider::GetFirst()
{
    return s_head.load(std::memory_order_acquire);
}

const char* ZONResultNameProvider::Lookup(int32_t code)
{
    // Newer registrations are tried first because pushes go to the head. A provider in range that
    // has no name for the code lets the search go on.
    for (const ZONResultNameProvider* p = GetFirst(); p != nullptr; p = p->GetNext())
    {
        if (p->AnswersFor(code))
        {
            if (const char* name = p->GetName(code))
            {
                return name;
            }
        }
    }
    return nullptr;
}

const char* ZonBaseErrors115::GetName(int32_t code) const
{
    return FindName(kBaseErrors, sizeof kBaseErrors / sizeof kBaseErrors[0], code);
}

const char* ZonWin32Errors128::GetName(int32_t code) const
{
    return FindName(kWin32Errors, sizeof kWin32Errors / sizeof kWin32Errors[0], code);
}

namespace
{
// These register during static initialisation and unlink in reverse order at exit, while
// s_removalMutex still exists.
ZonBaseErrors115 s_zonBaseErrors115;
ZonWin32Errors128 s_zonWin32Errors128;
} // namespace
