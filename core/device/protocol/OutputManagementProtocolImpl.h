#pragma once
// Getters and setters run on their callers' threads; the cache lock is held while the cache is
// made fresh (requests included), and the stale flag is set without it by the plug events.

#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/device/protocol/OutputManagementProtocol.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <atomic>
#include <memory>

namespace vx::nazo::vx3::device {

// Progress bytes sent to the core's message queue.
namespace OutputProgress {
constexpr std::uint32_t MonitorLost = 1;
constexpr std::uint32_t MonitorArrived = 4;
constexpr std::uint32_t OutputConfigSet = 8;
constexpr std::uint32_t OutputConfigFailed = 9;
constexpr std::uint32_t ConfigRead = 10;
constexpr std::uint32_t ConfigReadFailed = 11;
} // namespace OutputProgress

class OutputManagementProtocolImpl : public OutputManagementProtocol,
                                     public ManagementProtocolIo::Callback,
                                     public sys::Logger::Logged {
public:
    // With `subscribe` 1 the output listens to plug events and asks the adapter to send them.
    OutputManagementProtocolImpl(ManagementProtocolIo& channel, std::uint8_t output,
                                 sys::Sender& progress, std::int32_t subscribe);
    ~OutputManagementProtocolImpl() override;

    OutputConfig getOutputConfig() override;
    bool readEdid(sys::Edid& edid) override;
    bool setOutputAssignment(std::uint8_t head) override;
    bool getStatusFlag() override;
    bool setOutputConfig(std::uint32_t value) override;
    std::uint16_t getPanelProperty(std::uint32_t property, std::uint32_t& value) override;
    bool setPanelProperty(std::uint32_t property, std::uint32_t value) override;
    std::uint16_t enableOutputPlug(bool enable) override;
    bool setOutputActive(bool active) override;
    bool setLinkLimits(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) override;
    void refresh() override;

    bool read(std::uint8_t* buffer, std::size_t capacity) override;
    // More than 32 bytes are refused without a request.
    bool write(const std::uint8_t* data, std::size_t length) override;

    void onMessage(const Message& message) override;

    static constexpr std::size_t MaximumDdcWrite = 32;

private:
    std::uint16_t request(std::uint16_t id, const std::vector<std::uint8_t>& payloadBytes,
                          Message& reply);
    // Copies of the cache after making it fresh.
    void makeFresh();
    bool readConfig();
    void readEdidFromAdapter();

    ManagementProtocolIo& channel_;
    std::uint8_t output_;
    OutputConfig config_;
    sys::Edid edid_;
    sys::CriticalSection cacheLock_;
    std::atomic<bool> stale_{true};
    sys::Sender& progress_;
    bool subscribed_ = false;
};

std::unique_ptr<OutputManagementProtocol>
createOutputManagementProtocol(ManagementProtocolIo& channel, std::uint8_t output,
                               sys::Sender& progress, std::int32_t subscribe);

} // namespace vx::nazo::vx3::device
