/*
 * Builds the preview sink. Init makes its input pins passthrough, then asks the manager's sink
 * factory for a video renderer and then an audio renderer. Each request uses a copy of this sink's
 * configuration whose type is chosen by the alternative flags. Buffers arriving on pin 0 or 1 are
 * pushed, under that renderer's lock, into input pin 0 of the matching renderer. Changing either
 * choice re-initialises the sink asynchronously, and Deinit releases both renderers before the
 * unit tear-down.
 */
#include "ZRAVSinkPreview.h"

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVManager.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVSink");

namespace
{
const std::string kAlternativeAudioRenderer("Alternative Audio Renderer");
const std::string kAlternativeVideoRenderer("Alternative Video Renderer");
} // namespace

ZRAVSinkPreview::ZRAVSinkPreview(const ZRAVSinkConfiguration& configuration)
    : ZRAVSink("ZRAVSinkPreview", GetMyObjectProperties(), configuration, 2)
{
    ZON_SCOPE_TRACE("ZRAVSinkPreview::ZRAVSinkPreview");
}

ZRAVSinkPreview::~ZRAVSinkPreview()
{
    ZON_SCOPE_TRACE("ZRAVSinkPreview::~ZRAVSinkPreview");
    // Only a unit not back in Uninitialized is torn down. The qualified call runs this class's
    // Deinit, which releases the renderers before the unit base, and exceptions are only logged.
    if (GetUnitState() != ZRAVUnitState::Uninitialized)
    {
        ZON_WRN("ZRAVSinkPreview::~ZRAVSinkPreview", "Deinit called in destructor");
        try
        {
            ZRAVSinkPreview::Deinit();
        }
        catch (...)
        {
            ZON_ERR("ZRAVSinkPreview::~ZRAVSinkPreview", "Exception when calling Deinit() in destructor");
        }
    }
}

KVCMap* ZRAVSinkPreview::GetMyObjectProperties()
{
    static KVCMap* table =
        KVCMap::Derive(ZRAVSink::GetMyObjectProperties(),
                       [](KVCMap& map)
                       {
                           map.Add(new KVCBoolProperty<ZRAVSinkPreview>(kAlternativeAudioRenderer, KVCAccessReadWrite,
                                                                        &ZRAVSinkPreview::SetAlternativeAudioRenderer,
                                                                        &ZRAVSinkPreview::GetAlternativeAudioRenderer));
                           map.Add(new KVCBoolProperty<ZRAVSinkPreview>(kAlternativeVideoRenderer, KVCAccessReadWrite,
                                                                        &ZRAVSinkPreview::SetAlternativeVideoRenderer,
                                                                        &ZRAVSinkPreview::GetAlternativeVideoRenderer));
                       });
    return table;
}

void ZRAVSinkPreview::SetAlternativeAudioRenderer(bool on)
{
    m_alternativeAudioRenderer.store(on);
    // Stores first, so the re-initialisation reads the new choice when it creates the renderer.
    ReinitAsync();
}

void ZRAVSinkPreview::SetAlternativeVideoRenderer(bool on)
{
    m_alternativeVideoRenderer.store(on);
    ReinitAsync();
}

std::shared_ptr<ZRAVUnit> ZRAVSinkPreview::GetVideoRenderer()
{
    CZonThreadMutexLock hold(m_videoRendererLock);
    return m_videoRenderer;
}

std::shared_ptr<ZRAVUnit> ZRAVSinkPreview::GetAudioRenderer()
{
    CZonThreadMutexLock hold(m_audioRendererLock);
    return m_audioRenderer;
}

ZRAVResult ZRAVSinkPreview::Init()
{
    ZRAVResult result = InitSink(ZRAVPinMode::Passthrough);
    if (result.Failed())
        return result;
    // A shared handle to this sink goes to the factory with each renderer request.
    std::shared_ptr<ZRAVUnit> self = GetSharedUnit();
    {
        // The lock is held across creation, so ProcessInputBuffer, which takes the same lock,
        // never sees the renderer mid-assignment.
        CZonThreadMutexLock hold(m_videoRendererLock);
        ZRAVSinkConfiguration configuration = GetSinkConfiguration();
        configuration.sinkType =
            m_alternativeVideoRenderer.load() ? ZRAVSinkTypeVideoRendererAlternative : ZRAVSinkTypeVideoRenderer;
        result = ZRAVManager::GetZRAVManager()->CreateSink(configuration, m_videoRenderer, self, true);
    }
    // The audio renderer is requested only if the video one succeeded. For example, with the video
    // flag false and the audio flag true, the requests are type 3 and then type 6.
    if (result.Succeeded())
    {
        CZonThreadMutexLock hold(m_audioRendererLock);
        ZRAVSinkConfiguration configuration = GetSinkConfiguration();
        configuration.sinkType =
            m_alternativeAudioRenderer.load() ? ZRAVSinkTypeAudioRendererWaveform : ZRAVSinkTypeAudioRendererWASAPI;
        result = ZRAVManager::GetZRAVManager()->CreateSink(configuration, m_audioRenderer, self, true);
    }
    // On failure, Deinit releases whichever renderer was already created, so a half-built preview
    // never stays marked initialised.
    if (result.Succeeded())
        SetInitialized(true);
    else
        Deinit();
    return result;
}

void ZRAVSinkPreview::ReleaseRenderer(CZonThreadMutex& lock, std::shared_ptr<ZRAVUnit>& renderer)
{
    // A null slot is left alone. The manager removes the renderer only if this sink owns it, but
    // the renderer is de-initialised and dropped in every case.
    CZonThreadMutexLock hold(lock);
    if (!renderer)
        return;
    if (IsOwnerOf(*renderer))
        ZRAVManager::GetZRAVManager()->RemoveUnit(renderer);
    renderer->Deinit();
    renderer.reset();
}

void ZRAVSinkPreview::Deinit()
{
    // Cleared first, so ProcessInputBuffer refuses buffers with ErrNotInitialized while the
    // renderers are being released; audio goes before video.
    SetInitialized(false);
    ReleaseRenderer(m_audioRendererLock, m_audioRenderer);
    ReleaseRenderer(m_videoRendererLock, m_videoRenderer);
    ZRAVUnit::Deinit();
}

ZRAVResult ZRAVSinkPreview::ProcessInputBuffer(const std::shared_ptr<ZRAVUnitPin>&, int32_t pinNumber,
                                               const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!IsInitialized())
        return ZRAVResult::ErrNotInitialized;
    if (GetUnitState() != ZRAVUnitState::Running)
        return ZRAVResult::ErrInvalidState;
    // Pin 0 feeds the video renderer and pin 1 the audio renderer, both into their input pin 0;
    // any other pin number gives ErrInvalidState. Holding the lock across the push makes a
    // concurrent release wait for it.
    if (pinNumber == 0 || pinNumber == 1)
    {
        CZonThreadMutexLock hold(pinNumber == 0 ? m_videoRendererLock : m_audioRendererLock);
        std::shared_ptr<ZRAVUnit>& renderer = pinNumber == 0 ? m_videoRenderer : m_audioRenderer;
        if (!renderer)
            return ZRAVResult::ErrNullPointer;
        return renderer->PushBuffer(0, buffer);
    }
    return ZRAVResult::ErrInvalidState;
}
