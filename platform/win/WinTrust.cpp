#include "WinTrust.h"

#include "WinError.h"

LONG WinVerifyTrust(HWND, GUID*, LPVOID)
{
    return TRUST_E_NOSIGNATURE;
}

namespace
{
std::string& RootsFile()
{
    static std::string path;
    return path;
}
} // namespace

void MixoraTrust_SetRootsFile(const std::string& path)
{
    RootsFile() = path;
}

std::string MixoraTrust_RootsFile()
{
    return RootsFile();
}
