/*
 * Lets a wrapper be written by overriding just the operations it changes. Each pure virtual
 * operation of Handle has an override here, which leaves a derived class none of them to
 * implement; a pure operation added to Handle needs an override here too, or the wrappers become
 * abstract. The only state is one shared pointer, set at construction.
 */
#pragma once
// The base of a handle that wraps another: every operation goes to the wrapped handle unless the
// wrapper overrides it.

#include "core/platform/usb/handles/Handle.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::sys::usb {

class ForwardingHandle : public Handle {
public:
    std::int32_t setConfiguration(std::int32_t configuration) override;
    std::int32_t claimInterface(std::int32_t interfaceNumber) override;
    std::int32_t releaseInterface(std::int32_t interfaceNumber) override;
    std::int32_t resetPipe(std::uint8_t endpoint) override;
    std::int32_t reservedOperation1() override;
    std::int32_t reservedOperation2() override;
    std::int32_t reservedOperation3() override;
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMilliseconds) override;
    std::int32_t abortPipe(std::uint8_t endpoint) override;
    std::int32_t abortPipeAlias(std::uint8_t endpoint) override;
    std::int32_t writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                           std::int32_t timeoutMilliseconds) override;
    std::int32_t readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                          std::int32_t timeoutMilliseconds) override;
    std::int32_t transferSync(std::uint8_t endpoint, void* data, std::int32_t length,
                              std::int32_t timeoutMilliseconds) override;
    std::shared_ptr<AsyncContext> createAsyncContext(std::int32_t tag,
                                                     std::uint8_t endpoint) override;
    std::int32_t waitTransfers(std::int32_t* tag, std::int32_t timeoutMilliseconds) override;
    const char* getLastErrorText() override;
    std::int32_t getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) override;

protected:
    // Shares ownership, so the wrapped handle lives as long as its wrapper holds it. The pointer
    // is stored unchecked and must not be null.
    explicit ForwardingHandle(std::shared_ptr<Handle> inner) : inner_(std::move(inner)) {}

    // Protected so that an override can do its own step and then call the wrapped handle directly,
    // as IpcBackedUsbHandleImpl::abortPipe does.
    std::shared_ptr<Handle> inner_;
};

} // namespace vx::sys::usb
