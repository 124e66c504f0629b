/*
 * Keeps one malloc'd, always NUL-terminated text block that appends grow to about twice the needed
 * size. A failed grow drops that append but keeps the earlier text, and sets a failed flag that
 * nothing here clears, not even Clear. The layout flag tells whether the latest append came
 * through AppendLayout. Clear and DropLast only shorten the text, so the block never shrinks.
 */
#include "CEJSONParseBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
constexpr int32_t kInitialCapacity = 1024;
}

// When the first 1024 bytes cannot be allocated, the buffer starts failed with capacity 0, and
// GetText then yields an empty string.
CEJSONParseBuffer::CEJSONParseBuffer()
    : m_text(static_cast<char*>(std::malloc(kInitialCapacity))), m_capacity(m_text ? kInitialCapacity : 0), m_length(0),
      m_startOffset(0), m_layoutLast(false), m_failed(m_text == nullptr)
{
    if (m_text)
        m_text[0] = '\0';
}

CEJSONParseBuffer::~CEJSONParseBuffer()
{
    std::free(m_text);
}

bool CEJSONParseBuffer::Reserve(int32_t extra)
{
    const int64_t need = static_cast<int64_t>(m_length) + extra;
    // The +1 keeps room for the terminator. Example: length 1000 and extra 100 need 1101 bytes;
    // with capacity 1024 the block grows to 2202.
    if (static_cast<int64_t>(m_capacity) >= need + 1)
        return true;
    // Grow to about twice the need; the sizes stay 32-bit.
    const int64_t capacity = static_cast<int64_t>(m_startOffset) + 2 * need + 2;
    if (capacity > std::numeric_limits<int32_t>::max())
    {
        m_failed = true;
        return false;
    }
    char* text = static_cast<char*>(std::realloc(m_text, static_cast<size_t>(capacity)));
    if (!text)
    {
        m_failed = true;
        return false;
    }
    m_text = text;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

void CEJSONParseBuffer::Append(const char* text, int32_t length)
{
    m_layoutLast = false;
    // An empty or negative length changes nothing but the layout flag.
    if (length <= 0 || !Reserve(length))
        return;
    std::memcpy(m_text + m_length, text, static_cast<size_t>(length));
    m_length += length;
    m_text[m_length] = '\0';
}

void CEJSONParseBuffer::Append(const char* text)
{
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    {
        m_layoutLast = false;
        m_failed = true;
        return;
    }
    Append(text, static_cast<int32_t>(length));
}

void CEJSONParseBuffer::Append(char c)
{
    Append(&c, 1);
}

void CEJSONParseBuffer::AppendLayout(const char* text, int32_t length)
{
    Append(text, length);
    m_layoutLast = true;
}

void CEJSONParseBuffer::Clear()
{
    m_length = m_startOffset;
    m_layoutLast = false;
    if (m_text)
        m_text[m_length] = '\0';
}

void CEJSONParseBuffer::DropLast()
{
    if (m_length > m_startOffset)
    {
        --m_length;
        m_text[m_length] = '\0';
    }
}
