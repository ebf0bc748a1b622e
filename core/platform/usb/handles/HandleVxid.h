#pragma once
// A device's handle over the host's USB services. One recursive lock serialises pipe lookups,
// context creation, synchronous transfers and invalidation; control transfers and
// waitTransfers take none of it (a synchronous transfer holds it for up to its time-out).

#include "core/platform/usb/HostInterface.h"
#include "core/platform/usb/async/AsyncContextVxid.h"
#include "core/platform/usb/descriptors/ConfigVxid.h"
#include "core/platform/usb/handles/Handle.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vx::sys::usb {

class HandleVxid : public Handle {
public:
    using ContextFactory = std::function<std::shared_ptr<AsyncContextVxid>(
        void* pipe, const _MUXCOREDDI_USB* hostTable, std::int32_t tag, std::uint8_t endpoint)>;

    // The factory that makes AsyncContextVxid from its arguments.
    static ContextFactory defaultContextFactory();

    HandleVxid(void* hostDevice, const _MUXCOREDDI_USB* hostTable,
               std::shared_ptr<ConfigVxid> config, ContextFactory contextFactory);

    std::int32_t setConfiguration(std::int32_t configuration) override;
    std::int32_t claimInterface(std::int32_t interfaceNumber) override;
    std::int32_t releaseInterface(std::int32_t interfaceNumber) override;
    // -22 when the endpoint has no pipe.
    std::int32_t resetPipe(std::uint8_t endpoint) override;
    std::int32_t reservedOperation1() override;
    std::int32_t reservedOperation2() override;
    std::int32_t reservedOperation3() override;
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMilliseconds) override;
    // Cancels the endpoint's contexts, then asks the host to abort the pipe.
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
    // Waits for the contexts that are in flight only: one already collected does not answer
    // again. More than 64 registered contexts: -1 at once. With nothing in flight the wait runs
    // out its time (-138); a wait for ever on nothing answers -1 at once.
    std::int32_t waitTransfers(std::int32_t* tag, std::int32_t timeoutMilliseconds) override;
    const char* getLastErrorText() override { return nullptr; }
    std::int32_t getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) override;

    // The host pipe of an endpoint; null when the host has none or the device has left.
    void* getPipe(std::uint8_t endpoint);
    // The device has left: no host call is made from here on; every context becomes unusable.
    void invalidate();

    // Null once the device has left.
    void* hostDevice() const { return hostDevice_.load(); }
    const ConfigVxid& config() const { return *config_; }
    const _MUXCOREDDI_USB* hostTable() const { return hostTable_; }

    static constexpr std::uint32_t MaximumWaitedContexts = 64;

private:
    std::int32_t transfer(std::int32_t tag, std::uint8_t endpoint, void* data, std::int32_t length,
                          std::int32_t timeoutMilliseconds);
    std::vector<std::shared_ptr<AsyncContextVxid>> registeredContexts() const;

    std::atomic<void*> hostDevice_;
    const _MUXCOREDDI_USB* hostTable_;
    std::shared_ptr<ConfigVxid> config_;
    ContextFactory contextFactory_;
    // Guards only the list, briefly, so that readers that must not take the handle's lock
    // still see it whole.
    mutable std::mutex contextsLock_;
    std::vector<std::shared_ptr<AsyncContextVxid>> contexts_;
    std::recursive_mutex lock_;
};

} // namespace vx::sys::usb
