/*
 * Ties a function's subscription to an object's lifetime: construction subscribes, destruction
 * unsubscribes.
 */
#include "core/device/protocol/ManagementProtocolIo.h"

namespace vx::nazo::vx3::device {

ManagementProtocolIo::EventSubscriber::EventSubscriber(ManagementProtocolIo& channel,
                                                       std::uint16_t eventId,
                                                       std::function<void(const Message&)> handler)
    : channel_(channel), eventId_(eventId), handler_(std::move(handler)) {
    // Comes after the handler is stored, because an event may be delivered on another thread as
    // soon as the subscription exists.
    channel_.subscribe(eventId_, this);
}

ManagementProtocolIo::EventSubscriber::~EventSubscriber() {
    channel_.unsubscribe(eventId_, this);
}

void ManagementProtocolIo::EventSubscriber::onMessage(const Message& message) {
    handler_(message);
}

} // namespace vx::nazo::vx3::device
