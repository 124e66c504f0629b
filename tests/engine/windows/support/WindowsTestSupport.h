#pragma once

// Helpers for tests of the Windows audio units on the simulated machine.

#include "SimMachine.h"
#include "WinCom.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVManager.h"
#include "ZRAVMediaBufferDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace windows_test
{

// An empty simulated machine per test, COM on the test's thread and an
// initialised manager (buffers come from its pool).
class WindowsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::sim::ResetMachine();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ZRAVManager* manager = ZRAVManager::GetZRAVManager();
        if (!manager->IsInitialized())
            manager->Init();
    }
    void TearDown() override
    {
        mixora::sim::ResetMachine();
        CoUninitialize();
    }

    static mixora::sim::EndpointConfig Endpoint(EDataFlow flow, const std::string& description,
                                                const std::string& interfaceName)
    {
        mixora::sim::EndpointConfig c;
        c.flow = flow;
        c.deviceDescription = description;
        c.interfaceName = interfaceName;
        c.formFactor = flow == eCapture ? 4u : 1u;
        return c;
    }
};

// One received buffer: what the test needs of it.
struct ReceivedBuffer
{
    int64_t timestamp = 0;
    int64_t duration = 0;
    int64_t bytes = 0;
    int32_t sampleType = 0;
    uint32_t channels = 0;
    std::vector<uint8_t> data;
};

// A receiver on an output pin that keeps copies of what arrives and lets a
// test wait for a count.
class CollectingReceiver : public ZRAVMediaBufferDelegate
{
public:
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        ReceivedBuffer entry;
        entry.timestamp = buffer->GetTimestamp().GetUSeconds();
        entry.duration = buffer->GetDuration().GetUSeconds();
        if (auto audio = std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer))
        {
            if (std::shared_ptr<ZRAVAudioFormat> format = audio->GetAudioFormat())
            {
                entry.sampleType = format->GetSampleType().GetCode();
                entry.channels = format->GetNumChannels();
            }
        }
        std::shared_ptr<ZRAVBufferRAM> ram;
        {
            ZRAVBufferLock lock(buffer, ram);
            if (lock.IsLocked() && ram && ram->GetData())
            {
                entry.bytes = ram->GetDataSize();
                entry.data.assign(ram->GetData(), ram->GetData() + entry.bytes);
            }
        }
        std::lock_guard<std::mutex> hold(m_mutex);
        m_buffers.push_back(std::move(entry));
        m_changed.notify_all();
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "CollectingReceiver"; }

    // True when count buffers arrived within a generous time.
    bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, limit, [&] { return m_buffers.size() >= count; });
    }
    std::vector<ReceivedBuffer> Buffers()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_buffers;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedBuffer> m_buffers;
};

} // namespace windows_test
