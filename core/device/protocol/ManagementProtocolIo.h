#pragma once
// The one request/reply channel with events through which every management protocol of an
// adapter talks to its firmware. It frames requests, pairs each with its reply (by message id
// alone), waits for it, and hands event messages to their subscribers. It knows no payload.
//
// Requests may come from any thread, one at a time per adapter (a caller blocks up to 5 s).
// Events are delivered on the channel's own delivery thread, never on the thread that receives
// replies, so a subscriber may make requests from within a delivery.

#include "core/device/protocol/ManagementMessage.h"

#include <cstdint>
#include <functional>

namespace vx::nazo::vx3::device {

class ManagementProtocolIo {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        // The whole event message, header included.
        virtual void onMessage(const Message& message) = 0;
    };

    // A subscription of a function for the lifetime of this object.
    class EventSubscriber : public Callback {
    public:
        EventSubscriber(ManagementProtocolIo& channel, std::uint16_t eventId,
                        std::function<void(const Message&)> handler);
        ~EventSubscriber() override;
        EventSubscriber(const EventSubscriber&) = delete;
        EventSubscriber& operator=(const EventSubscriber&) = delete;

        void onMessage(const Message& message) override;

    private:
        ManagementProtocolIo& channel_;
        std::uint16_t eventId_;
        std::function<void(const Message&)> handler_;
    };

    virtual ~ManagementProtocolIo() = default;

    // Resizes the (empty) buffer to 22 + payloadSize zero bytes and writes the header with the
    // next request counter. The caller writes the payload from byte 22.
    virtual void buildRequest(std::uint16_t id, std::uint16_t payloadSize, Message& request) = 0;
    // Sends a built request and waits for its reply, which `reply` then holds whole (header and
    // payload); `reply` is emptied first, so it never holds an earlier message on return. The
    // result: 0 success, 240 not sent, 241 no (usable) reply, 243 suspended, else the status.
    virtual std::uint16_t sendAndWait(const Message& request, Message& reply) = 0;
    // std::runtime_error "Already subscribed!" for a pair present already.
    virtual void subscribe(std::uint16_t eventId, Callback* callback) = 0;
    // std::runtime_error "Not subscribed" when nothing is subscribed to the id; quiet when only
    // others are.
    virtual void unsubscribe(std::uint16_t eventId, Callback* callback) = 0;
    // While suspended every request returns 243 at once without being sent.
    virtual void setSuspended(bool suspended) = 0;
    // The device over this channel is being torn down: once a request goes unanswered, later
    // ones return 240 at once without being sent, so that an adapter that stopped answering
    // holds the thread that destroys its device for one reply wait at most.
    virtual void beginTeardown() = 0;
};

} // namespace vx::nazo::vx3::device
