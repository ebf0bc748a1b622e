#pragma once
// A handle whose bulk and control traffic goes to an in-process LoopbackDevice instead of USB.
// Adds no lock: callers serialise as they do for a real handle.

#include "core/platform/usb/handles/Handle.h"
#include "core/platform/usb/simulators/LoopbackDevice.h"

#include <cstdint>
#include <memory>

namespace vx::sys::usb {

class IAsyncContextFatory {
public:
    virtual ~IAsyncContextFatory() = default;
    virtual std::shared_ptr<AsyncContext> create(LoopbackDevice& device, std::uint8_t endpoint) = 0;
};

// Makes LoopbackAsyncContext.
class DefaultAsyncContextFatory : public IAsyncContextFatory {
public:
    std::shared_ptr<AsyncContext> create(LoopbackDevice& device, std::uint8_t endpoint) override;
};

// An OUT transfer is handed to the device at submission; an IN transfer reads when it is waited
// for.
class LoopbackAsyncContext : public AsyncContext {
public:
    LoopbackAsyncContext(LoopbackDevice& device, std::uint8_t endpoint);

    std::int32_t submit(void* data, std::uint32_t length) override;
    std::int32_t cancel() override { return 0; }
    std::int32_t wait(std::int32_t timeoutMilliseconds) override;
    IWaitable* getWaitable() override;

private:
    LoopbackDevice& device_;
    std::uint8_t endpoint_;
    void* buffer_ = nullptr;
    std::uint32_t length_ = 0;
    std::int32_t result_ = 0;
};

class LoopbackHandle : public Handle {
public:
    // The device is not owned and must outlive the handle.
    explicit LoopbackHandle(LoopbackDevice& device);

    std::int32_t setConfiguration(std::int32_t) override { return 0; }
    std::int32_t claimInterface(std::int32_t) override { return 0; }
    std::int32_t releaseInterface(std::int32_t) override { return 0; }
    std::int32_t resetPipe(std::uint8_t) override { return 0; }
    std::int32_t reservedOperation1() override { return 0; }
    std::int32_t reservedOperation2() override { return 0; }
    std::int32_t reservedOperation3() override { return 0; }
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMilliseconds) override;
    std::int32_t abortPipe(std::uint8_t) override { return 0; }
    std::int32_t abortPipeAlias(std::uint8_t) override { return 0; }
    // A write to an IN endpoint, or a read from an OUT one, is reported; the device still
    // gets the call.
    std::int32_t writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                           std::int32_t timeoutMilliseconds) override;
    std::int32_t readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                          std::int32_t timeoutMilliseconds) override;
    std::int32_t transferSync(std::uint8_t, void*, std::int32_t, std::int32_t) override {
        return 0;
    }
    // The tag is not used.
    std::shared_ptr<AsyncContext> createAsyncContext(std::int32_t tag,
                                                     std::uint8_t endpoint) override;
    std::int32_t waitTransfers(std::int32_t*, std::int32_t) override { return 0; }
    const char* getLastErrorText() override { return "No LoopbackHandle error"; }
    std::int32_t getDescriptor(std::int32_t, std::vector<std::uint8_t>&) override { return 0; }

private:
    LoopbackDevice& device_;
    std::unique_ptr<IAsyncContextFatory> contextFactory_;
};

} // namespace vx::sys::usb
