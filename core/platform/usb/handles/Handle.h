#pragma once
// An opened USB device that moves data: control, synchronous and asynchronous bulk transfers.
// Every implementation keeps this order of operations.

#include "core/platform/usb/async/AsyncContext.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::sys::usb {

class Handle {
public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    virtual ~Handle() = default;

    virtual std::int32_t setConfiguration(std::int32_t configuration) = 0;
    virtual std::int32_t claimInterface(std::int32_t interfaceNumber) = 0;
    virtual std::int32_t releaseInterface(std::int32_t interfaceNumber) = 0;
    virtual std::int32_t resetPipe(std::uint8_t endpoint) = 0;
    virtual std::int32_t reservedOperation1() = 0;
    virtual std::int32_t reservedOperation2() = 0;
    virtual std::int32_t reservedOperation3() = 0;
    // Bytes moved in the data stage (0 to length), or a negative status; bit 7 of the request
    // type gives the direction of the data stage.
    virtual std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                         std::uint16_t value, std::uint16_t index, void* data,
                                         std::uint16_t length,
                                         std::uint32_t timeoutMilliseconds) = 0;
    virtual std::int32_t abortPipe(std::uint8_t endpoint) = 0;
    virtual std::int32_t abortPipeAlias(std::uint8_t endpoint) = 0;
    // Synchronous transfers: bytes moved or a negative status.
    virtual std::int32_t writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                   std::int32_t timeoutMilliseconds) = 0;
    virtual std::int32_t readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                  std::int32_t timeoutMilliseconds) = 0;
    virtual std::int32_t transferSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                      std::int32_t timeoutMilliseconds) = 0;
    // A context for the endpoint, registered with the handle for its whole life; every context
    // must be created before any thread calls waitTransfers.
    virtual std::shared_ptr<AsyncContext> createAsyncContext(std::int32_t tag,
                                                             std::uint8_t endpoint) = 0;
    // Waits until a registered context's transfer ends; writes its tag and answers its wait.
    virtual std::int32_t waitTransfers(std::int32_t* tag, std::int32_t timeoutMilliseconds) = 0;
    // A text on the last failure, or null.
    virtual const char* getLastErrorText() = 0;
    // Index 0: the raw configuration descriptor and its size; other indices -1.
    virtual std::int32_t getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) = 0;
};

} // namespace vx::sys::usb
