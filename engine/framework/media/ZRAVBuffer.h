#pragma once

// A named memory block: the storage behind a media buffer.

#include <string>

class ZRAVBuffer
{
public:
    // Room kept for names, so that recycled objects take the names of later
    // users without allocating (the engine's buffer and queue names are
    // shorter).
    static constexpr size_t kNameCapacity = 96;

    explicit ZRAVBuffer(const std::string& name) : m_name(name) { m_name.reserve(kNameCapacity); }
    virtual ~ZRAVBuffer() = default;

    ZRAVBuffer(const ZRAVBuffer&) = delete;
    ZRAVBuffer& operator=(const ZRAVBuffer&) = delete;

    const std::string& GetName() const { return m_name; }

protected:
    // A block object used again under another name keeps the memory of its
    // name when the new one fits.
    void Rename(const std::string& name)
    {
        if (m_name != name)
            m_name = name;
    }

private:
    std::string m_name;
};
