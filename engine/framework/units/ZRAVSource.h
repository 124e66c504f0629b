#pragma once

// The base of every unit that produces media: output pins, no input pins.
// A subclass captures and hands each buffer to OnMediaBuffer (or to its
// internal filters, whose output comes back through OnMediaBuffer), answers
// the two ring-buffer questions, and marks itself initialised once its own
// InitSource succeeded (or calls Deinit). The video properties only store
// or return their values.

#include <array>
#include <atomic>
#include <cstdint>

#include "ZRAVChildUnitSlot.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVSourceInterface.h"
#include "ZRAVUnit.h"
#include "ZRCSizeInteger.h"

class ZRAVSource : public ZRAVUnit, public ZRAVSourceInterface, public ZRAVMediaBufferDelegate
{
public:
    // The name of the test-generator sources the manager lists.
    static constexpr const char* kTestGeneratorName = "A/V Test Generator";

    // No table: the source table.
    ZRAVSource(const std::string& name, KVCMap* properties, const ZRAVSourceKind& kind, int32_t outputPins);
    ~ZRAVSource() override;

    // The unit table and the thirteen source keys.
    static KVCMap* GetMyObjectProperties();

    virtual double GetVideoFramerate() const;
    virtual ZRCSizeInteger GetVideoSize() const;
    virtual void SetSupportsInterlacedFormats(bool on);
    virtual bool GetSupportsInterlacedFormats() const;
    virtual bool GetSupportsPictureSettings() const;
    virtual void SetEnableSourceCopy(bool on);
    virtual bool GetEnableSourceCopy() const;
    virtual void SetMuteAudio(bool on);
    virtual bool GetMuteAudio() const;
    virtual void SetMuteVideo(bool on);
    virtual bool GetMuteVideo() const;
    // The base ignores the gain and reads 0.0.
    virtual void SetAudioGain(double gain);
    virtual double GetAudioGain() const;
    // Stores the delay, hands it to the delay filter, moves the start time
    // to now and flushes output pin 0's queue.
    virtual void SetAudioDelay(int64_t milliseconds);
    virtual int64_t GetAudioDelay() const;
    virtual void SetAudioBufferSize(int64_t milliseconds);
    virtual int64_t GetAudioBufferSize() const;
    virtual void SetTimestampWatchdog(bool on);
    virtual bool GetTimestampWatchdog() const;
    virtual bool IsSupportedResolution() const;
    // A hook no unit gives behaviour.
    virtual void SourceHook();
    // Resets the pin statistics, then stores the time (µs, engine clock).
    virtual void SetSourceStartTime(int64_t microseconds);
    virtual int64_t GetSourceStartTime() const;
    // Each creates one internal filter owned by this source in its slot
    // (the slot's previous unit is released first).
    virtual ZRAVResult CreateAudioConverter();
    virtual ZRAVResult CreateDelayFilter();
    virtual ZRAVResult CreateLevelmeter();
    virtual ZRAVResult CreateOutputFilter(const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver);

    // ZRAVUnitPullInterface.
    ZRAVResult RequestAudioFrame(const ZRAVTimestamp& timestamp, const ZRAVDuration& duration,
                                 int32_t outputPin) override;
    ZRAVResult PullAudioFrame(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out, int64_t frameCount,
                              int32_t outputPin) override;
    ZRAVResult PullAudioFrameForDuration(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                         const ZRAVDuration& duration, int32_t outputPin) override;
    // ZRAVSourceInterface. InitSource creates the pins (no inputs) and
    // switches the ring-buffer output; it sets no state.
    ZRAVResult InitSource(ZRAVPinMode outputMode) override;
    int32_t GetSourceType() const override { return m_sourceType; }
    int32_t GetSourceUsage() const override { return m_sourceUsage; }

    // While Running: output pin 0; otherwise ErrInvalidState.
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                             const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    std::string GetDelegateName() override { return GetFriendlyName(); }

    // InitSource with the stored output pin mode.
    ZRAVResult Init() override;
    // Releases the eight slots, then the unit's Deinit.
    void Deinit() override;

    ZRAVPinMode GetOutputPinMode() const { return m_outputPinMode.load(); }
    // Slots: three for subclasses, converter, delay, level meter, output
    // filter, one more for subclasses.
    static constexpr size_t kSlotAudioConverter = 3;
    static constexpr size_t kSlotDelayFilter = 4;
    static constexpr size_t kSlotLevelmeter = 5;
    static constexpr size_t kSlotOutputFilter = 6;
    static constexpr size_t kSlotCount = 8;
    ZRAVChildUnitSlot& GetChildUnitSlot(size_t index) { return m_slots[index < kSlotCount ? index : kSlotCount - 1]; }

protected:
    // This source as the receiver of its internal filters.
    std::shared_ptr<ZRAVMediaBufferDelegate> GetSharedDelegate();

private:
    ZRAVResult CreateFilterInSlot(size_t slot, int32_t filterType,
                                  const std::shared_ptr<ZRAVMediaBufferDelegate>& receiver);
    // The pin a pull or request with that index goes to; -1 chooses.
    int32_t ResolvePullPin(int32_t outputPin) const;
    void DeinitSource();

    std::atomic<bool> m_supportsInterlacedFormats{true};
    std::atomic<bool> m_enableSourceCopy{false};
    std::atomic<bool> m_muteAudio{false};
    std::atomic<bool> m_muteVideo{false};
    std::atomic<int64_t> m_audioDelay{0};
    std::atomic<int64_t> m_audioBufferSize{-1};
    std::atomic<bool> m_timestampWatchdog{true};
    const int32_t m_sourceType;
    const int32_t m_sourceUsage;
    std::atomic<ZRAVPinMode> m_outputPinMode{ZRAVPinMode::Pull};
    std::atomic<int64_t> m_sourceStartTime{-1};
    std::array<ZRAVChildUnitSlot, kSlotCount> m_slots;
};
