/*
 * Builds capture-source descriptions and derives their keys and ids: the key cuts a device path
 * down to a fixed prefix when it contains one of the listed fragments, and the id hashes name, key
 * and type. Because the id depends only on that text, a source found again with the same name, key
 * and type gets the same id.
 */
#include "ZRAVSourceDescription.h"

#include <cstddef>

namespace
{
// Interface fragments of capture devices whose device paths end in a suffix
// that changes between arrivals; their source key is the stable prefix.
const char* const kVaryingSuffixFragments[] = {
    "#vid_fff1&pid_0401",
    "#vid_fff1&pid_0501",
    "#vid_fff1&pid_0801",
};

// Only paths longer than 20 characters are searched; a matching path of at most 76 characters
// comes back whole, since substr stops at the end of the string.
constexpr size_t kShortKeyLength = 76;
constexpr size_t kShortKeyMinimumPath = 20;

uint64_t Fnv1a64(const std::string& text)
{
    // The 64-bit FNV offset basis and prime; each byte is XORed in before the multiply, which
    // wraps modulo 2^64 as unsigned arithmetic.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text)
    {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}
} // namespace

ZRAVSourceDescription::ZRAVSourceDescription(const std::string& name_, int32_t sourceType_, int32_t usage_,
                                             const std::string& devicePath_, const std::string& extraText_)
    : sourceType(sourceType_), usage(usage_), devicePath(devicePath_), extraText(extraText_)
{
    name = name_;
    kind = kKindSource;
    owned = false;
    objectID = MakeSourceID(true);
}

std::string ZRAVSourceDescription::GetSourceKey() const
{
    if (devicePath.size() > kShortKeyMinimumPath)
    {
        for (const char* fragment : kVaryingSuffixFragments)
        {
            if (devicePath.find(fragment) != std::string::npos)
                return devicePath.substr(0, kShortKeyLength);
        }
    }
    return devicePath;
}

std::string ZRAVSourceDescription::MakeSourceID(bool withName) const
{
    std::string text;
    if (withName)
        text = name;
    // No separator is placed between the parts, so name "ab" with key "c" hashes the same text as
    // name "a" with key "bc".
    text += GetSourceKey();
    text += std::to_string(sourceType);
    return std::to_string(Fnv1a64(text));
}
