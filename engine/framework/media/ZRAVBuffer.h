#pragma once

// A named memory block: the storage behind a media buffer.

#include <string>

class ZRAVBuffer
{
public:
    explicit ZRAVBuffer(const std::string& name) : m_name(name) {}
    virtual ~ZRAVBuffer() = default;

    ZRAVBuffer(const ZRAVBuffer&) = delete;
    ZRAVBuffer& operator=(const ZRAVBuffer&) = delete;

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};
