/*
 * Provides a COM reference holder and a gtest fixture that resets the simulated machine around
 * each test and initialises COM on the test thread. The fixture's helpers chain: Client calls
 * Device, which calls Enumerator, and each releases its intermediate object through ComRef on
 * return.
 */
#pragma once

// Helpers for tests of the simulated machine.

#include "SimMachine.h"
#include "SimScenario.h"
#include "WinAudioClient.h"
#include "WinMmDevice.h"

#include <gtest/gtest.h>
#include <string>

namespace mixora::test
{

// Owns one COM reference and releases it.
template <class T>
class ComRef
{
public:
    ComRef() = default;
    // Copying is deleted so that each held reference is released exactly once.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }
    // Releases any held object before handing out the slot, so reusing a ComRef as an
    // out-parameter does not leak the old reference.
    T** Put()
    {
        Reset();
        return &mPtr;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* operator->() const { return mPtr; }
    T* Get() const { return mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    void Reset()
    {
        if (mPtr != nullptr)
            mPtr->Release();
        mPtr = nullptr;
    }

private:
    T* mPtr = nullptr;
};

// An empty machine for each test; COM initialised on the test's thread.
class SimFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting in both SetUp and TearDown keeps machine state from passing between tests.
        sim::ResetMachine();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override
    {
        sim::ResetMachine();
        CoUninitialize();
    }

    static sim::EndpointConfig Manual(EDataFlow flow, const std::string& name)
    {
        sim::EndpointConfig c;
        c.flow = flow;
        c.deviceDescription = name;
        c.interfaceName = "Test Audio";
        // With a manual clock, the endpoint advances only when a test calls sim::AdvanceTime, as
        // the waveOut tests do.
        c.clock = sim::ClockMode::Manual;
        return c;
    }

    void Enumerator(ComRef<IMMDeviceEnumerator>& out)
    {
        // A failing ASSERT here returns only from this helper, leaving out empty for the caller.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                         out.PutVoid()));
    }

    void Device(const std::string& id, ComRef<IMMDevice>& out)
    {
        ComRef<IMMDeviceEnumerator> e;
        Enumerator(e);
        // The id is widened byte by byte, so it must be ASCII.
        const std::u16string wide(id.begin(), id.end());
        ASSERT_EQ(S_OK, e->GetDevice(wide.c_str(), out.Put()));
    }

    void Client(const std::string& id, ComRef<IAudioClient>& out)
    {
        ComRef<IMMDevice> d;
        Device(id, d);
        ASSERT_EQ(S_OK, d->Activate(IID_IAudioClient, CLSCTX_INPROC_SERVER, nullptr, out.PutVoid()));
    }

    static WAVEFORMATEXTENSIBLE MixFormat(IAudioClient* client)
    {
        WAVEFORMATEX* mix = nullptr;
        EXPECT_EQ(S_OK, client->GetMixFormat(&mix));
        // Copies the mix format as WAVEFORMATEXTENSIBLE and frees the COM allocation, so the
        // caller owns nothing.
        WAVEFORMATEXTENSIBLE copy = *reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix);
        CoTaskMemFree(mix);
        return copy;
    }

    // 10 ms in nanoseconds, which is 480 frames at 48 kHz.
    static constexpr int64_t kPeriodNs = 10000000; // 10 ms
};

} // namespace mixora::test
