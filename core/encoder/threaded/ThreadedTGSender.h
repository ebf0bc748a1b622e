#pragma once
// Writes coded tile groups into the stream on a thread of its own, so that the encoding thread
// never waits for the stream: send only queues the list of elements to write.

#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/Thread.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class TileSink;

// Element i lies at base + indices[i] * stride; its first two bytes (little-endian) count the
// bytes of the element to write, those two included.
struct TileGroupSendCommand {
    std::int32_t kind = 0; // 0 send; other kinds are unknown
    std::vector<std::uint32_t> indices;
    const std::uint8_t* base = nullptr;
    std::int32_t stride = 0;
};

class ThreadedTGSender : public sys::Thread {
public:
    static constexpr std::uint32_t queueLength = 10;

    // The target is not owned; it outlives the sender and is written only by its thread.
    explicit ThreadedTGSender(TileSink& target);
    // Stops the thread, drops the commands still queued and joins it.
    ~ThreadedTGSender() override;

    // Queues a send and returns at once. The elements must stay unchanged until they are
    // written. A full queue is an assertion failure and then sys::InternalError, losing the
    // command.
    virtual void send(const std::vector<std::uint32_t>& indices, const std::uint8_t* base,
                      std::int32_t stride);
    // Raises the stop flag: the thread ends after the write in progress and drops the commands
    // still queued. The destructor calls it before it joins.
    void requestStop();

protected:
    void run() override;

private:
    // The tests post commands of kinds that send never makes.
    friend struct ThreadedTGSenderTestAccess;

    // Queues a command of any kind.
    void post(const TileGroupSendCommand& command);
    // Writes the queued commands in order; false when it found the stop raised on the way.
    bool process();

    sys::Fifo<TileGroupSendCommand, queueLength> commands_;
    TileSink* target_;
    sys::AutoFlag stop_{false};
};

class ThreadedTGSenderFactory {
public:
    virtual ~ThreadedTGSenderFactory() = default;
    virtual std::unique_ptr<ThreadedTGSender> create(TileSink& target) const {
        return std::make_unique<ThreadedTGSender>(target);
    }
};

} // namespace vx::nazo::vx3::encoder
