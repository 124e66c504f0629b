#pragma once

/*
 * Control API of the USB audio driver stand-in, for tests and for the
 * simulated machine: the simulated microphones on the USB bus, their
 * settings memory, the DSP mixer, sample rates, the firmware download, faults
 * on demand and what the driver received. Every function is thread-safe.
 *
 * Channel types are those of the DSP mixer: inputs 0, 1 (the microphone) and
 * 2 (the virtual playback channels, two per channel), outputs 4, 5 (the
 * headphones) and 6 (indices 0-1 the stream mix, 2-3 the monitor mix).
 *
 * MXDRV_CONTROL_ENTRIES lists the functions: X(name, return type, parameters).
 */

#include "TUsbAudioApi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MXDRV_DeviceConfig
{
    uint16_t vendorId;         /* 0: the maker's vendor id */
    uint16_t productId;        /* 110 to 115 for the family's models */
    uint16_t revision;         /* the firmware version, 0x123 for 1.2.3 */
    uint16_t reserved;
    uint32_t counted;          /* non-zero: flag TUSBAUDIO_DEVICE_FLAG_COUNTED set */
    const char* productName;   /* UTF-8; null: the model's name */
    const char* serialNumber;  /* UTF-8; null: made from the device id */
} MXDRV_DeviceConfig;

typedef struct MXDRV_DeviceInfo
{
    uint16_t vendorId;
    uint16_t productId;
    uint16_t revision;
    uint16_t reserved;
    uint32_t present;     /* plugged in */
    uint32_t openHandles; /* handles open on it */
} MXDRV_DeviceInfo;

/* One accepted crosspoint gain (kind 0) or output level (kind 1) change. */
typedef struct MXDRV_JournalEntry
{
    uint32_t kind;
    int32_t inputType;   /* 0 to 2; -1 for an output level */
    uint32_t inputIndex;
    int32_t outputType;  /* 4 to 6 */
    uint32_t outputIndex;
    int32_t value;       /* Q8.24 */
} MXDRV_JournalEntry;

/* How the firmware download proceeds: each TUSBAUDIO_GetDfuStatus poll moves
 * it on by one step, 1 (initialising), 2 (preparing), 3 (bytesPerPoll more
 * bytes each poll) and then finalState (4 or 5), when the device comes back
 * with the image's version. failAtBytes (non-zero) ends in state 6 when the
 * download reaches that many bytes; stall keeps state 3 without progress. */
typedef struct MXDRV_DfuBehaviour
{
    uint32_t bytesPerPoll; /* 0: a quarter of the image */
    uint32_t finalState;   /* 4 or 5 */
    uint32_t failAtBytes;
    uint32_t stall;
} MXDRV_DfuBehaviour;

/* Microphone signal kinds of MXDRV_SetMicrophoneSignal. */
#define MXDRV_SIGNAL_SILENCE 0u
#define MXDRV_SIGNAL_SINE 1u
#define MXDRV_SIGNAL_FROM_SCENARIO 2u

