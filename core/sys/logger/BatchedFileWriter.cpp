#include "core/sys/logger/BatchedFileWriter.h"

#include "core/sys/cpu/SpinPause.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace vx::sys::Logger {

namespace {
// About what one batch takes to write and flush. A caller whose line waits behind a batch polls
// for this long rather than sleep: being put to sleep and woken costs more than the write.
constexpr std::chrono::microseconds pollTime{20};
constexpr unsigned spinRounds = 64;
// How long a writer waits at most for lines placed before its turn to be completed; a reserver
// that was preempted while enciphering is not waited for longer.
constexpr std::chrono::microseconds gatherTime{3};
} // namespace

template <typename Done> void BatchedFileWriter::waitUntil(Done&& done) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned round = 1;; ++round) {
        if (done())
            return;
        if (round < spinRounds) {
            spinPause();
            continue;
        }
        // Past a short spin the core goes to a thread that has a line to make, if one waits
        // for it: with more threads logging than free cores, a poll would keep them off it.
        std::this_thread::yield();
        if (round % 16 == 0 && std::chrono::steady_clock::now() - start > pollTime)
            break;
    }
    // The count is raised before `done` is asked again, and a writer changes what `done` reads
    // before it reads the count: one of the two sees the other, so no wake-up is lost.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    {
        std::unique_lock guard(sleepLock_);
        while (!done())
            woken_.wait(guard);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

BatchedFileWriter::~BatchedFileWriter() {
    writeQueued();
}

bool BatchedFileWriter::tryTakeTurn() {
    return !writing_.load(std::memory_order_relaxed) &&
           !writing_.exchange(true, std::memory_order_acquire);
}

void BatchedFileWriter::giveBackTurn() {
    writing_.store(false, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        // Taken once, so that a sleeper between its last look and its wait gets the notice.
        { const std::lock_guard guard(sleepLock_); }
        woken_.notify_all();
    }
}

void BatchedFileWriter::setStream(std::unique_ptr<std::ofstream> stream) {
    writeQueued();
    // The log lock is held, so nothing is placed meanwhile; the turn keeps a writer that has
    // just written the last lines away from the stream while it changes.
    while (!tryTakeTurn())
        waitUntil([this] { return !writing_.load(std::memory_order_seq_cst); });
    struct Turn {
        BatchedFileWriter& file;
        ~Turn() { file.giveBackTurn(); }
    } turn{*this};
    stream_ = std::move(stream);
    const std::streamoff position =
        stream_ && stream_->is_open() ? std::streamoff(stream_->tellp()) : std::streamoff(-1);
    failed_.store(position < 0, std::memory_order_relaxed);
    end_ = position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

BatchedFileWriter::Line& BatchedFileWriter::nextFree() {
    const std::uint64_t placed = placedLines_.load(std::memory_order_relaxed);
    // The line a full ring would reuse goes once the callers logging now have written theirs;
    // none of them needs the log lock for it.
    if (placed - writtenLines_.load(std::memory_order_acquire) >= ringSize)
        waitUntil([this, placed] {
            return placed - writtenLines_.load(std::memory_order_seq_cst) < ringSize;
        });
    return lineOf(placed);
}

std::uint64_t BatchedFileWriter::commitPlace() {
    const std::uint64_t ticket = placedLines_.load(std::memory_order_relaxed);
    placedLines_.store(ticket + 1, std::memory_order_release);
    return ticket;
}

void BatchedFileWriter::queue(const std::string& text) {
    Line& line = nextFree();
    // A copy that fails takes no place.
    line.text.assign(text);
    line.ready.store(true, std::memory_order_relaxed);
    end_ += text.size() + 1;
    commitPlace();
}

std::uint64_t BatchedFileWriter::reserve(std::string& source, std::size_t size) {
    Line& line = nextFree();
    line.source.swap(source);
    end_ += size + 1;
    return commitPlace();
}

std::uint64_t BatchedFileWriter::position() const {
    return failed_.load(std::memory_order_relaxed) ? std::numeric_limits<std::uint64_t>::max()
                                                   : end_;
}

bool BatchedFileWriter::frontReady() const {
    const std::uint64_t written = writtenLines_.load(std::memory_order_seq_cst);
    // A look that races with a writer may read a line already written; the caller just looks
    // again.
    return written < placedLines_.load(std::memory_order_seq_cst) &&
           ring_[written % ringSize].ready.load(std::memory_order_seq_cst);
}

bool BatchedFileWriter::writeReadyLines() {
    const std::uint64_t from = writtenLines_.load(std::memory_order_relaxed);
    const std::uint64_t most =
        std::min<std::uint64_t>(placedLines_.load(std::memory_order_acquire) - from, ringSize);
    std::size_t count = 0;
    std::size_t size = 0;
    // A line placed is being enciphered by its reserver, a fraction of a write away: waiting
    // for it makes the batch the lines of every thread logging now, where taking only the ready
    // ones writes a line or two a time and leaves the rest to wait for that write.
    std::chrono::steady_clock::time_point until{};
    for (unsigned round = 1; count < most;) {
        const Line& line = lineOf(from + count);
        if (line.ready.load(std::memory_order_acquire)) {
            size += line.text.size() + 1;
            ++count;
            continue;
        }
        if (round == 1)
            until = std::chrono::steady_clock::now() + gatherTime;
        spinPause();
        if (round++ % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
    }
    if (count == 0)
        return false;
    batch_.clear();
    batch_.reserve(size);
    for (std::size_t i = 0; i < count; ++i) {
        Line& line = lineOf(from + i);
        batch_ += line.text;
        batch_ += '\n';
        line.text.clear();
        line.ready.store(false, std::memory_order_relaxed);
    }
    if (stream_ != nullptr && stream_->good()) {
        stream_->write(batch_.data(), std::streamsize(batch_.size()));
        stream_->flush();
    }
    if (stream_ == nullptr || !stream_->good())
        failed_.store(true, std::memory_order_relaxed);
    // Frees the lines for the placer too, who reuses them only after this.
    writtenLines_.store(from + count, std::memory_order_seq_cst);
    return true;
}

void BatchedFileWriter::writeQueued() {
    const std::uint64_t placed = placedLines_.load(std::memory_order_acquire);
    if (placed != 0)
        writeQueued(placed - 1);
}

void BatchedFileWriter::writeQueued(std::uint64_t ticket) {
    auto written = [this, ticket] {
        return writtenLines_.load(std::memory_order_acquire) > ticket;
    };
    while (!written()) {
        bool wrote = false;
        if (tryTakeTurn()) {
            // This caller writes every ready line at the front, its own and those of the callers
            // waiting behind it, in one piece.
            struct Turn {
                BatchedFileWriter& file;
                ~Turn() { file.giveBackTurn(); }
            } turn{*this};
            wrote = writeReadyLines();
        }
        if (wrote)
            continue;
        // Another caller is writing, or the first line's reserver has yet to complete it; that
        // one takes the turn next and gives it back with its batch written.
        waitUntil([this, ticket] {
            return writtenLines_.load(std::memory_order_seq_cst) > ticket ||
                   (!writing_.load(std::memory_order_seq_cst) && frontReady());
        });
    }
}

} // namespace vx::sys::Logger
