/*
    QzMouV1: the mouse device library.

    One flat C interface: 31 exports, two records, one enumeration and two callback types.
    The records keep the Windows layout on every OS: paths and names are 16-bit code units
    (wchar_t on Windows, char16_t elsewhere) and version outputs are 32 bits wide.

    Device exports take the interface path and an error pointer first and return 1 on success,
    0 on failure. *err is set to ErrNotDone (-1) at entry and stays so on success; on failure it
    holds ErrNotReady (-2), ErrBadArgument (-3), ErrIoFailed (-4), 0 (write/read failed or the reply
    did not echo the command) or the error byte the mouse returned. The result, not *err, tells
    success. Every pointer may be null unless named as required.
*/
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#include <stddef.h>
#endif

#if defined(_WIN32)
#if defined(QZMOUV1_STATIC_CORE)
#define QZMOUV1_API
#elif defined(QZMOUV1_BUILDING_DLL)
#define QZMOUV1_API __declspec(dllexport)
#else
#define QZMOUV1_API __declspec(dllimport)
#endif
#else
#define QZMOUV1_API __attribute__ ((visibility ("default")))
#endif

/* 16-bit text unit of paths and names, and the 32-bit "unsigned long" of the Windows build. */
#if defined(_WIN32)
typedef wchar_t QzChar16;
typedef unsigned long QzULong32;
#elif defined(__cplusplus)
typedef char16_t QzChar16;
typedef uint32_t QzULong32;
#else
typedef uint16_t QzChar16;
typedef uint32_t QzULong32;
#endif

/* HWND on Windows; unused by the library and passed as null by the programs. */
typedef void* QzWindowHandle;

