/*
 * Reads the parsed settings JSON for the settings records. ParseText reads the whole text and
 * refuses NUL bytes. The Require functions throw the library's own errors, and the Optional
 * functions quietly return a fallback. LimitToRange clamps gains and levels after they are read.
 * Two private helpers carry the work: FindMember looks up a key without throwing, and
 * NumberToInt32 narrows any JSON number with no undefined conversion. No function keeps state
 * between calls.
 */
#include "ZRMXSettingsJSONReading.h"

#include <cmath>
#include <limits>

namespace ZRMX_Settings::JSONReading
{
namespace
{

// Answers null for a non-object or a missing key instead of throwing as at() does, which is what
// lets every Optional reader fall back without an error.
const nlohmann::json* FindMember(const nlohmann::json& object, const std::string& key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A JSON number as a 32-bit integer: integers keep their low 32 bits, as a
// narrowing conversion does; a fraction is cut off, and a value beyond the
// range takes the nearest limit (the conversion itself would be undefined).
int32_t NumberToInt32(const nlohmann::json& value)
{
    // Reading an unsigned value as uint64_t first keeps only its low 32 bits: 4294967297 becomes
    // 1.
    if (value.is_number_unsigned())
        return static_cast<int32_t>(value.get<uint64_t>());
    if (value.is_number_integer())
        return static_cast<int32_t>(value.get<int64_t>());
    // Only floating-point numbers get here; the tests are negated so that NaN fails the first and
    // takes the minimum. E.g. 2147483647.9 truncates to 2147483647, 3e9 takes the maximum and
    // -2147483648.9 still truncates to the minimum.
    const double number = value.get<double>();
    if (!(number > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0))
        return std::numeric_limits<int32_t>::min();
    if (!(number < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);
}

bool IsNonNegativeInteger(const nlohmann::json& value)
{
    // A float such as 3.0 is refused even though its value is a whole number.
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
}

} // namespace

nlohmann::json ParseText(const std::string& text)
{
    // The reported position nul + 1 counts the bytes up to and including the NUL, so text "{}"
    // followed by a NUL reports 3.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        throw nlohmann::json::parse_error::create(
            101, nul + 1, "syntax error while parsing value - unexpected NUL byte; expected end of input", nullptr);
    return nlohmann::json::parse(text);
}

void ThrowTypeError(const nlohmann::json& value, const char* expected)
{
    throw nlohmann::json::type_error::create(302, std::string("type must be ") + expected + ", but is " +
                                                      value.type_name(),
                                             &value);
}

double RequireNumber(const nlohmann::json& object, const std::string& key)
{
    const nlohmann::json& value = object.at(key);
    // The library would convert a boolean to a number, so the type is tested before get<double>;
    // at() has already thrown for a missing key or a non-object.
    if (!value.is_number())
        ThrowTypeError(value, "number");
    return value.get<double>();
}

int32_t RequireInt32(const nlohmann::json& object, const std::string& key)
{
    const nlohmann::json& value = object.at(key);
    if (!value.is_number())
        ThrowTypeError(value, "number");
    return NumberToInt32(value);
}

int32_t RequireInt32OrBoolean(const nlohmann::json& object, const std::string& key)
{
    const nlohmann::json& value = object.at(key);
    // Booleans are tested before numbers: true reads as 1, false as 0, and any other non-number
    // throws.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (!value.is_number())
        ThrowTypeError(value, "number");
    return NumberToInt32(value);
}

bool RequireBoolean(const nlohmann::json& object, const std::string& key)
{
    // get<bool> throws the type error itself for anything but a JSON boolean, so no test is needed
    // here.
    return object.at(key).get<bool>();
}

bool OptionalBoolean(const nlohmann::json& object, const std::string& key, bool fallback)
{
    const nlohmann::json* value = FindMember(object, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

int32_t OptionalInt32(const nlohmann::json& object, const std::string& key, int32_t fallback)
{
    const nlohmann::json* value = FindMember(object, key);
    // is_number_integer is true for signed and unsigned integers but false for 2.0, so a value
    // written with a fraction gives the fallback.
    return value != nullptr && value->is_number_integer() ? NumberToInt32(*value) : fallback;
}

uint32_t OptionalUInt32(const nlohmann::json& object, const std::string& key, uint32_t fallback)
{
    const nlohmann::json* value = FindMember(object, key);
    // Truncation is modular: 4294967296 reads as 0 and 4294967297 as 1.
    return value != nullptr && IsNonNegativeInteger(*value) ? static_cast<uint32_t>(value->get<uint64_t>())
                                                            : fallback;
}

float OptionalFloat(const nlohmann::json& object, const std::string& key, float fallback)
{
    const nlohmann::json* value = FindMember(object, key);
    if (value == nullptr || !value->is_number())
        return fallback;
    // Beyond the single-precision range the narrowing gives an infinity; it
    // is spelled out because the conversion itself is not defined there.
    const double number = value->get<double>();
    // E.g. 1e39 gives positive infinity. NaN fails both tests and stays NaN after the cast.
    if (number > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (number < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

std::string OptionalString(const nlohmann::json& object, const std::string& key, const std::string& fallback)
{
    const nlohmann::json* value = FindMember(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : fallback;
}

bool LimitToRange(double& value, double low, double high, double fallback)
{
    // The value read is kept so that the answer can compare it with the result.
    const double read = value;
    if (std::isnan(read))
        value = fallback;
    else if (read < low)
        value = low;
    else if (read > high)
        value = high;
    // NaN never equals itself, so a NaN input always answers true, even when the fallback is NaN
    // too. E.g. 1.5 in [0, 1] becomes 1 and answers true, while 0.5 is left alone and answers
    // false.
    return !(value == read);
}

} // namespace ZRMX_Settings::JSONReading
