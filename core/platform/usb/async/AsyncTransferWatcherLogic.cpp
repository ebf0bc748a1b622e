/*
 * Keeps the watched transfers in a queue that is emptied only from its head, which is what makes
 * flush tokens come out in submission order. Entries leave either because markDone flagged them
 * and reapDone reached them, or because pollHead saw the head end.
 */
#include "core/platform/usb/async/AsyncTransferWatcherLogic.h"

#include "core/sys/assert/Assert.h"

namespace vx::sys::usb {

AsyncTransferWatcherLogic::AsyncTransferWatcherLogic()
    : Logger::Logged("AsyncTransferWatcherLogic") {}

void AsyncTransferWatcherLogic::addTransfer(std::int32_t index,
                                            std::shared_ptr<async::Transfer> transfer) {
    for (const WatchEntry& entry : entries_) {
        if (!entry.done && entry.index == index)
            VX_ASSERT_FAILED("no live entry for the index at watch");
    }
    entries_.push_back(WatchEntry{index, false, {}, std::move(transfer)});
}

// Only flags the entry, since older transfers may still be running: with 0, 1 and 2 queued,
// finishing 1 frees nothing until 0 has gone. An unknown index changes nothing.
void AsyncTransferWatcherLogic::markDone(std::int32_t index) {
    std::size_t live = 0;
    for (const WatchEntry& entry : entries_)
        live += !entry.done && entry.index == index ? 1 : 0;
    if (live > 1)
        VX_ASSERT_FAILED("at most one live entry for the index");
    for (WatchEntry& entry : entries_) {
        if (!entry.done && entry.index == index) {
            entry.done = true;
            break;
        }
    }
}

void AsyncTransferWatcherLogic::addFlushToken(const FlushToken& token) {
    if (entries_.empty()) {
        notify(flushEventOf(token));
        return;
    }
    // The newest entry leaves last, so a token hung on it waits for all the older ones too, even
    // if that entry is already done.
    entries_.back().tokens.push_back(token);
}

void AsyncTransferWatcherLogic::reapDone() {
    while (!entries_.empty() && entries_.front().done)
        retireHead();
}

// Needs a reapDone just before, so that the head is live. A failed transfer answers false and
// stays at the head until markDone flags it.
void AsyncTransferWatcherLogic::pollHead() {
    if (entries_.empty())
        return;
    if (entries_.front().done) {
        VX_ASSERT_FAILED("the polled head is live");
        return;
    }
    const std::shared_ptr<async::Transfer> head = entries_.front().transfer;
    if (head && head->isComplete(PollMilliseconds))
        retireHead();
}

void AsyncTransferWatcherLogic::retireHead() {
    // Taken off before the announcements: a handler may add entries and tokens meanwhile.
    WatchEntry head = std::move(entries_.front());
    entries_.pop_front();
    for (const FlushToken& token : head.tokens)
        notify(flushEventOf(token));
}

} // namespace vx::sys::usb
