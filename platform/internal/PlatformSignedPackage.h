#pragma once

// The signed package layout of this program (internal): payload, DER CMS
// SignedData (detached content over the payload), its length as a 32-bit
// little-endian number, the magic "MXSIGPK1". The file is mapped read-only,
// so a large package costs no heap.

#include <cstddef>
#include <cstdint>
#include <string>

namespace mixora::platform
{

inline constexpr char kSignedPackageMagic[8] = {'M', 'X', 'S', 'I', 'G', 'P', 'K', '1'};

class SignedPackage
{
public:
    enum class Status
    {
        Ok,
        FileNotFound,
        NoSignature,
    };

    SignedPackage() = default;
    ~SignedPackage();
    SignedPackage(const SignedPackage&) = delete;
    SignedPackage& operator=(const SignedPackage&) = delete;

    // Maps the file at the local path and finds its parts.
    Status open(const std::string& path);

    const uint8_t* payload() const { return mData; }
    size_t payloadSize() const { return mPayloadSize; }
    const uint8_t* signature() const { return mData + mPayloadSize; }
    size_t signatureSize() const { return mSignatureSize; }

private:
    void close();

    uint8_t* mData = nullptr;
    size_t mMapSize = 0;
    size_t mPayloadSize = 0;
    size_t mSignatureSize = 0;
};

} // namespace mixora::platform
