#pragma once
// The two tables that the host driver process and the core exchange at initialisation: the
// host's services (the USB services and four monitor services) and the core's 25 entry slots.
// Plain C layouts that the host fills and calls directly; their sizes are part of the contract.

#include "core/platform/usb/HostInterface.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// The monitor services: host entries 10 to 13. Their results are not used.
struct _MUXCOREDDI_MONITOR {
    std::int32_t (*pfnAnnounceMonitor)(void* hostDevice, std::uint32_t announcementValue,
                                       const std::uint8_t* descriptor3);
    std::int32_t (*pfnDeviceRemoving)(void* hostDevice);
    std::int32_t (*pfnMonitorArrived)(void* hostDevice, std::uint32_t target,
                                      std::uint32_t outputIndex, std::uint32_t outputTechnology);
    std::int32_t (*pfnMonitorDeparted)(void* hostDevice, std::uint32_t target);
};

// The host's 14 services, in order.
struct _MUXCOREDDI_HOST {
    _MUXCOREDDI_USB usb;
    _MUXCOREDDI_MONITOR monitor;
};

// A mode as the host sees it: no colour depth.
struct _MUXCOREDDI_MODE {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t refresh;
};

// A dirty rectangle as the host sends it: its edges.
struct _MUXCOREDDI_RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// The core's entry slots, filled by muxcoreInitialize. Booleans arrive in the low byte of a
// 32-bit argument. Slots 17 to 24 answer a failure to any call.
struct _MUXCOREDDI_ENTRY {
    std::int32_t (*ddiUsbDeviceArrived)(void* hostDevice);
    std::int32_t (*ddiUsbDeviceRemoved)(void* hostDevice);
    std::int32_t (*ddiPowerChanged)(std::uint32_t suspending);
    std::int32_t (*ddiSetDisplayReady)(std::uint32_t target);
    std::int32_t (*ddiAcquireBuffer)(std::uint32_t target, std::uint32_t* bufferIndex);
    void (*ddiPresentDirtyRects)(std::uint32_t target, std::uint32_t bufferIndex,
                                 const _MUXCOREDDI_RECT* rects, std::uint32_t count);
    void (*ddiSetMode)(std::uint32_t target, const _MUXCOREDDI_MODE* mode);
    void (*ddiAssignSurface)(std::uint32_t target, void* surface, std::uint32_t surfaceId,
                             std::uint32_t width, std::uint32_t height, std::uint32_t pitch);
    void (*ddiReleaseSurface)(std::uint32_t target, std::uint32_t surfaceId);
    void (*ddiFlush)(std::uint32_t target);
    void (*ddiGetEdid)(std::uint32_t target, std::uint32_t* size, std::uint8_t* buffer);
    void (*ddiGetModes)(std::uint32_t target, std::uint32_t* count, _MUXCOREDDI_MODE* buffer);
    void (*ddiSetDisplayState)(std::uint32_t target, std::uint32_t on);
    void (*ddiParseEdid)(std::uint32_t length, const std::uint8_t* bytes, std::uint32_t* count,
                         _MUXCOREDDI_MODE* buffer);
    void (*ddiGetDefaultModes)(std::uint32_t* count, _MUXCOREDDI_MODE* buffer);
    bool (*ddiDdcWrite)(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                        std::uint8_t* buffer);
    bool (*ddiDdcRead)(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                       std::uint8_t* buffer);
    std::int32_t (*ddiReserved[8])();
};

// The library's two exports.
using MuxcoreInitializeFunction = std::int32_t (*)(const _MUXCOREDDI_HOST* host,
                                                   _MUXCOREDDI_ENTRY* entry);
using MuxcoreUnloadFunction = std::int32_t (*)();

} // extern "C"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

// Results the host sees.
constexpr std::int32_t ResultInvalidArgument = -22;
constexpr std::int32_t ResultFailed = -1;
constexpr std::int32_t HresultOk = 0;
constexpr std::int32_t HresultInvalidArgument = static_cast<std::int32_t>(0x80070057u);
constexpr std::int32_t HresultFail = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t HresultNotImplemented = static_cast<std::int32_t>(0x80004001u);

// The host device, pipes and transfers are pointer-sized; the layouts are fixed for 64 bits.
static_assert(sizeof(void*) != 8 || sizeof(_MUXCOREDDI_HOST) == 112);
static_assert(sizeof(void*) != 8 || offsetof(_MUXCOREDDI_HOST, monitor) == 80);
static_assert(sizeof(void*) != 8 || sizeof(_MUXCOREDDI_ENTRY) == 200);
static_assert(sizeof(void*) != 8 || offsetof(_MUXCOREDDI_ENTRY, ddiDdcRead) == 16 * 8);
static_assert(sizeof(_MUXCOREDDI_MODE) == 12);
static_assert(sizeof(_MUXCOREDDI_RECT) == 16);

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
