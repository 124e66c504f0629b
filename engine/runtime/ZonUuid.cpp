/*
 * Generates a UUID with libuuid and formats it as 36 lower-case characters plus a terminator, then
 * upper-cases every character.
 */
#include "ZonUuid.h"

#include <cctype>
#include <uuid/uuid.h>

std::string ZonUuid_CreateString()
{
    uuid_t uuid;
    uuid_generate(uuid);
    char text[37] = {};
    uuid_unparse_lower(uuid, text);
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return result;
}
