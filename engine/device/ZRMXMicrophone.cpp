#include "ZRMXMicrophone.h"

#include <algorithm>

#include "TUsbAudioDspMixer.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMicrophone");

namespace
{

// The meter type and index of the microphone's input.
constexpr int kMicrophoneMeterType = 1;
constexpr int kMicrophoneMeterIndex = 0;
// Levels are in 1/100 dB; -60 dB is the bottom of the scale.
constexpr int16_t kLevelRange = 6000;

} // namespace

ZRMXMicrophone::ZRMXMicrophone(const std::string& name, ZRMXMicrophoneType type) : ZRMXMicrophoneBase(name, type) {}

ZRMXMicrophone::~ZRMXMicrophone()
{
    std::lock_guard<std::mutex> hold(m_dspLock);
    if (IsAudioUnitRunning())
        CloseMeteringClient();
    m_dsp.reset();
}

ZRAVResult ZRMXMicrophone::OpenMeteringClient()
{
    ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
    if (!usb.IsMicrophoneConnected(false))
        return ZRAVResult(ZRAVResult::Ok);
    std::lock_guard<std::mutex> hold(m_dspLock);
    m_dspFetched = false;
    m_dsp.reset(new TUsbAudioDspMixer(usb.Api()));
    // Only the input category of the microphone, at most two channels.
    m_dsp->capacities = {{0, 2, 0, 0, 0, 0}};
    TSTATUS status = m_dsp->Open(usb.GetDeviceHandle());
    if (status == 0)
        status = m_dsp->StartLevelMetering();
    if (status != 0)
    {
        ZON_ERR("ZRMXMicrophone::Init", "Level metering not started: 0x%08X", status);
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXMicrophone::CloseMeteringClient()
{
    m_dspFetched = false;
    if (!m_dsp)
        return;
    m_dsp->StopLevelMetering();
    m_dsp->Close();
}

ZRAVResult ZRMXMicrophone::Init()
{
    ZRAVResult result = OpenMeteringClient();
    if (result.Succeeded())
        result = ZRMXMicrophoneBase::Init();
    else
        ZRMXMicrophoneBase::Deinit();
    return result;
}

ZRAVResult ZRMXMicrophone::AudioUnitStart(ZRAVTimestamp)
{
    if (IsAudioUnitRunning())
        return ZRAVResult(ZRAVResult::Ok);
    // A stopped unit is still initialised but its client is closed: open it
    // again, so that the meters move after every stop and start (firmware
    // update, suspend and resume).
    ZRAVResult result(ZRAVResult::Ok);
    bool reopen = true;
    if (IsMicrophoneInitialized())
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        reopen = !m_dsp || !m_dsp->IsMeteringActive();
    }
    if (reopen)
        result = Init();
    ExchangeRunning(true);
    return result;
}

bool ZRMXMicrophone::AudioUnitStop()
{
    if (!IsAudioUnitRunning())
        return false;
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        CloseMeteringClient();
    }
    ExchangeRunning(false);
    return true;
}

double ZRMXMicrophone::ReadLevel()
{
    if (!IsAudioUnitRunning())
        return 0.0;
    int16_t level = TUsbAudioDspMixer::kNoMeterLevel;
    {
        std::lock_guard<std::mutex> hold(m_dspLock);
        if (m_dsp)
        {
            // A failed fetch leaves the data of the last one; without any,
            // there is no level to read.
            if (m_dsp->UpdateLevelMeterData() == 0)
                m_dspFetched = true;
            if (m_dspFetched)
                level = m_dsp->GetMeterLevel(kMicrophoneMeterType, kMicrophoneMeterIndex);
        }
    }
    const int16_t shifted = static_cast<int16_t>(level + kLevelRange);
    const int16_t clamped = std::clamp<int16_t>(shifted, 0, kLevelRange);
    return static_cast<double>(clamped) / kLevelRange;
}

double ZRMXMicrophone::GetMicrophoneVULevelChannel1()
{
    return ReadLevel();
}

double ZRMXMicrophone::GetMicrophoneVULevelChannel2()
{
    return ReadLevel();
}
