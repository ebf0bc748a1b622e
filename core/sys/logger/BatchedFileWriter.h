#pragma once
// The lines bound for one log file, written in the order they were queued by whichever caller
// comes first to write them, so that threads logging at once share one file write and flush
// instead of taking turns for one each.
//
// The order is fixed under the log lock, where each line takes its place (queue, or reserve for
// a line whose text its caller finishes later, outside the lock, with complete); setStream and
// position run there too. complete and writeQueued run without it. A place whose text is not
// complete yet holds back the lines behind it, so the file keeps the order of the places.
// writeQueued returns once every line placed before the call has been written and flushed (or
// lost to a failed stream), so a logging call still returns with its line in the file.

#include "core/sys/logger/OutputWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
        Line& line = reservedLine(ticket);
        try {
            make(const_cast<const std::string&>(line.source), line.text);
        } catch (...) {
            line.text.clear();
            markReady(line);
            throw;
        }
        markReady(line);
    }
    // Returns once every line placed before `ticket` is written.
    void writeQueued(std::uint64_t ticket);
    // Returns once every line placed so far is written.
    void writeQueued();
    // The file's size once the queued lines are written; the largest value while the stream
    // has failed, so that the owner's size limit tries a new file.
    std::uint64_t position() const;

private:
    struct Line {
        std::string source;
        std::string text;
        bool ready = false;
    };

    Line& place();
    Line& reservedLine(std::uint64_t ticket);
    void markReady(Line& line);

    std::mutex lock_;
    std::condition_variable written_;
    // Under lock_. The lines placed and not yet written, in order; lines stay where they are
    // until written, so a reserver finishes its own without lock_.
    std::unique_ptr<std::ofstream> stream_;
    std::deque<std::unique_ptr<Line>> lines_;
    std::vector<std::unique_ptr<Line>> spareLines_;
    std::string batch_;
    // The lines taken off lines_ so far: the ticket of lines_.front().
    std::uint64_t takenLines_ = 0;
    bool writing_ = false;
    // Changed under lock_; read without it by callers whose lines another caller may have
    // written already.
    std::atomic<std::uint64_t> placedLines_{0};
    std::atomic<std::uint64_t> writtenLines_{0};
    // Under the log lock.
    std::uint64_t end_ = 0;
    std::atomic<bool> failed_{true};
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
