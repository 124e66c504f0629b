#pragma once

// Control of the simulated machine's registry, for tests and scenarios. Key
// paths use backslashes ("SOFTWARE\\Classes"); names compare without regard
// to ASCII case. Text is UTF-8 here and stored as UTF-16 with its terminator.

#include <cstdint>
#include <string>
#include <vector>

namespace mixora::sim
{

enum class RegRoot
{
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
};

void RegistryClear();
void RegistrySetValue(RegRoot root, const std::string& key, const std::string& name, uint32_t type,
                      const std::vector<uint8_t>& data);
void RegistrySetString(RegRoot root, const std::string& key, const std::string& name, const std::string& value,
                       uint32_t type = 1 /* REG_SZ */);
void RegistrySetDword(RegRoot root, const std::string& key, const std::string& name, uint32_t value);
void RegistrySetMultiString(RegRoot root, const std::string& key, const std::string& name,
                            const std::vector<std::string>& values);
// Creates the key (and its parents) without values.
void RegistryCreateKey(RegRoot root, const std::string& key);
// Deletes a key with everything below it; open handles to it report
// ERROR_KEY_DELETED.
void RegistryDeleteKey(RegRoot root, const std::string& key);
bool RegistryGetValue(RegRoot root, const std::string& key, const std::string& name, uint32_t& type,
                      std::vector<uint8_t>& data);
// A stored REG_SZ/REG_EXPAND_SZ value as UTF-8 (up to its terminator).
bool RegistryGetString(RegRoot root, const std::string& key, const std::string& name, std::string& value);

} // namespace mixora::sim
