#pragma once

// The pipeline source that records from a Windows audio endpoint in shared
// mode. Unit type 5 captures a capture endpoint, driven by the stream's
// event, and sends each packet straight to output pin 0; unit type 4
// captures what a render endpoint plays (loopback), polled at half the
// buffer duration, through the source's delay filter, level meter and
// converter.
//
// Threads: the audio thread makes and delivers the buffers; the property
// accessors run on the caller's thread; endpoint notifications arrive on
// threads of the audio service and are ignored.

#include "ZRAVAudioWASAPI.h"
#include "ZRAVReadMostly.h"
#include "ZRAVSource.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ZRAVSourceAudioCaptureWASAPI : public ZRAVSource, public ZRAVAudioWASAPI
{
public:
    static constexpr int32_t kUnitTypeLoopback = 4;
    static constexpr int32_t kUnitTypeCapture = 5;

    explicit ZRAVSourceAudioCaptureWASAPI(int32_t unitType);
    ~ZRAVSourceAudioCaptureWASAPI() override;

    // The source table and "Device Path".
    static KVCMap* GetMyObjectProperties();

    ZRAVResult InitSource(ZRAVPinMode outputMode) override;
    void Deinit() override;
    // Buffers leave through output pin 0 in the mode InitSource was given.
    bool HasSeparateRingBufferOutput() const override { return false; }
    bool WantsRingBufferOutput() const override { return false; }
    ZRAVResult SetUnitState(ZRAVUnitState target) override;
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                             const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    // "Source Audio Gain": the endpoint's channel 0 volume; sets channels 0
    // and 1. Nothing without a device unit.
    void SetAudioGain(double gain) override;
    double GetAudioGain() const override;
    // -1: now. Resets the pin statistics and resynchronises the clock.
    void SetSourceStartTime(int64_t microseconds) override;
    // Capture clock = start time; flushes output pin 0's queue.
    virtual void Resync();

    void SetDevicePath(const std::string& path);
    std::string GetDevicePath() const;
    // The time stamp the next buffer gets (µs, engine clock); -1 before the
    // first stream start.
    int64_t GetCaptureClock() const;
    int32_t GetUnitType() const { return m_unitType; }

    // ZRAVAudioWASAPI.
    ZRAVResult GetDevice(IMMDevice** device) override;
    ZRAVResult StartAudioProcessing(IAudioClient* client) override;

    // IMMNotificationClient: all ignored.
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

private:
    void DeinitCapture();
    void DeliverPacket(const BYTE* data, UINT32 frames, DWORD flags, const WAVEFORMATEXTENSIBLE& format);
    std::shared_ptr<ZRAVDevicePropertiesWASAPI> GetDeviceUnit() const;

    // The source's internal filters as the audio thread and the delay
    // filter's worker use them. Kept apart from the child slots, whose lock
    // is held while a new filter's output pin gets its receiver: taking it
    // here, under that pin's delivery, would invert the two locks.
    struct Chain
    {
        std::shared_ptr<ZRAVUnit> delay;
        std::shared_ptr<ZRAVUnit> meter;
        std::shared_ptr<ZRAVUnit> converter;
    };
    Chain GetChain() const;

    const int32_t m_unitType;
    // Set by InitSource and DeinitCapture, read per packet by the audio
    // thread without a lock.
    ZRAVReadMostly<Chain> m_chain;
    // Time stamps come from whole frame counts since the clock's origin, so
    // packet sizes that do not divide the rate evenly do not drift.
    std::atomic<int64_t> m_clockOrigin{-1};
    std::atomic<uint64_t> m_clockFrames{0};
    std::atomic<uint32_t> m_clockRate{48000};
    std::atomic<ZRAVPinMode> m_lastOutputMode{ZRAVPinMode::Passthrough};
    // The packet converted to float, for integer endpoints (audio thread).
    std::vector<float> m_scratch;
};
