#include "core/sys/logger/BatchedFileWriter.h"

#include <limits>

namespace vx::sys::Logger {

BatchedFileWriter::~BatchedFileWriter() {
    writeQueued();
}

void BatchedFileWriter::setStream(std::unique_ptr<std::ofstream> stream) {
    writeQueued();
    // The log lock is held, so nothing was placed since and no other caller is writing.
    std::lock_guard guard(lock_);
    stream_ = std::move(stream);
    const std::streamoff position =
        stream_ && stream_->is_open() ? std::streamoff(stream_->tellp()) : std::streamoff(-1);
    failed_.store(position < 0, std::memory_order_relaxed);
    end_ = position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

BatchedFileWriter::Line& BatchedFileWriter::place() {
    if (spareLines_.empty())
        lines_.push_back(std::make_unique<Line>());
    else {
        lines_.push_back(std::move(spareLines_.back()));
        spareLines_.pop_back();
    }
    placedLines_.store(placedLines_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return *lines_.back();
}

void BatchedFileWriter::queue(const std::string& text) {
    std::lock_guard guard(lock_);
    // The text is copied before the place is taken, so that a copy that fails takes none.
    std::string copy;
    if (!spareLines_.empty())
        copy.swap(spareLines_.back()->text);
    copy.assign(text);
    Line& line = place();
    line.text.swap(copy);
    line.ready = true;
    end_ += text.size() + 1;
}

std::uint64_t BatchedFileWriter::reserve(std::string& source, std::size_t size) {
    std::lock_guard guard(lock_);
    const std::uint64_t ticket = placedLines_.load(std::memory_order_relaxed);
    Line& line = place();
    line.source.swap(source);
    line.ready = false;
    end_ += size + 1;
    return ticket;
}

BatchedFileWriter::Line& BatchedFileWriter::reservedLine(std::uint64_t ticket) {
    // The line cannot be taken off while it is not ready, and a deque of owners keeps it in
    // place while others are added and taken, so it is used without lock_ once found.
    std::lock_guard guard(lock_);
    return *lines_[static_cast<std::size_t>(ticket - takenLines_)];
}

void BatchedFileWriter::markReady(Line& line) {
    std::lock_guard guard(lock_);
    line.ready = true;
    // Callers may be waiting for the first line to write theirs behind it.
    if (lines_.front().get() == &line)
        written_.notify_all();
}

std::uint64_t BatchedFileWriter::position() const {
    return failed_.load(std::memory_order_relaxed) ? std::numeric_limits<std::uint64_t>::max()
                                                   : end_;
}

void BatchedFileWriter::writeQueued() {
    const std::uint64_t placed = placedLines_.load(std::memory_order_relaxed);
    if (placed != 0)
        writeQueued(placed - 1);
}

void BatchedFileWriter::writeQueued(std::uint64_t ticket) {
    // A batch of another caller may have written the line already.
    if (writtenLines_.load(std::memory_order_acquire) > ticket)
        return;
    std::unique_lock guard(lock_);
    while (writtenLines_.load(std::memory_order_relaxed) <= ticket) {
        if (writing_ || lines_.empty() || !lines_.front()->ready) {
            // Another caller is writing, or the first line's reserver has yet to complete it;
            // either wakes the waiters when it is done (a completing reserver comes here next).
            written_.wait(guard);
            continue;
        }
        // This caller writes every ready line at the front, its own and those of the callers
        // waiting behind it, in one piece.
        std::size_t count = 0;
        std::size_t size = 0;
        for (; count < lines_.size() && lines_[count]->ready; ++count)
            size += lines_[count]->text.size() + 1;
        std::string batch;
        batch.swap(batch_);
        batch.clear();
        batch.reserve(size);
        spareLines_.reserve(spareLines_.size() + count);
        for (std::size_t i = 0; i < count; ++i) {
            std::unique_ptr<Line> line = std::move(lines_.front());
            lines_.pop_front();
            batch += line->text;
            batch += '\n';
            line->text.clear();
            spareLines_.push_back(std::move(line));
        }
        takenLines_ += count;
        writing_ = true;
        const std::uint64_t upTo = takenLines_;
        std::ofstream* const stream = stream_.get();
        guard.unlock();
        bool good = false;
        if (stream != nullptr && stream->good()) {
            stream->write(batch.data(), std::streamsize(batch.size()));
            stream->flush();
            good = stream->good();
        }
        guard.lock();
        batch_.swap(batch);
        if (!good)
            failed_.store(true, std::memory_order_relaxed);
        writtenLines_.store(upTo, std::memory_order_release);
        writing_ = false;
        written_.notify_all();
    }
}

} // namespace vx::sys::Logger