/* clang-format off */
#define MXDRV_CONTROL_ENTRIES(X) \
    /* No devices, factory state, no faults, no image, journals empty. */ \
    X(MXDRV_Reset, void, (void)) \
    /* Plugs a new device in; its id (1, 2, ...), 0 for a null config. */ \
    X(MXDRV_AddDevice, uint32_t, (const MXDRV_DeviceConfig* config)) \
    X(MXDRV_RemoveDevice, int, (uint32_t device)) \
    /* Unplugged devices stay known with their memory; their handles go stale. */ \
    X(MXDRV_UnplugDevice, int, (uint32_t device)) \
    X(MXDRV_PlugDevice, int, (uint32_t device)) \
    /* Switches between the model's normal and firmware-update product id. */ \
    X(MXDRV_SetFirmwareUpdateMode, int, (uint32_t device, int on)) \
    X(MXDRV_GetDeviceInfo, int, (uint32_t device, MXDRV_DeviceInfo* info)) \
    /* Settings memory (entity 0x33): 14 or 13 bytes by model. */ \
    X(MXDRV_GetSettingsBlock, uint32_t, (uint32_t device, uint8_t* buffer, uint32_t capacity)) \
    X(MXDRV_SetSettingsBlock, int, (uint32_t device, const uint8_t* buffer, uint32_t length)) \
    X(MXDRV_GetSettingsRequestCounts, int, (uint32_t device, uint32_t* gets, uint32_t* sets)) \
    /* The next `times` settings transfers move at most `bytes` bytes (times < 0: all). */ \
    X(MXDRV_SetTransferLimit, void, (uint32_t bytes, int32_t times)) \
    /* Calls of `call` ("TUSBAUDIO_SetDspProperty", or with a DSP command, \
       "TUSBAUDIO_GetDspProperty:301") fail with `status` after `skip` more \
       calls, `times` times (times < 0: until cleared). */ \
    X(MXDRV_SetFault, void, (const char* call, TSTATUS status, uint32_t skip, int32_t times)) \
    X(MXDRV_ClearFaults, void, (void)) \
    /* Each call of `call` waits `milliseconds` first (outside the driver's lock). */ \
    X(MXDRV_SetCallDelay, void, (const char* call, uint32_t milliseconds)) \
    X(MXDRV_GetCallCount, uint32_t, (const char* call)) \
    /* DSP mixer. */ \
    X(MXDRV_SetDspChannelCount, int, (uint32_t device, uint32_t command, uint32_t count)) \
    X(MXDRV_SetDspProtocol, int, (uint32_t device, uint32_t version, uint32_t second)) \
    X(MXDRV_GetCrosspointGain, int, (uint32_t device, int inputType, uint32_t inputIndex, int outputType, uint32_t outputIndex, int32_t* gain)) \
    X(MXDRV_SetCrosspointGain, int, (uint32_t device, int inputType, uint32_t inputIndex, int outputType, uint32_t outputIndex, int32_t gain)) \
    X(MXDRV_GetOutputLevel, int, (uint32_t device, int outputType, uint32_t outputIndex, int32_t* level)) \
    X(MXDRV_SetOutputLevel, int, (uint32_t device, int outputType, uint32_t outputIndex, int32_t level)) \
    /* Level metering: how many enables are outstanding (0: off). */ \
    X(MXDRV_GetMeteringEnables, int, (uint32_t device)) \
    /* The level a meter reports (1/100 dB), from the audio or an override. */ \
    X(MXDRV_GetMeterLevel, int, (uint32_t device, int type, uint32_t index, int16_t* level)) \
    X(MXDRV_SetMeterOverride, int, (uint32_t device, int type, uint32_t index, int16_t level)) \
    X(MXDRV_ClearMeterOverrides, void, (uint32_t device)) \
    /* The crosspoint gain and output level changes the DSP mixer accepted, \
       oldest first (entry 0), the last 4096 kept. */ \
    X(MXDRV_GetJournalSize, uint32_t, (uint32_t device)) \
    X(MXDRV_GetJournalEntry, int, (uint32_t device, uint32_t n, MXDRV_JournalEntry* entry)) \
    X(MXDRV_ClearJournal, void, (uint32_t device)) \
    /* Every DSP message received (accepted or not), the last 512 kept: its \
       bytes as received and whether it was a Set. */ \
    X(MXDRV_GetDspMessageCount, uint32_t, (uint32_t device)) \
    X(MXDRV_GetDspMessage, uint32_t, (uint32_t device, uint32_t n, uint8_t* buffer, uint32_t capacity, uint32_t* isSet)) \
    X(MXDRV_ClearDspMessages, void, (uint32_t device)) \
    /* Sample rates. */ \
    X(MXDRV_SetSampleRates, int, (uint32_t device, const uint32_t* rates, uint32_t count, uint32_t current)) \
    X(MXDRV_GetSampleRate, uint32_t, (uint32_t device)) \
    /* Firmware download. */ \
    X(MXDRV_SetDfuBehaviour, void, (const MXDRV_DfuBehaviour* behaviour)) \
    X(MXDRV_GetFirmwareImage, uint32_t, (uint8_t* buffer, uint32_t capacity)) \
    X(MXDRV_GetDfuState, int, (uint32_t* state, uint32_t* currentBytes, uint32_t* totalBytes)) \
    /* The microphone's own signal in the mixes: kind, frequency, amplitude. */ \
    X(MXDRV_SetMicrophoneSignal, void, (uint32_t kind, double frequency, double amplitude)) \
    /* Finds the driver's endpoints on the simulated machine again (it also \
       happens by itself whenever endpoints come or go). */ \
    X(MXDRV_AttachToMachine, void, (void))
/* clang-format on */

#define MXDRV_DECLARE_CONTROL_TYPE(name, ret, params) typedef ret(*name##_t) params;
MXDRV_CONTROL_ENTRIES(MXDRV_DECLARE_CONTROL_TYPE)
#undef MXDRV_DECLARE_CONTROL_TYPE

#ifdef __cplusplus
}
#endif
