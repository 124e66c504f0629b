#pragma once

// The growable, always terminated text that one parse or one write builds
// in. One buffer is shared by all steps of that parse or write; it belongs
// to the thread running it.

#include <cstdint>
#include <string>

class CEJSONParseBuffer
{
public:
    CEJSONParseBuffer();
    virtual ~CEJSONParseBuffer();
    CEJSONParseBuffer(const CEJSONParseBuffer&) = delete;
    CEJSONParseBuffer& operator=(const CEJSONParseBuffer&) = delete;

    // Appends a newline or indentation and remembers that the last write
    // was layout.
    virtual void AppendLayout(const char* text, int32_t length);

    void Append(const char* text, int32_t length);
    void Append(const char* text);
    void Append(char c);
    // Empties the text; the block is kept.
    void Clear();
    // Drops the last byte, when there is one.
    void DropLast();

    const char* GetText() const { return m_text ? m_text + m_startOffset : ""; }
    int32_t GetLength() const { return m_length - m_startOffset; }
    int32_t GetCapacity() const { return m_capacity; }
    bool IsLayoutLast() const { return m_layoutLast; }
    // True once an append was dropped because the text could not grow; the
    // text then misses that append and must not be used as a whole.
    bool HasFailed() const { return m_failed; }
    std::string ToString() const { return std::string(GetText(), static_cast<size_t>(GetLength())); }

private:
    bool Reserve(int32_t extra);

    char* m_text;
    int32_t m_capacity;
    int32_t m_length;
    int32_t m_startOffset;
    bool m_layoutLast;
    bool m_failed;
};
