#pragma once

// The root of the formats that buffers carry.

#include <cstdint>
#include <memory>

#include "MixoraExport.h"

class MIXORA_API ZRAVMediaFormat
{
public:
    ZRAVMediaFormat();
    ZRAVMediaFormat(const ZRAVMediaFormat& other);
    ZRAVMediaFormat& operator=(const ZRAVMediaFormat& other);
    virtual ~ZRAVMediaFormat();

    // Whether other describes the same media; the base knows none.
    virtual bool IsMediaFormat(const std::shared_ptr<ZRAVMediaFormat>& other) const;

private:
    // Keeps the object layout of the exported class; nothing reads it.
    [[maybe_unused]] uint64_t m_reserved;
};
