#pragma once

// Filter type 6: hands audio from the unit that feeds it to a consumer that
// needs another sample type, rate or channel layout. Buffers pushed into
// input pin 0 wait in its ring buffer; nothing leaves through the output
// pin. A consumer pulls through the pull interface: a number of frames in
// the configured output format, as a new buffer carrying a time stamp. The
// conversion runs through a chain of sound sockets (the audio socket over
// the ring buffer, adapted to the output sample type and rate), followed by
// the filter's own float channel mix.
//
// Threads: the pushing thread runs OnMediaFormatChanged from inside the
// queue's add (queue lock held); the consumer's thread pulls (converter
// mutex, then the queue's lock inside the chain); any thread sets the
// properties. The converter mutex is recursive. An announcement takes only
// the configuration lock (never around a queue read), and only while no
// input format is known; a later format is handed to the next pull, which
// rebuilds the chain under the mutex, so no two locks are taken in both
// orders.

#include "CCountedObject.h"
#include "CSidebandList.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVAudioFormatConfiguration.h"
#include "ZRAVFilter.h"
#include "ZRAVMediaFormatChangeDelegate.h"
#include "ZRAVThrottledLog.h"
#include "ZRAVUnitPullInterface.h"
#include "ZonThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CSoundPullSocket;
class ZRAVAudioSocket;
class ZRAVUnitInputPin;

class ZRAVAudioConverter : public ZRAVFilter, public ZRAVUnitPullInterface, public ZRAVMediaFormatChangeDelegate
{
public:
    static constexpr int32_t kConvertSampleType = 0x1;
    static constexpr int32_t kConvertRate = 0x2;
    static constexpr int32_t kMapChannels = 0x4;
    static constexpr int kMaxChannels = 8;
    using RouteMatrix = uint8_t[kMaxChannels][kMaxChannels];

    explicit ZRAVAudioConverter(const ZRAVFilterConfiguration& configuration);
    ~ZRAVAudioConverter() override;

    // The filter table, "Audio Format Configuration" and "Audio Converter
    // Mono Mix".
    static KVCMap* GetMyObjectProperties();

    // Resets both formats (the output format too: set it after Init), then
    // an input pin in PullRingBuffer mode whose queue announces formats to
    // this converter; Paused.
    ZRAVResult Init() override;
    void Deinit() override;

    // The pull interface; the pin index is ignored.
    ZRAVResult RequestAudioFrame(const ZRAVTimestamp& timestamp, const ZRAVDuration& duration,
                                 int32_t outputPin) override;
    ZRAVResult PullAudioFrame(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out, int64_t frameCount,
                              int32_t outputPin) override;
    ZRAVResult PullAudioFrameForDuration(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                         const ZRAVDuration& duration, int32_t outputPin) override;

    ZRAVResult OnMediaFormatChanged(const std::shared_ptr<ZRAVUnit>& sender,
                                    const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    ZRAVResult ConfigureForInputFormat(const ZRAVAudioFormat* format);
    ZRAVResult SetupChannelRouting(const ZRAVAudioFormat* format);
    ZRAVResult BuildSocketChain(const ZRAVAudioFormat* format);
    // Float only, at most 8 channels each, equal frame counts.
    static ZRAVResult MixChannels(const RouteMatrix& routes, const std::shared_ptr<ZRAVAudioBuffer>& input,
                                  const std::shared_ptr<ZRAVAudioBuffer>& output);

    std::string GetFormatConfiguration() const;
    void SetFormatConfiguration(const std::string& json);
    bool GetMonoMix() const { return m_monoMix.load(); }
    void SetMonoMix(bool on);

    bool IsInputFormatKnown() const { return m_inputFormatKnown.load(); }
    ZRAVAudioFormat GetInputFormat() const;
    ZRAVAudioFormat GetOutputFormat() const;
    int32_t GetAdaptationFlags() const { return m_flags.load(); }
    bool GetRoute(int input, int output) const;

protected:
    // Puts another socket at the end of the chain (a derived converter that
    // inserts its own processing); the next pull reads it.
    void ReplaceChainOutput(const CCountedPtr<CSoundPullSocket>& output);

private:
    // Back to the defaults; mutex held.
    void ResetLocked();
    // A format announced after the first: the next pull rebuilds for it.
    void TakePendingFormatLocked();
    // A read of the chain that failed with a socket status: the throttled
    // log line and the pull's result.
    ZRAVResult ChainFailed(int32_t code);

    std::atomic<bool> m_inputFormatKnown{false};
    ZRAVAudioFormat m_inputFormat;
    ZRAVAudioFormatConfiguration m_outputFormat;
    std::atomic<bool> m_monoMix{false};
    RouteMatrix m_routes{};
    mutable CZonThreadMutex m_mutex;
    // Guards the configuration (formats, routes, flags, chain) for writers
    // and for readers other than the pull; the pull reads it under m_mutex,
    // which every writer holds as well once a format is known. Never held
    // around a read of the queue. Order: m_mutex, then this.
    mutable CZonThreadMutex m_configMutex;
    std::atomic<int32_t> m_flags{0};
    CCountedPtr<ZRAVAudioSocket> m_audioSocket;
    // Input pin 0, looked up by Init outside the mutex: the chain reads it
    // without the unit's pin lock.
    std::weak_ptr<ZRAVUnitInputPin> m_inputPin;
    CCountedPtr<CSoundPullSocket> m_chainOutput;
    // Whether the chain's output passes the audio socket's frames through
    // untouched (same sample type and rate): the pull then reads the socket
    // itself, without a request through the chain. Guarded like the chain.
    bool m_directRead = false;
    // The pin the audio socket was given, held while the socket is, so that
    // a direct read takes no count of it. Guarded like the chain.
    std::shared_ptr<ZRAVUnitInputPin> m_socketPin;
    // The last pull's buffers (the chain's output and the channel mix),
    // made new in place by the next pull once their takers let go of them.
    // Used under m_mutex.
    std::shared_ptr<ZRAVAudioBuffer> m_staging;
    // The format of m_staging, written by each pull. Used under m_mutex.
    ZRAVAudioFormat m_stagedFormat;
    // The duration of the last staged size in the staged rate and frame
    // layout. Used under m_mutex.
    struct StagedDuration
    {
        int64_t size = -1;
        uint32_t rate = 0;
        uint32_t channels = 0;
        uint32_t bits = 0;
        ZRAVDuration duration;
    };
    StagedDuration m_stagedDuration;
    std::shared_ptr<ZRAVAudioBuffer> m_mixed;
    // The side-band list a pull's read fills, kept so that its node is
    // used again. Used under m_mutex.
    CSidebandList m_tags;
    ZRAVThrottledLog m_requestLog;
    ZRAVThrottledLog m_pullLog;
    ZRAVThrottledLog m_timestampLog;
    ZRAVThrottledLog m_chainLog;
    // Guards the pending format only; never held while calling out.
    std::mutex m_pendingMutex;
    std::shared_ptr<ZRAVAudioFormat> m_pendingFormat;
    // Whether a format is pending: every pull looks, without the mutex.
    std::atomic<bool> m_pendingSet{false};
};
