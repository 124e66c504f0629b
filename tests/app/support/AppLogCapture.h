#pragma once

// Captures the lines that the program's copy of the debug log writes to the
// debugger output (its default sink), and puts the log's settings back to
// their defaults around a test.

#include "ZonLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace mixora::test
{

class AppLogCapture
{
public:
    AppLogCapture()
    {
        ZonLog_ResetToDefaults();
        ZonLog_SetDebuggerOutputHook(&AppLogCapture::Hook, this);
    }
    ~AppLogCapture()
    {
        ZonLog_SetDebuggerOutputHook(nullptr, nullptr);
        ZonLog_ResetToDefaults();
    }
    AppLogCapture(const AppLogCapture&) = delete;
    AppLogCapture& operator=(const AppLogCapture&) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    // The captured lines that contain the text.
    std::vector<std::string> LinesWith(const std::string& text)
    {
        std::vector<std::string> found;
        for (const auto& line : Lines())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    static void Hook(void* user, const char* text, size_t length)
    {
        auto* self = static_cast<AppLogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mLines.emplace_back(text, length);
    }

    std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace mixora::test
