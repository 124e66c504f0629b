#pragma once

#include <string>

namespace mixora::platform
{

enum class FolderKind
{
    RoamingAppData,
    LocalAppData,
    Temp,
};

// The test's override of a folder, or empty.
std::string FolderOverride(FolderKind kind);
void AppendDebugOutput(const std::string& text);

} // namespace mixora::platform
