#pragma once

// Firmware files and a scratch folder for the firmware update tests.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mixora::test
{

// A folder of its own below the system's temporary folder, removed with its
// content at the end of the scope.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mixora-fw-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = mPath + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The names of the entries in the folder.
    std::vector<std::string> Entries(const std::string& sub = std::string()) const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(mPath + "/" + sub, ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string mPath;
};

// A DFU file of `size` bytes: an image whose bytes 6, 8 and 10 carry the
// version's nibbles (0x123: 1.2.3), followed by a 16-byte suffix of 0xEE.
inline std::vector<uint8_t> FirmwareFile(size_t size, uint16_t version)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    auto put = [&](size_t i, unsigned nibble) {
        if (i < size)
            bytes[i] = static_cast<uint8_t>(0x30 | (nibble & 0x0F));
    };
    put(6, version >> 8);
    put(8, version >> 4);
    put(10, version);
    for (size_t i = size >= 16 ? size - 16 : 0; i < size; ++i)
        bytes[i] = 0xEE;
    return bytes;
}

} // namespace mixora::test
