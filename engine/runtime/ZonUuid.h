#pragma once

#include <string>

// A new unique id: 36 upper-case characters, 8-4-4-4-12 hexadecimal digits
// with hyphens. Any thread may call.
std::string ZonUuid_CreateString();
