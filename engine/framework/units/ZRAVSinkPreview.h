#pragma once

// A composite sink that forwards a video input (pin 0) and an audio input
// (pin 1) to two renderer sinks it creates through the sink factory. Its
// video renderer types have no unit in this engine, so its initialisation
// fails and it ends de-initialised.

#include <atomic>

#include "ZRAVSink.h"
#include "ZonThreadMutex.h"

class ZRAVSinkPreview : public ZRAVSink
{
public:
    explicit ZRAVSinkPreview(const ZRAVSinkConfiguration& configuration);
    ~ZRAVSinkPreview() override;

    // The sink table and the two renderer choices.
    static KVCMap* GetMyObjectProperties();

    bool AcceptsVideo() override { return true; }
    bool AcceptsAudio() override { return true; }

    // Passthrough input pins, then the video renderer (type 4 when the
    // alternative is chosen, else 3), then the audio renderer (6 or 5).
    ZRAVResult Init() override;
    void Deinit() override;
    ZRAVResult ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>& pin, int32_t pinNumber,
                                  const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;

    // Each setter stores the choice and re-initialises the sink on a thread
    // of its own.
    void SetAlternativeAudioRenderer(bool on);
    bool GetAlternativeAudioRenderer() const { return m_alternativeAudioRenderer.load(); }
    void SetAlternativeVideoRenderer(bool on);
    bool GetAlternativeVideoRenderer() const { return m_alternativeVideoRenderer.load(); }

    std::shared_ptr<ZRAVUnit> GetVideoRenderer();
    std::shared_ptr<ZRAVUnit> GetAudioRenderer();

private:
    void ReleaseRenderer(CZonThreadMutex& lock, std::shared_ptr<ZRAVUnit>& renderer);

    std::atomic<bool> m_alternativeAudioRenderer{false};
    std::atomic<bool> m_alternativeVideoRenderer{false};
    CZonThreadMutex m_videoRendererLock;
    std::shared_ptr<ZRAVUnit> m_videoRenderer;
    CZonThreadMutex m_audioRendererLock;
    std::shared_ptr<ZRAVUnit> m_audioRenderer;
};
