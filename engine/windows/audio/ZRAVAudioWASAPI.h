#pragma once

#include <mutex>

// The Windows audio client part shared by the WASAPI capture and render
// units: COM, the endpoint enumerator and its notification registration, the
// stop and audio events, the shared-mode client of one stream with its
// device format, and one audio thread.
//
// Threads: InitWASAPI, DeinitWASAPI and the whole run of the audio thread
// hold the base mutex, so de-initialisation waits for the thread to leave
// StartAudioProcessing. StartWASAPI, StopWASAPI, CheckFormat and
// GetAudioClient take no lock. The notification members are called on
// threads of the audio service.

#include "CZonThread.h"
#include "CZonVideoStatistics.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVDeviceDescriptor.h"
#include "ZRAVResult.h"
#include "ZonThreadMutex.h"

#include "WinAudioClient.h"
#include "WinMmDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZRAVDevicePropertiesWASAPI;
class ZRAVUnit;
class ZRAVDeviceCapabilitiesAudioCapture;

// The Windows forms of an audio format.
namespace ZRAVAudioFormatWindows
{
// 16 for 16-bit integer, 32 for float, 0 otherwise.
uint32_t GetBitsPerSample(const ZRAVAudioFormat& format);
// Int16 for 16, Float for 32, Unknown otherwise.
ZRAVAudioSampleType BitsToSampleType(uint32_t bits);
// Tag 3 for float, else 1; no channel mask.
void GetAsWaveFormatEx(const ZRAVAudioFormat& format, WAVEFORMATEX& out);
// How the samples of a Windows format are coded, from its tag or
// sub-format (never from the bit count alone).
enum class WaveSampleCoding
{
    Unknown,
    Int16,
    Int32,
    Float32,
};
WaveSampleCoding GetSampleCoding(const WAVEFORMATEXTENSIBLE& format);
} // namespace ZRAVAudioFormatWindows

class ZRAVAudioWASAPI : public IMMNotificationClient
{
public:
    ZRAVAudioWASAPI();
    ~ZRAVAudioWASAPI() override;

    ZRAVAudioWASAPI(const ZRAVAudioWASAPI&) = delete;
    ZRAVAudioWASAPI& operator=(const ZRAVAudioWASAPI&) = delete;

    ZRAVResult InitWASAPI();
    // Stops and joins the audio thread first. Safe to call more than once
    // and without InitWASAPI. The derived units call it from their Deinit
    // and destructors, so the thread never runs into a unit being destroyed.
    void DeinitWASAPI();
    virtual ZRAVResult StartWASAPI(uint64_t bufferLengthMs);
    virtual ZRAVResult StopWASAPI();
    // Opens the unit's endpoint; the reference passes to the caller.
    virtual ZRAVResult GetDevice(IMMDevice** device) = 0;
    // A new client on the unit's endpoint.
    virtual ZRAVResult GetAudioClient(IAudioClient** client);
    virtual ZRAVResult CheckFormat(const WAVEFORMATEXTENSIBLE* wanted, WAVEFORMATEXTENSIBLE* result, bool* changed);
    // The body of the audio thread.
    virtual void AudioThread();
    // The unit's processing loop, on the audio thread.
    virtual ZRAVResult StartAudioProcessing(IAudioClient* client) = 0;

    // IUnknown of the notification client. Release counts only: the units
    // live in shared ownership.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    bool IsFormatAgreed() const { return m_formatAgreed.load(); }
    bool IsStarted() const { return m_started.load(); }
    uint64_t GetBufferLengthMs() const { return m_bufferLengthMs.load(); }
    WAVEFORMATEXTENSIBLE GetDeviceFormat() const;

protected:
    static uint32_t AudioThreadEntry(void* user);
    // Requests a stop, sets the stop event and waits (bounded) until the
    // audio thread has ended; on the audio thread itself only requests.
    void StopAudioThread();

    // Creates and initialises the property unit of the unit's endpoint and
    // keeps it in m_device and *device; `owner` is the unit itself, `caller`
    // names it in the warning of a failed init, whose result is returned.
    ZRAVResult OpenDeviceProperties(const std::shared_ptr<ZRAVUnit>& owner, const char* caller,
                                    std::shared_ptr<ZRAVDevicePropertiesWASAPI>* device);

    IMMDeviceEnumerator* m_enumerator = nullptr;
    std::shared_ptr<ZRAVDevicePropertiesWASAPI> m_device;
    ZRAVDeviceDescriptor m_descriptor;
    std::shared_ptr<ZRAVDeviceCapabilitiesAudioCapture> m_audioCapabilities;
    CZonThread m_audioThread;
    // Serialises starting, stopping and joining m_audioThread: a device
    // change can start the thread while a tear-down stops it, and one thread
    // object must never be joined twice.
    std::mutex m_audioThreadControl;
    CZonThreadMutex m_mutex;
    CZonVideoStatistics m_statistics;
    // Guards the descriptor and the formats against the audio thread.
    mutable CZonThreadMutex m_descriptorMutex;
    WAVEFORMATEXTENSIBLE m_deviceFormat{};
    WAVEFORMATEXTENSIBLE m_wantedFormat{};
    std::atomic<uint64_t> m_bufferLengthMs{20};
    std::atomic<bool> m_formatAgreed{false};
    std::atomic<bool> m_started{false};
    // Counts stop requests; a thread ending with the count it started with
    // ended by itself.
    std::atomic<uint64_t> m_runGeneration{0};
    std::atomic<uint64_t> m_threadGeneration{0};
    HANDLE m_audioEvent = INVALID_HANDLE_VALUE;
    HANDLE m_stopEvent = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_loopback{false};
    std::atomic<int32_t> m_refs{1};
    HRESULT m_coInitResult = E_FAIL;
    bool m_coInitPending = false;
    bool m_notificationRegistered = false;
};
