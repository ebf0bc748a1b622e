/*
 * Runs a thread that takes queued send commands and writes the elements they name to the target
 * sink. Callers only add to the queue; the thread waits on the stop flag and on the queue, and
 * empties the queue each time it wakes for it. A raised stop ends the loop, and whatever is left
 * in the queue is discarded.
 */
#include "core/encoder/threaded/ThreadedTGSender.h"

#include "core/encoder/tiles/TileSink.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/threads/WaitableSet.h"

namespace vx::nazo::vx3::encoder {

ThreadedTGSender::ThreadedTGSender(TileSink& target)
    : Identity("ThreadedTGSender", nullptr), Logged("ThreadedTGSender"), target_(&target) {
    // The thread uses the queue, the target and the stop flag at once, so it starts only after all
    // members are initialised.
    start();
}

ThreadedTGSender::~ThreadedTGSender() {
    VX_LOG(sys::Logger::Info) << "the sender stops";
    requestStop();
    // The join has to finish before the members go, since the thread still reads them.
    join(sys::WaitForever);
}

void ThreadedTGSender::requestStop() {
    stop_.raise();
}

void ThreadedTGSender::send(const std::vector<std::uint32_t>& indices, const std::uint8_t* base,
                            std::int32_t stride) {
    // The index list is copied into the command, so the caller's vector may go at once; the
    // elements are only pointed to.
    post({0, indices, base, stride});
}

void ThreadedTGSender::post(const TileGroupSendCommand& command) {
    if (commands_.isFull())
        VX_ASSERT_FAILED("the sender's queue has room");
    commands_.Add(command);
}

void ThreadedTGSender::run() {
    sys::WaitableSet waitables;
    // The order of these two adds fixes the numbers tested below: 0 is the stop flag, 1 the queue.
    waitables.add(stop_);
    waitables.add(commands_.getNotEmptyWaitable());
    VX_LOG(sys::Logger::Info) << "the sender runs";
    for (;;) {
        const std::uint32_t which = waitables.waitForAny(sys::WaitForever);
        if (which == 0 || (which == 1 && !process()))
            break;
    }
    // Commands still queued are dropped unsent.
    while (!commands_.isEmpty())
        commands_.Remove();
    VX_LOG(sys::Logger::Info) << "the sender ends";
}

bool ThreadedTGSender::process() {
    while (!commands_.isEmpty()) {
        // The owner stops the sender as it tears down: what is still queued then is dropped,
        // not written into a stream that is going away.
        if (stop_.wait(0))
            return false;
        const TileGroupSendCommand& command = commands_.getFirst();
        if (command.kind == 0) {
            for (const std::uint32_t index : command.indices) {
                // The cast widens the index before multiplying, so the offset does not wrap at 32
                // bits. With stride 256, index 3 lies at byte 768; length bytes 0x34, 0x01 give
                // 308, which exceeds the stride, so that element is skipped and the next one
                // follows.
                const std::uint8_t* element =
                    command.base + static_cast<std::ptrdiff_t>(index) * command.stride;
                const std::size_t length = static_cast<std::size_t>(element[0]) |
                                           static_cast<std::size_t>(element[1]) << 8;
                // An element never reaches into the next one.
                if (length > static_cast<std::size_t>(command.stride)) {
                    VX_LOG(sys::Logger::Error) << "element " << index << " claims " << length
                                               << " bytes of " << command.stride;
                    continue;
                }
                target_->writeRaw(element, length);
            }
        } else {
            VX_LOG(sys::Logger::Error) << "unknown sender command " << command.kind;
        }
        // Removed only now because the loop above reads the command by reference.
        commands_.Remove();
    }
    return true;
}

} // namespace vx::nazo::vx3::encoder
