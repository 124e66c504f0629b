#pragma once

/*
 * The API of the microphone's USB audio driver library, as the engine calls
 * it and as the driver stand-in (platform/driver) exports it. Every function
 * returns a TSTATUS (0 on success) unless its return type says otherwise. A
 * device is addressed by a 32-bit handle; 0 is no device. Text is UTF-16.
 *
 * TUSBAUDIO_API_ENTRIES lists the 66 entry points in the order of the
 * engine's entry table: X(name, return type, parameter list).
 */

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Success is 0, and every failure here shares the high half 0xE001, so the low half numbers the
   failure from 1 (NOT_SUPPORTED) to 0xE (BUFFER_TOO_SMALL). */
typedef uint32_t TSTATUS;
typedef uint32_t TUsbAudioHandle;

/* The driver library's own failure statuses. The engine's values
 * (0xEE0000xx) never come from the library. */
#define TSTATUS_SUCCESS 0x00000000u
#define TSTATUS_NOT_SUPPORTED 0xE0010001u
#define TSTATUS_INVALID_HANDLE 0xE0010002u
#define TSTATUS_INVALID_PARAMETER 0xE0010003u
#define TSTATUS_INVALID_LENGTH 0xE0010004u
#define TSTATUS_INDEX_OUT_OF_RANGE 0xE0010005u
#define TSTATUS_DEVICE_REMOVED 0xE0010006u
#define TSTATUS_REQUEST_FAILED 0xE0010007u
#define TSTATUS_TIMEOUT 0xE0010008u
#define TSTATUS_INVALID_STATE 0xE0010009u
#define TSTATUS_METERING_OFF 0xE001000Au
#define TSTATUS_FILE_ERROR 0xE001000Bu
#define TSTATUS_NO_IMAGE 0xE001000Cu
#define TSTATUS_DFU_FAILED 0xE001000Du
#define TSTATUS_BUFFER_TOO_SMALL 0xE001000Eu

/* Flag of TUsbAudioDeviceProperties::flags: the device is one of the
 * microphones that the engine counts and opens. */
#define TUSBAUDIO_DEVICE_FLAG_COUNTED 0x10u

/* The 1040-byte record of TUSBAUDIO_GetDeviceProperties. */
typedef struct TUsbAudioDeviceProperties
{
    /* Each 16-bit field is followed by a 16-bit reserved pad, which puts the vendor at 0, the
       product at 4 and the revision at 8, so the strings start at 12. */
    uint16_t usbVendorId;        /* offset 0 */
    uint16_t reserved0;
    uint16_t usbProductId;       /* offset 4 */
    uint16_t reserved1;
    uint16_t usbRevision;        /* offset 8: the firmware revision */
    uint16_t reserved2;
    /* Each string array holds 128 UTF-16 units, which is 256 bytes, so the serial spans 12 to 267,
       the manufacturer 268 to 523 and the name 524 to 779. */
    char16_t serialNumber[128];  /* offset 12 */
    char16_t manufacturer[128];  /* offset 268 */
    char16_t productName[128];   /* offset 524, NUL-terminated */
    /* The flags start at 524 + 256 = 780 and take bytes 780 to 783. reserved3 then fills 784 to
       1039, which gives the 1040 bytes the assert checks. */
    uint32_t flags;              /* offset 780 (low byte): TUSBAUDIO_DEVICE_FLAG_* */
    uint8_t reserved3[256];
} TUsbAudioDeviceProperties;

/* DFU states of TUSBAUDIO_GetDfuStatus. */
#define TUSBAUDIO_DFU_IDLE 0u
#define TUSBAUDIO_DFU_INITIALISING 1u
#define TUSBAUDIO_DFU_PREPARING 2u
#define TUSBAUDIO_DFU_IN_PROGRESS 3u
/* A removal during RESTARTING (4) leaves the update as it is, because the in-flight check stops at
   IN_PROGRESS (3). */
#define TUSBAUDIO_DFU_RESTARTING 4u
#define TUSBAUDIO_DFU_SUCCEEDED 5u
#define TUSBAUDIO_DFU_FAILED 6u

