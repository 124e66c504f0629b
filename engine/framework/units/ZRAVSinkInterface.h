/*
 * Read-only view of a sink's type and flag, not deletable through it.
 */
#pragma once

#include <cstdint>

class ZRAVSinkInterface
{
public:
    virtual int32_t GetSinkType() const = 0;
    virtual bool GetSinkFlag() const = 0;

protected:
    ~ZRAVSinkInterface() = default;
};
