#pragma once

// A small growable text that starts in a buffer of its creator's choosing
// (usually inside the object, see TTextBuilder) and moves to the heap only
// when it outgrows it. The text is always zero-terminated. One owner, one
// thread at a time.

#include <cstdint>

class CTextBuilder
{
public:
    // inlineBuffer holds inlineCapacity characters plus the terminator.
    CTextBuilder(char* inlineBuffer, int32_t inlineCapacity);
    ~CTextBuilder();
    CTextBuilder(const CTextBuilder&) = delete;
    CTextBuilder& operator=(const CTextBuilder&) = delete;

    // Makes room for n characters: the capacity becomes the larger of twice
    // the capacity and n. Raises std::bad_alloc when the heap refuses.
    void Reserve(int32_t n);
    // Appends length characters of text (a negative length measures a
    // non-null text up to its terminator; a null text appends that many
    // blanks). Returns the count appended.
    int32_t Append(const char* text, int32_t length);
    // Appends printf-formatted text; lengthHint is the expected length, for
    // which room is made first. A longer text is cut at the room there is,
    // never overrun. Returns the count appended.
    int32_t AppendFormat(int32_t lengthHint, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const char* GetText() const { return m_data; }
    int32_t GetLength() const { return m_length; }
    int32_t GetCapacity() const { return m_capacity; }
    // A pointer of the creator's, never touched by the builder.
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* userData) { m_userData = userData; }

private:
    char* m_data;
    void* m_userData = nullptr;
    int32_t m_length = 0;
    int32_t m_capacity;
    char* m_inline;
};

template <int32_t N>
struct TTextBuilderStorage
{
    char inlineBuffer[N + 1] = {};
};

// A text builder with room for N characters inside the object.
template <int32_t N>
class TTextBuilder : private TTextBuilderStorage<N>, public CTextBuilder
{
public:
    TTextBuilder() : CTextBuilder(this->inlineBuffer, N) {}
};
