/*
 * Reads the heads and outputs of one head group and caches them until the adapter reports a
 * change. heads and outputs both go through configuration, which sends a request only when the
 * cache is empty or marked stale. onMessage sets that mark for events of its own group and then
 * notifies the subscribers. Events are used only when the option given at construction is 1.
 */
#include "core/device/protocol/HeadGroupManagementProtocolImpl.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <exception>

namespace vx::nazo::vx3::device {

std::optional<HeadGroupConfiguration> decodeHeadGroupConfiguration(const Message& reply) {
    // The size compared is that of the whole message, header included, and a longer reply is
    // refused as well as a shorter one.
    if (reply.size() != HeadGroupConfiguration::ReplySize)
        return std::nullopt;
    const std::uint8_t* p = payload(reply);
    HeadGroupConfiguration config;
    config.headCount = p[0];
    // All eight slots are copied whatever the count says; heads and outputs later cut the list to
    // the count.
    std::copy_n(p + 1, HeadGroupConfiguration::MaximumEntries, config.heads);
    config.outputCount = p[9];
    std::copy_n(p + 10, HeadGroupConfiguration::MaximumEntries, config.outputs);
    return config;
}

HeadGroupManagementProtocolImpl::HeadGroupManagementProtocolImpl(ManagementProtocolIo& channel,
                                                                 std::uint8_t group,
                                                                 std::uint32_t option)
    : sys::Logger::Logged("HeadGroupManagementProtocol", "Head group id: " + std::to_string(group)),
      channel_(channel), group_(group), events_(option == 1) {
    // Without events no message reaches onMessage to mark the cache stale, so a configuration once
    // read is kept.
    if (!events_)
        return;
    VX_LOG(sys::Logger::Debug) << "subscribing to head group events";
    // Subscribed before the adapter is told to send, so that its first event already finds a
    // receiver. The destructor undoes the two in reverse order.
    channel_.subscribe(MessageId::HeadGroupEvent, this);
    enableEvents(1);
}

HeadGroupManagementProtocolImpl::~HeadGroupManagementProtocolImpl() {
    if (!events_)
        return;
    VX_LOG(sys::Logger::Debug) << "unsubscribing from head group events";
    enableEvents(0);
    // An exception leaving a destructor would end the program, so it is caught and logged here.
    try {
        channel_.unsubscribe(MessageId::HeadGroupEvent, this);
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error) << "unsubscribing failed: " << error.what();
    }
}

std::optional<HeadGroupConfiguration> HeadGroupManagementProtocolImpl::configuration() {
    // Held during the request too, so that callers arriving together wait for one answer instead
    // of each asking. onMessage does not take this lock and can mark the cache stale meanwhile.
    sys::ScopedLock lock(cacheLock_);
    if (!cache_ || stale_) {
        // Cleared before the request, so that an event arriving during it marks it stale again.
        stale_ = false;
        Message request;
        channel_.buildRequest(MessageId::GetHeadGroupConfiguration, 1, request);
        request[HeaderSize] = group_;
        Message reply;
        const std::uint16_t result = channel_.sendAndWait(request, reply);
        // The old record is dropped whatever the outcome. After a failure the cache is empty, so
        // the next call asks again although stale_ is already false.
        cache_.reset();
        if (result != Result::Success) {
            VX_LOG(requestFailureLevel(result, sys::Logger::Error))
                << "no head group configuration: " << result;
        } else if (auto decoded = decodeHeadGroupConfiguration(reply)) {
            cache_ = *decoded;
        } else {
            VX_LOG(sys::Logger::Error) << "head group configuration of " << reply.size()
                                       << " bytes, not " << HeadGroupConfiguration::ReplySize;
        }
    }
    return cache_;
}

std::vector<std::uint32_t> HeadGroupManagementProtocolImpl::heads() {
    const auto config = configuration();
    if (!config)
        return {};
    if (config->headCount > HeadGroupConfiguration::MaximumEntries)
        VX_ASSERT_FAILED("headCount <= 8");
    // Where execution goes on after the failed assertion, the limit keeps the copy inside the
    // array: a count of 9 yields the eight entries there are.
    const std::size_t count =
        std::min<std::size_t>(config->headCount, HeadGroupConfiguration::MaximumEntries);
    return std::vector<std::uint32_t>(config->heads, config->heads + count);
}

std::vector<std::uint8_t> HeadGroupManagementProtocolImpl::outputs() {
    const auto config = configuration();
    if (!config)
        return {};
    if (config->outputCount > HeadGroupConfiguration::MaximumEntries)
        VX_ASSERT_FAILED("outputCount <= 8");
    // Limited in the same way as the heads, since the count is stored as sent.
    const std::size_t count =
        std::min<std::size_t>(config->outputCount, HeadGroupConfiguration::MaximumEntries);
    return std::vector<std::uint8_t>(config->outputs, config->outputs + count);
}

std::uint16_t HeadGroupManagementProtocolImpl::enableEvents(std::uint32_t value) {
    Message request;
    channel_.buildRequest(MessageId::EnableHeadGroupPlugEvent, 2, request);
    request[HeaderSize] = group_;
    // Only exactly 1 enables; a 2 is sent as 0. The events_ member is not touched, so the
    // destructor still goes by the option from construction.
    request[HeaderSize + 1] = value == 1 ? 1 : 0;
    Message reply;
    const std::uint16_t result = channel_.sendAndWait(request, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << (value == 1 ? "enabling" : "disabling") << " head group events failed: " << result;
    else
        VX_LOG(sys::Logger::Debug) << (value == 1 ? "enabled" : "disabled") << " head group events";
    return result;
}

void HeadGroupManagementProtocolImpl::onMessage(const Message& message) {
    // The byte at index 4 names the group, so a message under 5 bytes cannot be matched and is
    // ignored, as are events of other groups.
    if (message.size() < 5 || message[4] != group_)
        return;
    // Marked before the notification, so that a subscriber calling heads or outputs from its
    // handler gets a fresh configuration and not the cached one.
    stale_ = true;
    VX_LOG(sys::Logger::Debug) << "head group changed";
    notify(HeadGroupChagedEvent{});
}

std::unique_ptr<HeadGroupManagementProtocol>
createHeadGroupManagementProtocol(ManagementProtocolIo& channel, std::uint8_t group,
                                  std::uint32_t option) {
    return std::make_unique<HeadGroupManagementProtocolImpl>(channel, group, option);
}

} // namespace vx::nazo::vx3::device
