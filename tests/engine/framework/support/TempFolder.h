/*
 * Creates a unique folder under TMPDIR or /tmp on construction and deletes it with everything
 * inside on destruction, and offers helpers to build paths in it and to write and read whole files
 * as raw bytes.
 */
#pragma once

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.

#include <cstdlib>
#include <fstream>
#include <string>

#include <ftw.h>
#include <unistd.h>

class TempFolder
{
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X characters in
        // place.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mixora-test-XXXXXX";
        if (mkdtemp(&pattern[0]) != nullptr)
            m_path = pattern;
    }
    ~TempFolder()
    {
        // FTW_DEPTH visits contents before their folder, so each remove finds the folder empty.
        // FTW_PHYS removes links without following them.
        if (!m_path.empty())
            nftw(m_path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    // A copy would delete the same folder a second time.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Writes the bytes to the named file in the folder.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return path;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

    std::string m_path;
};
