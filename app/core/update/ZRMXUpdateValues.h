#pragma once

// Where the update code keeps the skip version and the remote version:
// ZRMXCoreCodeHelper of the model layer when the build has it, else a
// process-wide holder of the same two values with the same version format.
// GUI thread only.

#include <QString>
#include <string>

#if __has_include("ZRMXCoreCodeHelper.h")
#include "ZRMXCoreCodeHelper.h"
#define MIXORA_HAS_CORE_CODE_HELPER 1
#endif

namespace ZRMXUpdateValues
{
std::string& skipVersion();
void setRemoteVersion(const QString& version);
QString remoteVersion();
QString formattedRunningVersion();
QString formattedRemoteVersion();
// "1.1.3.2092" gives "1.1.3 (2092)"; a third part "0" is dropped; a text
// without four parts is returned unchanged.
QString formatVersion(const QString& version);
} // namespace ZRMXUpdateValues
