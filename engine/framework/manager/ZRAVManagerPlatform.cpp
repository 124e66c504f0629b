#include "ZRAVManagerPlatform.h"

#include <atomic>

namespace
{
// Constant-initialised, so a platform installed by a static initialiser of
// another unit is never overwritten.
std::atomic<ZRAVManagerPlatform*> s_platform{nullptr};
} // namespace

ZRAVManagerPlatform* ZRAVManagerPlatform::Get()
{
    return s_platform.load();
}

void ZRAVManagerPlatform::Install(ZRAVManagerPlatform* platform)
{
    s_platform.store(platform);
}
