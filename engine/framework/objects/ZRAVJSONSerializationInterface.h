#pragma once

// The interface of every record with a JSON form.

#include <string>

#include "ZRAVResult.h"

class ZRAVJSONSerializationInterface
{
public:
    virtual std::string ToJSON() const = 0;
    virtual ZRAVResult FromJSON(const std::string& json) = 0;

protected:
    ~ZRAVJSONSerializationInterface() = default;
};
