// The firmware download: it moves on one step per status poll, and the
// device comes back with the image's version.

#include "UsbAudioDriver.h"

#include <algorithm>

namespace mixora::driver
{
namespace
{

// The version an image carries: the low nibbles of bytes 6, 8 and 10 (bytes
// that the image lacks count as 0).
uint16_t ImageVersion(const std::vector<uint8_t>& image)
{
    auto nibble = [&](size_t i) { return i < image.size() ? static_cast<uint16_t>(image[i] & 0x0F) : uint16_t(0); };
    return static_cast<uint16_t>((nibble(6) << 8) | (nibble(8) << 4) | nibble(10));
}

void Fail(Dfu& dfu, TSTATUS completion)
{
    dfu.state = TUSBAUDIO_DFU_FAILED;
    dfu.completion = completion;
}

void Advance(State& s)
{
    Dfu& dfu = s.dfu;
    switch (dfu.state)
    {
    case TUSBAUDIO_DFU_INITIALISING:
        dfu.state = TUSBAUDIO_DFU_PREPARING;
        break;
    case TUSBAUDIO_DFU_PREPARING:
        dfu.state = TUSBAUDIO_DFU_IN_PROGRESS;
        dfu.current = 0;
        break;
    case TUSBAUDIO_DFU_IN_PROGRESS:
    {
        if (dfu.behaviour.stall != 0)
            break;
        const uint32_t step =
            dfu.behaviour.bytesPerPoll != 0 ? dfu.behaviour.bytesPerPoll : std::max<uint32_t>(1, (dfu.total + 3) / 4);
        const uint32_t next = dfu.total - dfu.current > step ? dfu.current + step : dfu.total;
        if (dfu.behaviour.failAtBytes != 0 && next >= dfu.behaviour.failAtBytes)
        {
            dfu.current = std::min(dfu.behaviour.failAtBytes, dfu.total);
            Fail(dfu, TSTATUS_DFU_FAILED);
            break;
        }
        dfu.current = next;
        if (dfu.current == dfu.total)
        {
            dfu.state = dfu.behaviour.finalState == TUSBAUDIO_DFU_RESTARTING ? TUSBAUDIO_DFU_RESTARTING
                                                                             : TUSBAUDIO_DFU_SUCCEEDED;
            // The device restarts into the new firmware and enumerates again.
            if (Device* d = FindDevice(s, dfu.device))
            {
                d->revision = ImageVersion(dfu.image);
                d->updateMode = false;
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

TSTATUS DfuStatusLocked(State& s, uint32_t* state, uint32_t* current, uint32_t* total, TSTATUS* completion)
{
    if (!s.dfu.started)
        return TSTATUS_INVALID_STATE;
    if (state == nullptr)
        return TSTATUS_INVALID_PARAMETER;
    *state = s.dfu.state;
    if (current != nullptr)
        *current = s.dfu.current;
    if (total != nullptr)
        *total = s.dfu.total;
    if (completion != nullptr)
        *completion = s.dfu.completion;
    Advance(s);
    return TSTATUS_SUCCESS;
}

void DfuDeviceClosedLocked(State& s, uint32_t device)
{
    Dfu& dfu = s.dfu;
    if (!dfu.started || dfu.device != device || dfu.state < TUSBAUDIO_DFU_INITIALISING ||
        dfu.state > TUSBAUDIO_DFU_IN_PROGRESS)
        return;
    for (auto& [handle, id] : s.handles)
        if (id == device)
            return;
    // The last handle went away mid-download (or the device was unplugged):
    // the download breaks off.
    Fail(dfu, TSTATUS_DEVICE_REMOVED);
}

} // namespace mixora::driver
