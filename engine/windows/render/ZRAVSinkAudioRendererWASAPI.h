#pragma once

// The pipeline sink that plays audio on a Windows render endpoint in shared,
// event-driven mode. Buffers that reach its input pin go, on the pushing
// thread, into the ring buffer of its own audio converter (filter type 6),
// which converts them to the endpoint's format. The unit's audio thread
// wakes on every stream event, pulls one device period of frames from the
// converter and writes it into the endpoint buffer, or writes silence.
//
// Unit type 5 (the sink factory's) waits for the first buffer, keeps its
// clock within 100 ms of the arriving time stamps and asks the converter to
// drop stale audio before each pull; unit type 7 (the engine's bridges) is
// free-running with a larger ring buffer.
//
// Threads: the pushing thread runs PushBuffer, ProcessInputBuffer and
// InitWithFormat and so starts the stream; the audio thread pulls. The
// mutex guards the making and dropping of the converter; the two audio
// threads take no lock of this unit per buffer: the pushing thread finds
// the converter through a lock-free copy of the pointer, and the audio
// thread pulls from the converter it took when its loop started (the
// converter serialises its pulls with its own de-initialisation). Endpoint notifications
// arrive on threads of the audio service and only store the path and start
// a re-initialisation on a thread of its own, which holds the unit weakly
// and which Deinit and the destructor wait for.

#include "ZRAVAudioFormatConfiguration.h"
#include "ZRAVAudioWASAPI.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRAVReadMostly.h"
#include "ZRAVSink.h"
#include "ZRAVThrottledLog.h"
#include "ZonThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ZRAVAudioBuffer;
class ZRAVAudioConverter;

class ZRAVSinkAudioRendererWASAPI : public ZRAVSink, public ZRAVAudioWASAPI
{
public:
    static constexpr int32_t kUnitTypeSink = 5;
    static constexpr int32_t kUnitTypeBridge = 7;

    explicit ZRAVSinkAudioRendererWASAPI(const ZRAVSinkConfiguration& configuration);
    ~ZRAVSinkAudioRendererWASAPI() override;

    // The sink table, "Audio Mute", "Audio Format Configuration", "Audio
    // Renderer Device Path", "Audio Renderer Is Alive", "Common Observer".
    static KVCMap* GetMyObjectProperties();

    ZRAVResult Init() override;
    void Deinit() override;
    ZRAVResult SetUnitState(ZRAVUnitState target) override;
    // Records the buffer's time stamp, then the unit's push.
    using ZRAVSink::PushBuffer;
    ZRAVResult PushBuffer(int32_t pin, const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    ZRAVResult PushBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>& pin, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    ZRAVResult InitWithFormat(const ZRAVAudioFormat& format);
    // Takes effect at the next stream start; warns after Init.
    void SetAudioBufferSize(int64_t milliseconds) override;
    // Pauses (stopping the stream) and restores the state: the next buffer
    // starts a new stream on the current endpoint.
    ZRAVResult Reinit() override;
    // Reinit on a thread of its own that holds the unit weakly.
    void ReinitAsync() override;
    // True from a ReinitAsync until its thread has finished.
    bool IsReinitRunning() const { return m_reinitRunning.load(); }

    bool AcceptsVideo() override { return false; }
    bool AcceptsAudio() override { return true; }

    bool GetMute() const { return m_mute.load(); }
    void SetMute(bool mute) { m_mute.store(mute); }
    std::string GetFormatConfiguration() const;
    void SetFormatConfiguration(const std::string& json);
    std::string GetDevicePath() const;
    void SetDevicePath(const std::string& path);
    bool GetIsAlive() const { return true; }
    int32_t GetUnitType() const { return GetSinkType(); }
    // -1 while no buffer has arrived.
    int64_t GetLastReceivedTime() const { return m_lastReceived.load(); }
    // The clock of the render loop (µs); -1 before the first loop.
    int64_t GetRendererTime() const { return m_rendererTime.load(); }
    std::shared_ptr<ZRAVAudioConverter> GetConverter() const;
    // Frames written per cycle by the running loop; 0 before.
    uint32_t GetFramesPerCycle() const { return m_framesPerCycle.load(); }
    // Stream events the render loops have handled.
    uint64_t GetCycleCount() const { return m_cycleCount.load(); }

    // ZRAVAudioWASAPI.
    ZRAVResult GetDevice(IMMDevice** device) override;
    ZRAVResult StartAudioProcessing(IAudioClient* client) override;
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

private:
    // The stream buffer length in milliseconds: "Audio Buffer Size (ms)", or
    // 40 when that is not above 0.
    int64_t StreamBufferLength() const;
    // Whether the endpoint takes a stream buffer of that length in the format
    // (the endpoint's mix format when null): at least one device period,
    // since each cycle writes a period, and accepted by a trial Initialize
    // of a client that is released again. A refusal is logged once and kept,
    // so that the buffers that follow get it back without a new trial until
    // the length, the endpoint or the stream changes. Ok when no client can
    // be had or the trial fails for a reason other than the length (such as
    // a format the endpoint refuses): the stream start then finds out.
    ZRAVResult CheckBufferLength(int64_t milliseconds, const WAVEFORMATEX* format);
    // Whether a failed Initialize refused the buffer length.
    static bool IsBufferLengthRefusal(HRESULT hr);
    void DeinitRenderer();
    // Waits for a running re-initialisation (not on its own thread).
    void WaitForReinit();
    void StorePathFromNotification(const std::string& path);
    void NotifyAlive(bool alive);
    // One cycle's block into the endpoint buffer (converted for 32-bit
    // integer endpoints), or silence.
    void WriteBlock(BYTE* target, const std::shared_ptr<ZRAVAudioBuffer>& block, uint32_t frames,
                    const WAVEFORMATEXTENSIBLE& format);

    ZRAVAudioFormatConfiguration m_formatConfiguration;
    std::atomic<bool> m_mute{false};
    std::atomic<bool> m_useDefaultEndpoint{true};
    mutable CZonThreadMutex m_mutex;
    std::shared_ptr<ZRAVAudioConverter> m_converter;
    // The converter for the pushing thread; set with m_converter.
    ZRAVReadMostly<std::shared_ptr<ZRAVAudioConverter>> m_converterView;
    std::atomic<bool> m_formatChanged{false};
    std::atomic<int64_t> m_lastReceived{-1};
    std::atomic<int64_t> m_rendererTime{-1};
    std::atomic<uint32_t> m_framesPerCycle{0};
    std::atomic<uint64_t> m_cycleCount{0};
    // The buffer length that the endpoint refused (-1: none) and the HRESULT
    // of the refusal (written before the length).
    std::atomic<int64_t> m_refusedBufferLength{-1};
    std::atomic<int32_t> m_bufferLengthRefusal{0};
    ZRAVThrottledLog m_log;
    // "Audio Renderer Is Alive" as the audio thread notifies it.
    ZRAVPropertyKVPair m_alivePair;

    std::mutex m_reinitMutex;
    std::thread m_reinitThread;
    std::atomic<bool> m_reinitRunning{false};
    std::atomic<bool> m_reinitAgain{false};
};

// Registers the sink makers of types 5 and 7 (this unit) and 6 (the waveOut
// unit) with the manager's sink factory, and the audio filter makers; later
// calls do nothing. The renderers' and the capture unit's constructors call
// it; the platform part of the manager's initialisation should too.
void ZRAVAudioRenderers_RegisterMakers();
