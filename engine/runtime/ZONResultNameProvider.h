#pragma once

// Tables that give a readable text for a status code. Each table answers
// for a range of facilities (the 12 bits above the low 16 bits of a code)
// and links itself onto one list for the whole library when constructed.
// Tables are static objects: constructors in different static initialisers
// may run in any order without losing an entry.

#include <atomic>
#include <cstdint>

class ZONResultNameProvider
{
public:
    // A firstFacility below 0 is stored as 0. An endFacility below 0 means
    // firstFacility + 1, or 8192 when firstFacility was below 0.
    explicit ZONResultNameProvider(int32_t firstFacility, int32_t endFacility = -1);
    // Unlinks the table from the list.
    virtual ~ZONResultNameProvider();
    ZONResultNameProvider(const ZONResultNameProvider&) = delete;
    ZONResultNameProvider& operator=(const ZONResultNameProvider&) = delete;

    // The text of a code, or null when the table does not know it.
    virtual const char* GetName(int32_t code) const = 0;

    int32_t GetFirstFacility() const { return m_firstFacility; }
    int32_t GetEndFacility() const { return m_endFacility; }
    bool AnswersFor(int32_t code) const;

    // The most recently constructed table, then the ones before it.
    static ZONResultNameProvider* GetFirst();
    ZONResultNameProvider* GetNext() const { return m_next.load(std::memory_order_acquire); }

    // The text of a code from the first table that answers for its facility
    // and knows it; null when none does.
    static const char* Lookup(int32_t code);

    // The facility of a code.
    static int32_t FacilityOf(int32_t code) { return (static_cast<uint32_t>(code) >> 16) & 0xFFF; }

private:
    std::atomic<ZONResultNameProvider*> m_next{nullptr};
    int32_t m_firstFacility;
    int32_t m_endFacility;
};

// Facility 0: generic failures.
class ZonBaseErrors115 : public ZONResultNameProvider
{
public:
    ZonBaseErrors115() : ZONResultNameProvider(0, 1) {}
    const char* GetName(int32_t code) const override;
};

// Facility 7: system error codes.
class ZonWin32Errors128 : public ZONResultNameProvider
{
public:
    ZonWin32Errors128() : ZONResultNameProvider(7, 8) {}
    const char* GetName(int32_t code) const override;
};
