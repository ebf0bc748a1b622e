#pragma once
// The head group as the adapter reports it, cached until a "HeadGroupEvent" for the group marks
// it stale. The cache is read and refreshed under its lock on the callers' threads.

#include "core/device/protocol/HeadGroupManagementProtocol.h"
#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <atomic>
#include <optional>

namespace vx::nazo::vx3::device {

class HeadGroupManagementProtocolImpl : public HeadGroupManagementProtocol,
                                        public ManagementProtocolIo::Callback,
                                        public sys::Logger::Logged {
public:
    // With option 1 the group listens to its events and asks the adapter to send them.
    HeadGroupManagementProtocolImpl(ManagementProtocolIo& channel, std::uint8_t group,
                                    std::uint32_t option);
    ~HeadGroupManagementProtocolImpl() override;

    std::vector<std::uint32_t> heads() override;
    std::vector<std::uint8_t> outputs() override;
    std::uint16_t enableEvents(std::uint32_t value) override;

    void onMessage(const Message& message) override;

private:
    // The configuration, read again when not valid or stale; under the cache lock.
    std::optional<HeadGroupConfiguration> configuration();

    ManagementProtocolIo& channel_;
    std::uint8_t group_;
    bool events_ = false;
    std::atomic<bool> stale_{false};
    std::optional<HeadGroupConfiguration> cache_;
    sys::CriticalSection cacheLock_;
};

std::unique_ptr<HeadGroupManagementProtocol>
createHeadGroupManagementProtocol(ManagementProtocolIo& channel, std::uint8_t group,
                                  std::uint32_t option);

} // namespace vx::nazo::vx3::device
