#pragma once

// Helpers for the tests of threads, queues and reporters: capture of log
// lines, bounded waits and a gate that holds a task until it is opened.

#include "ZonLog.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace threadtest
{
// Generous bound for anything a test waits for; never a timing assertion.
constexpr std::chrono::seconds kPatience{30};

// Polls until pred holds or kPatience has passed; returns pred's last value.
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Collects every line the log writes to its default sink while it lives.
class LogCapture
{
public:
    LogCapture() { ZonLog_SetDebuggerOutputHook(&LogCapture::OnText, this); }
    ~LogCapture() { ZonLog_SetDebuggerOutputHook(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // Lines that contain the text.
    std::vector<std::string> Matching(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
        {
            if (line.find(text) != std::string::npos)
            {
                found.push_back(line);
            }
        }
        return found;
    }
    bool Contains(const std::string& text) const { return !Matching(text).empty(); }

private:
    static void OnText(void* user, const char* text, size_t length)
    {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines.emplace_back(text, length);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A one-shot gate: Wait blocks until Open was called (or kPatience passed).
class Gate
{
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [this] { return m_open; });
    }
    bool IsOpen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The index of a registered log channel, or -1.
inline int FindLogChannel(const char* name)
{
    for (int i = 0; i < kZonLogChannelCount; ++i)
    {
        const char* channelName = g_ZonLogChannels[i].name;
        if (channelName != nullptr && std::strcmp(channelName, name) == 0)
        {
            return i;
        }
    }
    return -1;
}
} // namespace threadtest
