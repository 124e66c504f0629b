/*
 * Builds NUL-terminated text, first in a caller's inline buffer and then in heap storage of
 * capacity + 1 bytes. Append and AppendFormat grow through Reserve, which at least doubles the
 * capacity, and raise std::bad_alloc when the int32 limit is reached. The text is terminated after
 * every call.
 */
#include "CTextBuilder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

CTextBuilder::CTextBuilder(char* inlineBuffer, int32_t inlineCapacity)
    : m_data(inlineBuffer), m_capacity(std::max<int32_t>(inlineCapacity, 0)), m_inline(inlineBuffer)
{
    // A negative capacity becomes 0, but this write still needs one byte of the inline buffer.
    m_data[0] = '\0';
}

CTextBuilder::~CTextBuilder()
{
    // Only heap storage is freed; the inline buffer belongs to the caller.
    if (m_data != m_inline)
    {
        delete[] m_data;
    }
}

void CTextBuilder::Reserve(int32_t n)
{
    if (n <= m_capacity)
    {
        return;
    }
    // Capacity 16 grows to 32 for n of 20, and to 100 for n of 100.
    const int64_t doubled = static_cast<int64_t>(m_capacity) * 2;
    const int64_t wanted = std::max<int64_t>(doubled, n);
    // The storage holds capacity + 1 bytes, so the capacity stays below the
    // largest int32.
    const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(wanted, std::numeric_limits<int32_t>::max() - 1));
    if (capacity < n)
    {
        throw std::bad_alloc();
    }
    char* storage = new char[static_cast<size_t>(capacity) + 1];
    std::memcpy(storage, m_data, static_cast<size_t>(m_length));
    storage[m_length] = '\0';
    if (m_data != m_inline)
    {
        delete[] m_data;
    }
    m_data = storage;
    m_capacity = capacity;
}

int32_t CTextBuilder::Append(const char* text, int32_t length)
{
    // A negative length with text means measure it; null text with a negative length appends
    // nothing.
    if (text != nullptr && length < 0)
    {
        const size_t measured = std::strlen(text);
        length = static_cast<int32_t>(std::min<size_t>(measured, std::numeric_limits<int32_t>::max()));
    }
    if (length <= 0)
    {
        return 0;
    }
    // The test keeps a byte free: with capacity 16 and length 10, appending 6 reserves 17.
    if (length >= m_capacity - m_length)
    {
        // Keeps m_length + length + 1 from overflowing int32.
        if (length > std::numeric_limits<int32_t>::max() - 2 - m_length)
        {
            throw std::bad_alloc();
        }
        Reserve(m_length + length + 1);
    }
    if (text != nullptr)
    {
        std::memcpy(m_data + m_length, text, static_cast<size_t>(length));
    }
    else
    {
        // Null text with a positive length appends that many spaces.
        std::memset(m_data + m_length, ' ', static_cast<size_t>(length));
    }
    m_length += length;
    m_data[m_length] = '\0';
    return length;
}

int32_t CTextBuilder::AppendFormat(int32_t lengthHint, const char* format, ...)
{
    // Room for the terminator: a hint of 10 gives 11.
    const int32_t wanted = std::max<int32_t>(lengthHint, 0) + 1;
    if (wanted > m_capacity - m_length)
    {
        if (wanted > std::numeric_limits<int32_t>::max() - 2 - m_length)
        {
            throw std::bad_alloc();
        }
        Reserve(m_length + wanted);
    }
    // Reserve may keep the old capacity only when it was already enough, so
    // the room is at least `wanted` here; the terminator fits in the extra
    // byte of the storage.
    const int32_t room = std::max(wanted, m_capacity - m_length);
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(m_data + m_length, static_cast<size_t>(room), format, args);
    va_end(args);
    // On a vsnprintf error the earlier text stays and is terminated again.
    if (written <= 0)
    {
        m_data[m_length] = '\0';
        return 0;
    }
    // written counts the full output even when it was cut: room 11 and written 15 append 10.
    const int32_t appended = std::min<int32_t>(written, room - 1);
    m_length += appended;
    m_data[m_length] = '\0';
    return appended;
}
