/*
 * Maps a signed package file read-only and splits it into payload and signature by its trailer;
 * the signature itself is not checked here. open first closes any earlier mapping, and each
 * failure after mapping unmaps again. The object therefore holds either nothing or one complete
 * layout.
 */
#include "PlatformSignedPackage.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mixora::platform
{

SignedPackage::~SignedPackage()
{
    close();
}

void SignedPackage::close()
{
    if (mData != nullptr)
        munmap(mData, mMapSize);
    mData = nullptr;
    // With a null mapping and zero sizes, a failed or closed package reports an empty payload and
    // signature.
    mMapSize = mPayloadSize = mSignatureSize = 0;
}

SignedPackage::Status SignedPackage::open(const std::string& path)
{
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Status::FileNotFound;
    struct stat record
    {
    };
    if (fstat(fd, &record) != 0 || !S_ISREG(record.st_mode))
    {
        ::close(fd);
        return Status::FileNotFound;
    }
    // The trailer is 12 bytes at the very end of the file: the 4-byte length, then the 8-byte
    // magic.
    constexpr size_t kTrailer = sizeof(uint32_t) + sizeof(kSignedPackageMagic);
    const auto size = static_cast<size_t>(record.st_size);
    if (size < kTrailer)
    {
        ::close(fd);
        return Status::NoSignature;
    }
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return Status::FileNotFound;
    mData = static_cast<uint8_t*>(data);
    mMapSize = size;

    const uint8_t* trailer = mData + size - kTrailer;
    if (std::memcmp(trailer + sizeof(uint32_t), kSignedPackageMagic, sizeof(kSignedPackageMagic)) != 0)
    {
        close();
        return Status::NoSignature;
    }
    const uint32_t length = static_cast<uint32_t>(trailer[0]) | (static_cast<uint32_t>(trailer[1]) << 8) |
                            (static_cast<uint32_t>(trailer[2]) << 16) | (static_cast<uint32_t>(trailer[3]) << 24);
    // The signature must be nonempty and fit before the trailer. For example, a 1000-byte file
    // allows at most 988 bytes, and a length of 988 leaves an empty payload.
    if (length == 0 || length > size - kTrailer)
    {
        close();
        return Status::NoSignature;
    }
    mSignatureSize = length;
    mPayloadSize = size - kTrailer - length;
    return Status::Ok;
}

} // namespace mixora::platform
