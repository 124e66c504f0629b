/*
 * Provides the default frame table. Host memory comes from malloc with 64-byte alignment. The byte
 * before the aligned data records the offset back to malloc's start, which is how Free recovers
 * that start. Zero and Copy act only on host memory and return the pointer advanced past the
 * frames. ConstructFrames and DestroyFrames do nothing.
 */
#include "CFrameOps.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
constexpr int64_t kAlignment = 64;

uint8_t* HostAddress(const CFramePointer& pointer)
{
    // Non-host memory yields null, so Zero and Copy skip it but still return the advanced pointer.
    return pointer.hostMemory != 0 ? pointer.data : nullptr;
}

// n x b bytes, or -1 when that cannot be represented (a size that would
// wrap around must never reach the heap or memset).
int64_t ByteCount(int64_t frames, int32_t bytesPerFrame)
{
    if (frames <= 0 || bytesPerFrame <= 0)
    {
        return 0;
    }
    // The limit leaves room for the kAlignment extra bytes that Allocate adds. Example: with 8
    // bytes per frame, any count above (max - 64) / 8 gives -1.
    if (frames > (std::numeric_limits<int64_t>::max() - kAlignment) / bytesPerFrame)
    {
        return -1;
    }
    return frames * bytesPerFrame;
}
} // namespace

const CFrameOps& CDataTraits::Ops() const
{
    return ops != nullptr ? *ops : GetDefaultFrameOps();
}

CFrameOps::~CFrameOps() = default;

void CFrameOps::Allocate(CFramePointer& out, const CDataTraits& traits, int64_t frames, bool zero) const
{
    static_cast<CDataTraits&>(out) = traits;
    out.data = nullptr;
    if (frames <= 0)
    {
        return;
    }
    const int64_t bytes = ByteCount(frames, traits.bytesPerFrame);
    // The padded size must also fit size_t before it reaches malloc.
    if (bytes < 0 || static_cast<uint64_t>(bytes + kAlignment) > std::numeric_limits<size_t>::max())
    {
        return;
    }
    uint8_t* start = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes + kAlignment)));
    if (start == nullptr)
    {
        return;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(start);
    // Example: a base remainder of 48 gives a distance of 16, so the data starts on the next
    // 64-byte boundary. A remainder of 0 gives 64, so a byte always precedes the data for the
    // offset, and 64 fits in uint8_t.
    const uintptr_t distance = kAlignment - (base % kAlignment); // 1..64
    uint8_t* data = start + distance;
    data[-1] = static_cast<uint8_t>(distance);
    if (zero && bytes > 0)
    {
        std::memset(data, 0, static_cast<size_t>(bytes));
    }
    out.data = data;
}

void CFrameOps::ConstructFrames(const CFramePointer&, int64_t) const {}

void CFrameOps::DestroyFrames(const CFramePointer&, int64_t) const {}

int64_t CFrameOps::SizeInBytes(const CDataTraits& traits, int64_t count, int unit) const
{
    switch (unit)
    {
    case kUnitFrames:
        return count * traits.bytesPerFrame;
    case kUnitBytes:
        return count;
    default:
        // Unknown units report 0 bytes.
        return 0;
    }
}

void CFrameOps::Free(const CFramePointer& pointer) const
{
    if (pointer.hostMemory == 0 || pointer.data == nullptr)
    {
        return;
    }
    // This is valid only for addresses that came from Allocate, which stored the offset at
    // data[-1].
    std::free(pointer.data - pointer.data[-1]);
}

CFramePointer CFrameOps::Zero(const CFramePointer& pointer, int64_t frames) const
{
    uint8_t* address = HostAddress(pointer);
    const int64_t bytes = ByteCount(frames, pointer.bytesPerFrame);
    if (address != nullptr && bytes > 0)
    {
        std::memset(address, 0, static_cast<size_t>(bytes));
    }
    return pointer.Advanced(frames);
}

CFramePointer CFrameOps::Copy(const CFramePointer& destination, const CFramePointer& source, int64_t frames) const
{
    uint8_t* to = HostAddress(destination);
    const uint8_t* from = HostAddress(source);
    // The byte count uses the destination's frame size. memmove tolerates overlap, and identical
    // addresses are skipped.
    const int64_t bytes = ByteCount(frames, destination.bytesPerFrame);
    if (to != nullptr && from != nullptr && bytes > 0 && to != from)
    {
        std::memmove(to, from, static_cast<size_t>(bytes));
    }
    return destination.Advanced(frames);
}

void CFrameOps::QueryReserved(int64_t& out) const
{
    out = 0;
}

bool CFrameOps::QueryFlag() const
{
    return false;
}

const CFrameOps& GetDefaultFrameOps()
{
    // Built on first use and shared by every traits value that names no table.
    static const CFrameOps s_ops;
    return s_ops;
}