#ifdef __cplusplus
extern "C"
{
#endif

#define QZMOU_DEVICE_PATH_UNITS 260
#define QZMOU_MACRO_NAME_UNITS 28

    /* Error values written to *err besides the device error byte (0 to 255). */
    enum QzMouV1Error
    {
        ErrNotDone = -1,
        ErrNotReady = -2,
        ErrBadArgument = -3,
        ErrIoFailed = -4
    };

/* 32-bit enumeration; the value is the row of the supported-device table. */
#ifdef __cplusplus
    enum ConnectionType : int32_t
#else
enum ConnectionType
#endif
    {
        ConnectionUsb = 0,
        ConnectionRfDongle = 1,
        ConnectionBluetooth = 2,
        ConnectionNone = 3
    };
    typedef enum ConnectionType ConnectionType;

    /* Registration row and event record; identity is (vendorId, productId, usage, usagePage). */
    typedef struct tagQzMouseInfoStruct
    {
        uint16_t vendorId;
        uint16_t productId;
        uint16_t usage;
        uint16_t usagePage;
        int32_t connectionType;
        QzChar16 devicePath[QZMOU_DEVICE_PATH_UNITS];
        uint8_t resetNotice;
        uint8_t lightingNotice;
        uint8_t buttonNotice;
        uint16_t buttonIndex;
    } tagQzMouseInfoStruct;

    /* One macro event as the mouse stores it: type byte and five data bytes, packed. */
    typedef struct tagQzMouseMacroKeyData
    {
        uint8_t type;
        uint8_t data[5];
    } tagQzMouseMacroKeyData;

    /* The record is a temporary copy owned by the library, valid only during the call. */
    typedef void (*MouseDeviceCallback) (tagQzMouseInfoStruct* const record);
    typedef void (*FwUpdateProgressCallback) (int stage, int value);

    /* Settings commands. */
    QZMOUV1_API int QzMouV1_GetDeviceInfo (const QzChar16* devicePath, int* err, ConnectionType* type,
                                           QzULong32* version1, QzULong32* version2, QzULong32* version3,
                                           uint16_t* word, uint8_t* byte1, uint8_t* byte2, uint8_t* byte3,
                                           uint8_t* byte4, uint8_t* byte5, uint8_t* byte6, uint8_t* byte7,
                                           uint8_t* byte8, uint8_t* byte9, uint8_t* byte10);
    QZMOUV1_API int QzMouV1_SetDPI (const QzChar16* devicePath, int* err, uint8_t stage, uint8_t withValues,
                                    uint8_t dpi1, uint8_t dpi2, uint8_t dpi3, uint8_t dpi4, uint8_t dpi5);
    QZMOUV1_API int QzMouV1_SetReportRate (const QzChar16* devicePath, int* err, uint8_t rate);
    QZMOUV1_API int QzMouV1_SetSensorSnap (const QzChar16* devicePath, int* err, uint8_t on);
    QZMOUV1_API int QzMouV1_GetLightingInfo (const QzChar16* devicePath, int* err, uint8_t* mode, uint8_t* brightness,
                                             uint8_t* speed, uint8_t* reserved, uint8_t* colour1, uint8_t* colour2,
                                             uint8_t* colour3, uint8_t* colour4, uint8_t* colour5, uint8_t* colour6,
                                             uint8_t* colour7, uint8_t* colour8, uint8_t* colour9);
    QZMOUV1_API int QzMouV1_GetLightingInfoEx (const QzChar16* devicePath, int* err, uint8_t* mode, uint8_t* brightness,
                                               uint8_t* speed, uint8_t* reserved, uint8_t* variant, uint8_t* colour1,
                                               uint8_t* colour2, uint8_t* colour3, uint8_t* colour4, uint8_t* colour5,
                                               uint8_t* colour6, uint8_t* colour7, uint8_t* colour8, uint8_t* colour9,
                                               int* flag1, int* flag2, int* flag3, int* flag4);
    QZMOUV1_API int QzMouV1_SetLightingInfo (const QzChar16* devicePath, int* err, uint8_t mode, uint8_t brightness,
                                             uint8_t speed, uint8_t reserved, uint8_t colour1, uint8_t colour2,
                                             uint8_t colour3, uint8_t colour4, uint8_t colour5, uint8_t colour6,
                                             uint8_t colour7, uint8_t colour8, uint8_t colour9);
    QZMOUV1_API int QzMouV1_SetLightingInfoEx (const QzChar16* devicePath, int* err, uint8_t mode, uint8_t brightness,
                                               uint8_t speed, uint8_t reserved, uint8_t variant, uint8_t colour1,
                                               uint8_t colour2, uint8_t colour3, uint8_t colour4, uint8_t colour5,
                                               uint8_t colour6, uint8_t colour7, uint8_t colour8, uint8_t colour9,
                                               int flag1, int flag2, int flag3, int flag4);
    /* length is required (in: room in buffer, out: reply payload length + 5); the level is buffer[6]. */
    QZMOUV1_API int QzMouV1_GetBatteryLevel (const QzChar16* devicePath, int* err, uint8_t* buffer, uint16_t* length);
    QZMOUV1_API int QzMouV1_GetWirelessMouseConnectionStatus (const QzChar16* devicePath, int* err);
    QZMOUV1_API int QzMouV1_SetRFDonglePairing (const QzChar16* devicePath, int* err, int on);
    QZMOUV1_API int QzMouV1_ResetToManufactureSetting (const QzChar16* devicePath, int* err);
    /* Note the order: the part comes before the error pointer. */
    QZMOUV1_API int QzMouV1_ResetPartToDefault (const QzChar16* devicePath, uint32_t part, int* err);
    QZMOUV1_API int QzMouV1_StoreDataInExternalMemory (const QzChar16* devicePath, int* err, uint16_t productId,
                                                       int profile, int lighting, int buttons, int macroData,
                                                       uint8_t macroDataIndex, int macroName, uint8_t macroNameIndex);

    /* Button and macro commands. */
    QZMOUV1_API int QzMouV1_GetButtonsDefinition (const QzChar16* devicePath, int* err, uint8_t* function1,
                                                  uint8_t* key1, uint8_t* function2, uint8_t* key2, uint8_t* function3,
                                                  uint8_t* key3, uint8_t* function4, uint8_t* key4, uint8_t* function5,
                                                  uint8_t* key5, uint8_t* function6, uint8_t* key6, uint8_t* function7,
                                                  uint8_t* key7);
    QZMOUV1_API int QzMouV1_SetButtonRedefineKeyInfo (const QzChar16* devicePath, int* err, uint8_t button,
                                                      uint8_t function, uint8_t key, uint8_t option, uint8_t value,
                                                      uint8_t extra);
    QZMOUV1_API int QzMouV1_GetButtonsRedefinedKeyInfo (
        const QzChar16* devicePath, int* err, uint8_t* b1Byte1, uint8_t* b1Byte2, uint8_t* b1Byte3, uint8_t* b2Byte1,
        uint8_t* b2Byte2, uint8_t* b2Byte3, uint8_t* b3Byte1, uint8_t* b3Byte2, uint8_t* b3Byte3, uint8_t* b4Byte1,
        uint8_t* b4Byte2, uint8_t* b4Byte3, uint8_t* b5Byte1, uint8_t* b5Byte2, uint8_t* b5Byte3, uint8_t* b6Byte1,
        uint8_t* b6Byte2, uint8_t* b6Byte3, uint8_t* b7Byte1, uint8_t* b7Byte2, uint8_t* b7Byte3);
    QZMOUV1_API int QzMouV1_GetButtonsMacroKeyNumber (const QzChar16* devicePath, int* err, uint8_t* button1,
                                                      uint8_t* button2, uint8_t* button3, uint8_t* button4,
                                                      uint8_t* button5, uint8_t* button6, uint8_t* button7);
    QZMOUV1_API int QzMouV1_GetButtonsPressingCount (const QzChar16* devicePath, int* err, uint16_t* button1,
                                                     uint16_t* button2, uint16_t* button3, uint16_t* button4,
                                                     uint16_t* button5, uint16_t* button6, uint16_t* button7);
    /* count is required: the capacity of events on entry, the number read on success. */
    QZMOUV1_API int QzMouV1_GetMacroKeyData (const QzChar16* devicePath, int* err, uint8_t index,
                                             tagQzMouseMacroKeyData* events, uint16_t* count);
    QZMOUV1_API int QzMouV1_SetMacroKeyData (const QzChar16* devicePath, int* err, uint8_t index,
                                             tagQzMouseMacroKeyData* events, uint16_t count);
    /* name needs room for QZMOU_MACRO_NAME_UNITS + 1 units. */
    QZMOUV1_API int QzMouV1_GetMacroKeyNameInfo (const QzChar16* devicePath, int* err, uint8_t index, int* hasName,
                                                 uint16_t* languageId, QzChar16* name);
    QZMOUV1_API int QzMouV1_SetMacroKeyNameInfo (const QzChar16* devicePath, int* err, uint8_t index,
                                                 uint16_t languageId, const QzChar16* name);

    /* Registration. */
    QZMOUV1_API int QzMouV1_RegisterSupportedDevices (tagQzMouseInfoStruct* rows, int count,
                                                      MouseDeviceCallback arrival, MouseDeviceCallback removal,
                                                      MouseDeviceCallback notification);
    QZMOUV1_API void QzMouV1_UnregisterSupportedDevices (tagQzMouseInfoStruct* rows, int count);
    QZMOUV1_API void QzMouV1_UnregisterAllSupportedDevices (void);

    /* Monitoring. Mice already present arrive on the calling thread before the start returns. */
    QZMOUV1_API int QzMouV1_StartMonitoringDeviceChange (QzWindowHandle window);
    QZMOUV1_API void QzMouV1_StopMonitoringDeviceChange (void);

    /* Firmware update through the outside updater library. */
    QZMOUV1_API int QzMouV1_UpdateFW (const QzChar16* imagePath, FwUpdateProgressCallback progress);
    QZMOUV1_API int QzMouV1_GetFWUpdateLibraryVersion (QzChar16* out);
    /* 1 while the worker of an update is still inside the updater (its image may still be read),
       0 once it has returned; callers keep the image until then. */
    QZMOUV1_API int QzMouV1_IsFWUpdateRunning (void);

    /* Debug sink; does nothing. */
    QZMOUV1_API void QzMouV1_Debug (const QzChar16* format, ...);

#ifdef __cplusplus
} /* extern "C" */

static_assert (sizeof (QzChar16) == 2, "paths are 16-bit code units");
static_assert (sizeof (QzULong32) == 4, "version outputs are 32 bits");
static_assert (sizeof (ConnectionType) == 4, "ConnectionType is a 32-bit enumeration");
static_assert (sizeof (tagQzMouseInfoStruct) == 540, "tagQzMouseInfoStruct keeps its Windows size");
static_assert (offsetof (tagQzMouseInfoStruct, connectionType) == 8, "record layout");
static_assert (offsetof (tagQzMouseInfoStruct, devicePath) == 12, "record layout");
static_assert (offsetof (tagQzMouseInfoStruct, resetNotice) == 532, "record layout");
static_assert (offsetof (tagQzMouseInfoStruct, lightingNotice) == 533, "record layout");
static_assert (offsetof (tagQzMouseInfoStruct, buttonNotice) == 534, "record layout");
static_assert (offsetof (tagQzMouseInfoStruct, buttonIndex) == 536, "record layout");
static_assert (sizeof (tagQzMouseMacroKeyData) == 6, "macro events are six packed bytes");
#endif
