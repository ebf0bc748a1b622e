#pragma once
// The lines bound for one log file, written in the order they were queued by whichever caller
// comes first to write them, so that threads logging at once share one file write and flush
// instead of taking turns for one each.
//
// The order is fixed under the log lock, where each line takes its place (queue, or reserve for
// a line whose text its caller finishes later, outside the lock, with complete); setStream and
// position run there too. complete and writeQueued run without it, and without any lock of
// their own on the way of a line: the places are a ring, a completed line is a flag, and one
// caller at a time holds the turn to write. A place whose text is not complete yet holds back
// the lines behind it, so the file keeps the order of the places. writeQueued returns once
// every line placed before the call has been written and flushed (or lost to a failed stream),
// so a logging call still returns with its line in the file.

#include "core/sys/logger/OutputWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace vx::sys::Logger {

class BatchedFileWriter {
public:
    BatchedFileWriter() = default;
    // Writes what is still queued; every reserved place must have been completed.
    ~BatchedFileWriter();
    BatchedFileWriter(const BatchedFileWriter&) = delete;
    BatchedFileWriter& operator=(const BatchedFileWriter&) = delete;

    // Writes every queued line to the stream in use, then takes the new one.
    void setStream(std::unique_ptr<std::ofstream> stream);
    // Appends the text and a line break.
    void queue(const std::string& text);
    // Takes the next place for a line that complete finishes: `source` (swapped with a spare
    // buffer) is what complete's maker is given, `size` the length its text will have, counted
    // in the position at once. Returns the place's ticket for complete and writeQueued.
    std::uint64_t reserve(std::string& source, std::size_t size);
    // Makes the reserved line's text from its source, outside every lock, then lets it be
    // written. Called exactly once per reserved place, by its reserver. A maker that throws
    // leaves the line empty (it still frees the lines behind it) and the exception goes on.
    template <typename Make> void complete(std::uint64_t ticket, Make&& make) {
        Line& line = lineOf(ticket);
        try {
            make(const_cast<const std::string&>(line.source), line.text);
        } catch (...) {
            line.text.clear();
            line.ready.store(true, std::memory_order_release);
            throw;
        }
        line.ready.store(true, std::memory_order_release);
    }
    // Returns once every line placed before `ticket` is written.
    void writeQueued(std::uint64_t ticket);
    // Returns once every line placed so far is written.
    void writeQueued();
    // The file's size once the queued lines are written; the largest value while the stream
    // has failed, so that the owner's size limit tries a new file.
    std::uint64_t position() const;

private:
    // A place in the ring. Its reserver owns it from reserve until it marks it ready, then the
    // caller that holds the writing turn until the line is written.
    struct alignas(64) Line {
        std::string source;
        std::string text;
        std::atomic<bool> ready{false};
    };

    // More places than threads that log at once: each has at most one line outstanding per
    // file, so a full ring (the placer waits) takes that many threads logging together.
    static constexpr std::size_t ringSize = 64;

    Line& lineOf(std::uint64_t ticket) { return ring_[ticket % ringSize]; }
    // The line for the next place, once the ring has room for it (under the log lock);
    // commitPlace then takes the place and gives its ticket.
    Line& nextFree();
    std::uint64_t commitPlace();
    bool tryTakeTurn();
    void giveBackTurn();
    // Writes the ready lines at the front, in one piece; false when the first is not ready.
    // The writing turn is held.
    bool writeReadyLines();
    bool frontReady() const;
    // Polls `done` for about as long as a batch takes to write, then sleeps until a writer
    // that gives back the turn wakes it; `done` must be true once the turn or the written
    // count has changed as the caller waits for.
    template <typename Done> void waitUntil(Done&& done);

    Line ring_[ringSize];
    // Changed under the log lock only; read without it.
    std::atomic<std::uint64_t> placedLines_{0};
    // Changed by the holder of the writing turn only.
    std::atomic<std::uint64_t> writtenLines_{0};
    std::atomic<bool> writing_{false};
    // Used by the holder of the writing turn only; setStream takes the turn to change it.
    std::unique_ptr<std::ofstream> stream_;
    std::string batch_;
    // Under the log lock.
    std::uint64_t end_ = 0;
    std::atomic<bool> failed_{true};

    // For callers that waited longer than a batch takes: the writer takes sleepLock_ only when
    // sleepers_ shows one.
    std::atomic<int> sleepers_{0};
    std::mutex sleepLock_;
    std::condition_variable woken_;
};

// The writer of a file output's formatter: hands the finished text to the file's queue.
class QueueingOutputWriter : public OutputWriter {
public:
    explicit QueueingOutputWriter(BatchedFileWriter& file) : file_(file) {}
    void write(const std::string& text, int) override { file_.queue(text); }

private:
    BatchedFileWriter& file_;
};

} // namespace vx::sys::Logger
