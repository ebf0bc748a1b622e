#pragma once
// The management channel of a simulated adapter inside the test's own process: a writer/reader
// pair whose writes the adapter answers at once, and whose reads hand out the adapter's messages
// as the in stream does, at most a buffer's worth at a time (a longer message in pieces).

#include "core/sys/threads/Flag.h"
#include "core/transport/WriterReader.h"
#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/Misbehaviour.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace vx::nazosim {

class InProcessLink {
public:
    // The adapter outlives the link.
    explicit InProcessLink(Adapter& adapter);
    ~InProcessLink();
    InProcessLink(const InProcessLink&) = delete;
    InProcessLink& operator=(const InProcessLink&) = delete;

    // The writer/reader pair the host's channel owns; it refers to this link, which must outlive
    // it. One pair per link.
    std::unique_ptr<nazo::vx3::transport::WriterReader> makeWriterReader();

    void setMisbehaviour(const Misbehaviour& misbehaviour);
    // Sends the replies kept back.
    void releaseHeldReplies();
    // Fails every write after the next `writes` (the link is gone).
    void breakWritesAfter(std::size_t writes);
    // The adapter leaves: reads fail for good (the host ended the read that was waiting) and so
    // do writes.
    void unplug();
    // A message as if the adapter had sent it, bytes as given.
    void inject(Message message);
    std::size_t heldReplies() const;
    // Messages the host has not read yet.
    std::size_t unread() const;

private:
    class Pair;

    void fromAdapter(Message message);
    void queue(Message message);
    std::int32_t write(const Message& message);
    std::int32_t read(std::vector<std::uint8_t>& buffer);

    Adapter& adapter_;
    mutable std::mutex lock_;
    Misbehaviour misbehaviour_;
    std::deque<Message> held_;
    std::deque<Message> inbox_;
    std::size_t readOffset_ = 0;
    std::size_t writesLeft_ = SIZE_MAX;
    bool unplugged_ = false;
    // Raised while the host has something to read.
    sys::Flag readable_{false, true};
};

} // namespace vx::nazosim