/* clang-format off */
#define TUSBAUDIO_API_ENTRIES(X) \
    X(TUSBAUDIO_GetApiVersion, uint32_t, (void)) \
    X(TUSBAUDIO_CheckApiVersion, uint32_t, (uint32_t major, uint32_t minor)) \
    X(TUSBAUDIO_RegisterPnpNotification, TSTATUS, (void* arrivalEvent, void* removalEvent, void* window, uint32_t message, uint32_t flags)) \
    X(TUSBAUDIO_UnregisterPnpNotification, TSTATUS, (void)) \
    X(TUSBAUDIO_EnumerateDevices, TSTATUS, (void)) \
    X(TUSBAUDIO_GetDeviceCount, uint32_t, (void)) \
    X(TUSBAUDIO_OpenDeviceByIndex, TSTATUS, (uint32_t index, TUsbAudioHandle* handle)) \
    X(TUSBAUDIO_OpenDeviceByChannelIdString, TSTATUS, (const char16_t* channelId, TUsbAudioHandle* handle)) \
    X(TUSBAUDIO_CloseDevice, TSTATUS, (TUsbAudioHandle handle)) \
    X(TUSBAUDIO_GetDeviceProperties, TSTATUS, (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)) \
    X(TUSBAUDIO_GetDeviceInstanceIdString, TSTATUS, (TUsbAudioHandle handle, char16_t* buffer, uint32_t capacity)) \
    X(TUSBAUDIO_GetDeviceContainerIdString, TSTATUS, (TUsbAudioHandle handle, char16_t* buffer, uint32_t capacity)) \
    X(TUSBAUDIO_GetChannelIndexForChannelIdString, TSTATUS, (TUsbAudioHandle handle, const char16_t* channelId, uint32_t* isInput, uint32_t* index)) \
    X(TUSBAUDIO_GetChannelIdString, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t index, char16_t* buffer, uint32_t capacity)) \
    X(TUSBAUDIO_RegisterDeviceNotification, TSTATUS, (TUsbAudioHandle handle, uint32_t categories, void* event, uint32_t flags)) \
    X(TUSBAUDIO_ReadDeviceNotification, TSTATUS, (TUsbAudioHandle handle, uint32_t* eventType, uint8_t* data, uint32_t capacity, uint32_t* bytes)) \
    X(TUSBAUDIO_GetSupportedSampleRates, TSTATUS, (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count)) \
    X(TUSBAUDIO_GetCurrentSampleRate, TSTATUS, (TUsbAudioHandle handle, uint32_t* rate)) \
    X(TUSBAUDIO_SetSampleRate, TSTATUS, (TUsbAudioHandle handle, uint32_t rate)) \
    X(TUSBAUDIO_GetSupportedClockSources, TSTATUS, (TUsbAudioHandle handle, uint32_t capacity, void* sources, uint32_t* count)) \
    X(TUSBAUDIO_GetClockSourceStatus, TSTATUS, (TUsbAudioHandle handle, uint32_t clockSource, uint32_t* status)) \
    X(TUSBAUDIO_GetCurrentClockSource, TSTATUS, (TUsbAudioHandle handle, void* source)) \
    X(TUSBAUDIO_SetCurrentClockSource, TSTATUS, (TUsbAudioHandle handle, uint32_t clockSource)) \
    X(TUSBAUDIO_GetSupportedStreamFormats, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t capacity, void* formats, uint32_t* count)) \
    X(TUSBAUDIO_GetCurrentStreamFormat, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, void* format)) \
    X(TUSBAUDIO_SetCurrentStreamFormat, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t formatId)) \
    X(TUSBAUDIO_GetStreamFormatSelectionMode, TSTATUS, (TUsbAudioHandle handle, uint32_t* mode)) \
    X(TUSBAUDIO_GetChannelProperties, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t capacity, void* channels, uint32_t* count)) \
    X(TUSBAUDIO_GetChannelInfo, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t index, void* info)) \
    X(TUSBAUDIO_GetVolumeMuteInfo, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t channel, void* info)) \
    X(TUSBAUDIO_GetVolume, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t channel, int16_t* volume)) \
    X(TUSBAUDIO_SetVolume, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t channel, int16_t volume)) \
    X(TUSBAUDIO_GetMute, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t channel, uint32_t* mute)) \
    X(TUSBAUDIO_SetMute, TSTATUS, (TUsbAudioHandle handle, uint32_t isInput, uint32_t channel, uint32_t mute)) \
    X(TUSBAUDIO_GetUsbConfigDescriptor, TSTATUS, (TUsbAudioHandle handle, uint8_t* buffer, uint32_t capacity, uint32_t* bytes)) \
    X(TUSBAUDIO_GetUsbStringDescriptorString, TSTATUS, (TUsbAudioHandle handle, uint8_t index, uint16_t language, char16_t* buffer, uint32_t capacity)) \
    X(TUSBAUDIO_AudioControlRequestSet, TSTATUS, (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel, const void* buffer, uint32_t length, uint32_t* bytes, uint32_t timeoutMs)) \
    X(TUSBAUDIO_AudioControlRequestGet, TSTATUS, (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel, void* buffer, uint32_t length, uint32_t* bytes, uint32_t timeoutMs)) \
    X(TUSBAUDIO_ClassVendorRequestOut, TSTATUS, (TUsbAudioHandle handle, uint8_t recipient, uint8_t type, uint8_t request, uint16_t value, uint16_t index, const void* buffer, uint32_t length, uint32_t* bytes, uint32_t timeoutMs)) \
    X(TUSBAUDIO_ClassVendorRequestIn, TSTATUS, (TUsbAudioHandle handle, uint8_t recipient, uint8_t type, uint8_t request, uint16_t value, uint16_t index, void* buffer, uint32_t length, uint32_t* bytes, uint32_t timeoutMs)) \
    X(TUSBAUDIO_GetDriverInfo, TSTATUS, (void* info)) \
    X(TUSBAUDIO_GetASIOInstanceInfo, TSTATUS, (uint32_t capacity, void* instances, uint32_t* count)) \
    X(TUSBAUDIO_SetASIOBufferPreferredSize, TSTATUS, (uint32_t sizeUs)) \
    X(TUSBAUDIO_SetPreferredASIODevice, TSTATUS, (TUsbAudioHandle handle)) \
    X(TUSBAUDIO_ClearPreferredASIODevice, TSTATUS, (void)) \
    X(TUSBAUDIO_GetDeviceUsbMode, TSTATUS, (TUsbAudioHandle handle, uint32_t* mode)) \
    X(TUSBAUDIO_GetClientInfo, TSTATUS, (uint32_t capacity, void* clients, uint32_t* count)) \
    X(TUSBAUDIO_GetDeviceStreamingMode, TSTATUS, (TUsbAudioHandle handle, uint32_t* mode)) \
    X(TUSBAUDIO_SetDeviceStreamingMode, TSTATUS, (TUsbAudioHandle handle, uint32_t mode, uint32_t flags)) \
    X(TUSBAUDIO_LoadFirmwareImageFromBuffer, TSTATUS, (const uint8_t* buffer, uint32_t length, uint32_t flags)) \
    X(TUSBAUDIO_LoadFirmwareImageFromFile, TSTATUS, (const char16_t* path, uint32_t flags)) \
    X(TUSBAUDIO_GetFirmwareImageSize, TSTATUS, (uint32_t* size)) \
    X(TUSBAUDIO_UnloadFirmwareImage, TSTATUS, (void)) \
    X(TUSBAUDIO_GetFirmwareImage, TSTATUS, (uint8_t* buffer, uint32_t capacity)) \
    X(TUSBAUDIO_StartDfuDownload, TSTATUS, (uint32_t deviceIndex, uint32_t flags, uint32_t reserved)) \
    X(TUSBAUDIO_StartDfuUpload, TSTATUS, (uint32_t deviceIndex, uint32_t flags, uint32_t reserved)) \
    X(TUSBAUDIO_StartDfuRevertToFactoryImage, TSTATUS, (uint32_t deviceIndex, uint32_t flags, uint32_t reserved)) \
    X(TUSBAUDIO_GetDfuStatus, TSTATUS, (uint32_t* state, uint32_t* currentBytes, uint32_t* totalBytes, TSTATUS* completionStatus)) \
    X(TUSBAUDIO_EndDfuProc, TSTATUS, (void)) \
    X(TUSBAUDIO_GetDspProperty, TSTATUS, (TUsbAudioHandle handle, void* buffer, uint32_t length)) \
    X(TUSBAUDIO_SetDspProperty, TSTATUS, (TUsbAudioHandle handle, const void* buffer, uint32_t length)) \
    X(TUSBAUDIO_QueryDriverStatistics, TSTATUS, (void* statistics, uint32_t capacity)) \
    X(TUSBAUDIO_ResetDriverStatistics, TSTATUS, (void)) \
    X(TUSBAUDIO_QueryDeviceStatistics, TSTATUS, (TUsbAudioHandle handle, void* statistics, uint32_t capacity)) \
    X(TUSBAUDIO_StatusCodeStringW, const char16_t*, (TSTATUS status)) \
    X(TUSBAUDIO_StatusCodeStringA, const char*, (TSTATUS status))
