#pragma once

// Captures what the debug log writes to the debugger output, and puts the
// log's settings and sinks back to their defaults around a test.

#include "ZonLog.h"

#include <mutex>
#include <string>
#include <vector>

class ZonLogCapture
{
public:
    ZonLogCapture()
    {
        ZonLog_ResetToDefaults();
        ZonLog_SetDebuggerOutputHook(&ZonLogCapture::Hook, this);
    }
    ~ZonLogCapture()
    {
        ZonLog_SetDebuggerOutputHook(nullptr, nullptr);
        ZonLog_ResetToDefaults();
    }
    ZonLogCapture(const ZonLogCapture&) = delete;
    ZonLogCapture& operator=(const ZonLogCapture&) = delete;

    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    // The one text captured since the last Clear; empty when there was
    // none or more than one.
    std::string Only()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_.size() == 1 ? texts_[0] : std::string();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.clear();
    }

private:
    static void Hook(void* user, const char* text, size_t length)
    {
        auto* self = static_cast<ZonLogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->texts_.emplace_back(text, length);
    }

    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Matches text against a pattern in which '#' stands for a digit and '_'
// for a digit or a blank; every other character stands for itself.
inline bool ZonLogMatches(const std::string& text, const std::string& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (pattern[i] == '#' ? !digit : pattern[i] == '_' ? !(digit || c == ' ') : c != pattern[i])
            return false;
    }
    return true;
}

// The patterns of the time-of-day field and of an elapsed-time field.
inline const std::string kZonLogStampPattern = "##:##:##.### ";
inline const std::string kZonLogElapsedPattern = "_#.__#.__# ";
