#pragma once

// How the settings records read their JSON forms (engine-internal).
//
// Required members are fetched with the library's throwing member access,
// so a missing member or a value that is not an object raises the library's
// own error; where the library would convert more than a record accepts
// (a boolean as a number), the type is tested here and the library's type
// error raised. Optional members are read leniently: a value that is not an
// object, a missing member or a member of a type the field does not accept
// gives the field's default and no error.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace ZRMX_Settings::JSONReading
{

// Parses a record's text, all of it: the library ends its input at a NUL
// byte, as if the text were a C string, so text with one is refused here
// with the library's parse error instead of being read in part.
nlohmann::json ParseText(const std::string& text);

// Raises the library's type error "type must be <expected>, but is <type>".
[[noreturn]] void ThrowTypeError(const nlohmann::json& value, const char* expected);

// Required members.
double RequireNumber(const nlohmann::json& object, const std::string& key);
// Any JSON number; a fraction is cut off (beyond the 32-bit range the
// nearest limit is taken), a wider integer keeps its low 32 bits.
int32_t RequireInt32(const nlohmann::json& object, const std::string& key);
// As RequireInt32, and a boolean reads as 0 or 1.
int32_t RequireInt32OrBoolean(const nlohmann::json& object, const std::string& key);
// Only a JSON boolean.
bool RequireBoolean(const nlohmann::json& object, const std::string& key);

// Optional members.
// A JSON boolean.
bool OptionalBoolean(const nlohmann::json& object, const std::string& key, bool fallback);
// A JSON integer of either sign (nothing with a fraction); a wider integer
// keeps its low 32 bits.
int32_t OptionalInt32(const nlohmann::json& object, const std::string& key, int32_t fallback);
// A non-negative JSON integer; a wider one keeps its low 32 bits.
uint32_t OptionalUInt32(const nlohmann::json& object, const std::string& key, uint32_t fallback);
// Any JSON number, narrowed to single precision.
float OptionalFloat(const nlohmann::json& object, const std::string& key, float fallback);
// A JSON string.
std::string OptionalString(const nlohmann::json& object, const std::string& key, const std::string& fallback);

// Gains, levels and ratios: a value read beyond [low, high] takes the
// nearest limit, NaN takes the fallback. True when the value was changed,
// so that the record can log what it read.
bool LimitToRange(double& value, double low, double high, double fallback);

} // namespace ZRMX_Settings::JSONReading
