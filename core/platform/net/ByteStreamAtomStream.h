#pragma once
// Whole atoms over any byte stream. An atom is assembled across reads in a buffer that is reused
// and only grows; a partial atom stays held until a later read completes it. Used by one thread
// at a time.

#include "core/platform/net/Stream.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx::sys {

class ByteStreamAtomStream : public AtomStream {
public:
    explicit ByteStreamAtomStream(std::unique_ptr<ByteStream> inner);

    // The atom stream keeps no time-out of its own.
    void setTimeout(std::uint32_t milliseconds) override { inner_->setTimeout(milliseconds); }
    void flush() override { inner_->flush(); }
    IWaitable& getWaitable() override { return inner_->getWaitable(); }

    // The atom's length (also when only the first size bytes of its payload fitted the buffer;
    // the rest of that atom is dropped), or NoAtomYet. One read of the inner stream for the
    // header and one for the payload at most.
    int read(void* buffer, std::uint32_t size) override;
    // The payload size once the whole atom is written, 0 when nothing of it could be written
    // now. An atom whose first bytes went out is finished, trying for up to the completion limit;
    // when it cannot be, the stream has lost its framing: InternalError, and every later write
    // fails the same way. An atom over MaximumAtomSize throws InternalError and writes nothing.
    int write(const void* data, std::uint32_t size) override;

    ByteStream& inner() { return *inner_; }
    // How long the rest of a partly written atom may take; five seconds at first.
    void setCompletionLimit(std::chrono::milliseconds limit) { completionLimit_ = limit; }

private:
    std::unique_ptr<ByteStream> inner_;
    std::vector<std::uint8_t> readBuffer_;
    std::uint32_t held_ = 0;
    std::vector<std::uint8_t> writeBuffer_;
    bool framingLost_ = false;
    std::chrono::milliseconds completionLimit_{5000};
};

} // namespace vx::sys
