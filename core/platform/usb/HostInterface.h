#pragma once
// What the host driver process lends the core for USB: the ten USB services at the head of its
// host table, the record it shares with the core for every asynchronous transfer, and the type
// its failure statuses are raised as. Plain C layouts: the host fills and reads them directly.

#include <cstddef>
#include <cstdint>

extern "C" {

// A negative host status, raised as a value of this type by the USB objects while a device is
// built (descriptors) or a string descriptor is read.
enum _MUXCORE_STATUS : std::int32_t { MUXCORE_STATUS_SUCCESS = 0 };

// The record of one asynchronous transfer. The core lowers the event and sets the counts before
// it submits; from the submission until the host signals the event the host owns it and the
// transfer's buffer, and may write both at any time.
struct _MUXCOREDDI_COMPLETION {
    void* event;                   // manual-reset event the host signals when the transfer ended
    std::uint64_t reserved;        // zero
    void* transfer;                // the host's transfer object, given back to cancel it
    std::int32_t bytesTransferred; // 0 before submission
    std::int32_t status;           // -1 before submission; negative: the transfer failed
};

// The USB services, in the host table's order. The host device, pipe and transfer objects are
// the host's own opaque objects. Every entry answers a signed status, negative on failure.
struct _MUXCOREDDI_USB {
    std::int32_t (*pfnOpenDevice)(void* hostDevice, std::uint8_t* descriptor18);
    std::int32_t (*pfnGetStringDescriptor)(void* hostDevice, std::uint8_t index, char16_t* buffer,
                                           std::uint16_t* lengthInCharacters);
    std::int32_t (*pfnGetConfigDescriptor)(void* hostDevice, std::uint8_t* buffer,
                                           std::uint16_t* sizeInBytes);
    std::int32_t (*pfnResetPipe)(void* hostDevice, std::uint8_t pipeIndex);
    std::int32_t (*pfnControlTransfer)(void* hostDevice, const std::uint8_t* setupPacket,
                                       void* data, std::uint16_t* bytesMoved,
                                       std::uint32_t timeoutMilliseconds);
    std::int32_t (*pfnGetPipe)(void* hostDevice, std::uint8_t endpoint, void** pipe);
    std::int32_t (*pfnSubmitWrite)(void* pipe, const void* data, std::uint32_t length,
                                   _MUXCOREDDI_COMPLETION* completion);
    std::int32_t (*pfnSubmitRead)(void* pipe, void* data, std::uint32_t length,
                                  _MUXCOREDDI_COMPLETION* completion);
    std::int32_t (*pfnCancelTransfer)(void* transfer);
    std::int32_t (*pfnAbortPipe)(void* pipe);
};

} // extern "C"

namespace vx::sys::usb {

using TransferCompletion = _MUXCOREDDI_COMPLETION;

static_assert(sizeof(void*) != 8 || sizeof(_MUXCOREDDI_COMPLETION) == 32);
static_assert(sizeof(void*) != 8 || offsetof(_MUXCOREDDI_COMPLETION, transfer) == 16);
static_assert(offsetof(_MUXCOREDDI_COMPLETION, bytesTransferred) == 2 * sizeof(void*) + 8);
static_assert(sizeof(void*) != 8 || sizeof(_MUXCOREDDI_USB) == 80);

} // namespace vx::sys::usb
