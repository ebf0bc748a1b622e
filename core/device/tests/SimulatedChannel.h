#pragma once
// The world of the protocol tests: a simulated adapter, its in-process link, an event
// dispatcher and the host's management channel over the link. Assertion failures are recorded.

#include "core/device/protocol/ManagementProtocolIoImpl.h"
#include "core/platform/EventDispatcherThread.h"
#include "core/sys/assert/AssertRecorder.h"
#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/InProcessLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vx::nazo::vx3::device::test {

// Waits up to 10 s for the condition.
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct SimulatedChannel {
    // A wait short enough for the cases where no reply comes, long enough for one that does.
    static constexpr std::uint32_t ShortWait = 1500000;

    explicit SimulatedChannel(
        nazosim::AdapterDescription description = nazosim::defaultAdapterDescription(),
        std::uint32_t replyWait = ManagementProtocolIoImpl::ReplyWaitMicroseconds)
        : adapter(std::move(description)), link(adapter),
          channel(std::make_unique<ManagementProtocolIoImpl>(link.makeWriterReader(), &dispatcher,
                                                             replyWait)) {}

    // The payload of the last request the adapter received with that id.
    Message lastRequest(std::uint16_t id) const {
        const auto requests = adapter.requests();
        for (auto request = requests.rbegin(); request != requests.rend(); ++request)
            if (messageIdOf(*request) == id)
                return *request;
        return {};
    }
    std::size_t requestCount(std::uint16_t id) const {
        std::size_t count = 0;
        for (const auto& request : adapter.requests())
            count += messageIdOf(request) == id ? 1 : 0;
        return count;
    }

    sys::assertion::AssertRecorder asserts;
    nazosim::Adapter adapter;
    nazosim::InProcessLink link;
    sys::EventDispatcherThread dispatcher;
    std::unique_ptr<ManagementProtocolIoImpl> channel;
};

// A request with the payload given, sent; the result.
inline std::uint16_t sendRequest(ManagementProtocolIo& channel, std::uint16_t id,
                                 const std::vector<std::uint8_t>& payloadBytes, Message& reply) {
    Message request;
    channel.buildRequest(id, static_cast<std::uint16_t>(payloadBytes.size()), request);
    std::copy(payloadBytes.begin(), payloadBytes.end(), request.begin() + HeaderSize);
    return channel.sendAndWait(request, reply);
}

} // namespace vx::nazo::vx3::device::test
