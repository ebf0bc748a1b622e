/*
 * Collects committed bytes and passes them to the link in one write, while counting the total and
 * the position in the link's ring. Committing moves the position, flushing does not, and a sync
 * returns it to zero.
 */
#include "core/legacy/device/NazoWriter.h"

#include "core/legacy/links/NazoConn.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace vx::nazo {

namespace {

std::atomic<std::uint64_t> writerSerial{0};

// A buffer must hold the headroom and the longest command behind it, whatever transfer size a
// link names; the link splits larger writes itself.
constexpr std::size_t minimumWriterBuffer = 2 * NazoWriter::headroom;

} // namespace

NazoWriter::NazoWriter(NazoConn& link)
    : Identity("NazoWriter",
               sys::Identity::fullNameOf(&link) + "_" + std::to_string(++writerSerial), nullptr),
      link_(link), ringSize_(link.maxPacketSize(0)),
      buffer_(std::max(link.maxTransferSize(), minimumWriterBuffer)), writePointer_(buffer_.data()),
      bufferEnd_(buffer_.data() + buffer_.size()), bytes_(this, "Bytes", 0) {
    // A packet size of zero would make the modulo in commit() divide by zero, so a large ring
    // takes its place.
    if (ringSize_ == 0)
        ringSize_ = 0x40000000;
}

void NazoWriter::commit(std::size_t bytes) {
    writePointer_ += bytes;
    totalBytes_ += bytes;
    ringPosition_ = (ringPosition_ + bytes) % ringSize_;
    bytes_ += bytes;
}

void NazoWriter::flush() {
    link_.write(channel_, buffer_.data(), bufferedBytes());
    writePointer_ = buffer_.data();
}

bool NazoWriter::flushAndSync(bool endOfBatch) {
    flush();
    const bool result = link_.sync(endOfBatch);
    // The position restarts even when the sync answers false.
    ringPosition_ = 0;
    return result;
}

void NazoWriter::writeDirect(std::int32_t channel, const std::uint8_t* data, std::size_t length) {
    totalBytes_ += length;
    // Commands already buffered must leave first, or the direct data would overtake them.
    flush();
    link_.write(channel, data, length);
    ringPosition_ = (ringPosition_ + length) % ringSize_;
    bytes_ += length;
}

bool NazoWriter::isIdle() {
    // Bytes still in the buffer are not counted, as nothing is flushed here.
    return link_.isIdle();
}

void NazoWriter::setChannel(std::int32_t channel) {
    flush();
    channel_ = channel;
}

} // namespace vx::nazo
