#include "core/sys/logger/BatchedFileWriter.h"

#include <limits>

namespace vx::sys::Logger {

BatchedFileWriter::~BatchedFileWriter() {
    writeQueued();
}

void BatchedFileWriter::setStream(std::unique_ptr<std::ofstream> stream) {
    writeQueued();
    // The log lock is held, so nothing was queued since and no other caller is writing.
    std::lock_guard guard(lock_);
    stream_ = std::move(stream);
    const std::streamoff position =
        stream_ && stream_->is_open() ? std::streamoff(stream_->tellp()) : std::streamoff(-1);
    failed_.store(position < 0, std::memory_order_relaxed);
    end_ = position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

void BatchedFileWriter::queue(const std::string& text) {
    std::lock_guard guard(lock_);
    queued_ += text;
    queued_ += '\n';
    end_ += text.size() + 1;
    queuedLines_.store(queuedLines_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

std::uint64_t BatchedFileWriter::position() const {
    return failed_.load(std::memory_order_relaxed) ? std::numeric_limits<std::uint64_t>::max()
                                                   : end_;
}

void BatchedFileWriter::writeQueued() {
    // Every line queued before this call, the caller's own included, is within this count; a
    // batch of another caller may have written them all already.
    const std::uint64_t target = queuedLines_.load(std::memory_order_relaxed);
    if (writtenLines_.load(std::memory_order_acquire) >= target)
        return;
    std::unique_lock guard(lock_);
    while (writtenLines_.load(std::memory_order_relaxed) < target) {
        if (writing_) {
            written_.wait(guard);
            continue;
        }
        // This caller writes everything queued so far, its own line and those of the callers
        // waiting behind it, in one piece.
        writing_ = true;
        std::string batch;
        batch.swap(spare_);
        batch.swap(queued_);
        const std::uint64_t upTo = queuedLines_.load(std::memory_order_relaxed);
        std::ofstream* const stream = stream_.get();
        guard.unlock();
        bool good = false;
        if (stream != nullptr && stream->good()) {
            stream->write(batch.data(), std::streamsize(batch.size()));
            stream->flush();
            good = stream->good();
        }
        batch.clear();
        guard.lock();
        spare_.swap(batch);
        if (!good)
            failed_.store(true, std::memory_order_relaxed);
        writtenLines_.store(upTo, std::memory_order_release);
        writing_ = false;
        written_.notify_all();
    }
}

} // namespace vx::sys::Logger