/* clang-format on */

/* Pointer types of the entries: TUSBAUDIO_GetApiVersion_t, ... */
#define TUSBAUDIO_DECLARE_ENTRY_TYPE(name, ret, params) typedef ret(*name##_t) params;
/* Each entry expands to a pointer type named after it with _t pasted on. For example,
   TUSBAUDIO_GetDeviceCount_t is uint32_t (*)(void), and the parenthesised params become the
   pointer's parameter list. TUSBAUDIO_ENTRY_COUNT below is a separate literal and is not counted
   from the list, so adding or removing an entry means changing it as well. */
TUSBAUDIO_API_ENTRIES(TUSBAUDIO_DECLARE_ENTRY_TYPE)
#undef TUSBAUDIO_DECLARE_ENTRY_TYPE

#define TUSBAUDIO_ENTRY_COUNT 66

#ifdef __cplusplus
}
/* These checks run only in C++ translation units, after the extern "C" block closes. Any change to
   field sizes or padding has to keep the record at 1040 bytes. */
static_assert(sizeof(TUsbAudioDeviceProperties) == 1040, "the device record is 1040 bytes");
/* 524 follows from 12 + 2 × 256, the serial and manufacturer arrays. */
static_assert(__builtin_offsetof(TUsbAudioDeviceProperties, productName) == 524, "product name at 524");
/* 780 = 524 + 256, right after the product name, with no padding because 780 is already a multiple
   of four. */
static_assert(__builtin_offsetof(TUsbAudioDeviceProperties, flags) == 780, "flags at 780");
#endif
