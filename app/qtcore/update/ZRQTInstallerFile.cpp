#include "ZRQTInstallerFile.h"

namespace ZRQTInstallerFile
{
std::string privateDirectory(const std::string&, std::string*)
{
    return {};
}
std::string installerPath(const std::string&, const std::string&, std::string*)
{
    return {};
}
bool isRegularFile(const std::string&)
{
    return false;
}
bool removeStale(const std::string&)
{
    return false;
}
bool save(const std::string&, const QByteArray&, std::string*)
{
    return false;
}
bool hasSha256(const std::string&, const QByteArray&)
{
    return false;
}
} // namespace ZRQTInstallerFile
