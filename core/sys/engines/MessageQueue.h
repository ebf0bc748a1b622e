#pragma once
// A thread-safe queue of one-byte messages with a flag raised on every message. Any thread may
// send; one thread reads.

#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/IWaitable.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vx::sys {

class Sender {
public:
    virtual ~Sender() = default;
    virtual void send(std::uint32_t message) = 0;
};

class Delivery {
public:
    virtual ~Delivery() = default;
    virtual std::vector<std::uint8_t> receiveAll() = 0;
    virtual IWaitable& getWaitable() = 0;
};

class MessageQueue : public Sender, public Delivery {
public:
    // Queues the low 8 bits of the message.
    void send(std::uint32_t message) override;
    // Every queued byte, oldest first; the queue is empty afterwards.
    std::vector<std::uint8_t> receiveAll() override;
    // Raised on every send, so a message sent after receiveAll always leaves it raised.
    IWaitable& getWaitable() override { return posted_; }

private:
    AutoFlag posted_{false};
    CriticalSection lock_;
    std::deque<std::uint8_t> messages_;
};

std::unique_ptr<MessageQueue> createMessageQueue();

} // namespace vx::sys
