/*
 * Reads one member of a JSON value with a wanted type. Each reader returns the caller's fallback
 * when the value is not an object, has no such member, or holds the member with another type.
 */
#include "ZRAVJsonValues.h"

namespace
{
const nlohmann::json* FindMember(const nlohmann::json& value, const std::string& member)
{
    if (!value.is_object())
        return nullptr;
    auto found = value.find(member);
    // The pointer points into value, so it stays valid only while value is alive and unchanged.
    return found == value.end() ? nullptr : &*found;
}
} // namespace

float JsonNumberOrDefault(const nlohmann::json& value, const std::string& member, float fallback)
{
    const nlohmann::json* found = FindMember(value, member);
    if (!found || !found->is_number())
        return fallback;
    // Unsigned is tested first because nlohmann reports unsigned numbers as integers too; reading
    // one above INT64_MAX as int64_t would wrap it to a negative number.
    if (found->is_number_unsigned())
        return static_cast<float>(found->get<uint64_t>());
    if (found->is_number_integer())
        return static_cast<float>(found->get<int64_t>());
    return static_cast<float>(found->get<double>());
}

std::string JsonStringOrDefault(const nlohmann::json& value, const std::string& member, const std::string& fallback)
{
    const nlohmann::json* found = FindMember(value, member);
    return found && found->is_string() ? found->get<std::string>() : fallback;
}

bool JsonBoolOrDefault(const nlohmann::json& value, const std::string& member, bool fallback)
{
    const nlohmann::json* found = FindMember(value, member);
    return found && found->is_boolean() ? found->get<bool>() : fallback;
}
