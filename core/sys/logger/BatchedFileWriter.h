#pragma once
// The lines bound for one log file, written in the order they were queued by whichever caller
// comes first to write them, so that threads logging at once share one file write and flush
// instead of taking turns for one each.
//
// queue, setStream and position run under the log lock, which fixes the order of the lines;
// writeQueued runs without it. writeQueued returns once every line queued before the call has
// been written and flushed (or lost to a failed stream), so a logging call still returns with
// its line in the file.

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
    // Writes what is still queued.
    ~BatchedFileWriter();
    BatchedFileWriter(const BatchedFileWriter&) = delete;
    BatchedFileWriter& operator=(const BatchedFileWriter&) = delete;

    // Writes every queued line to the stream in use, then takes the new one.
    void setStream(std::unique_ptr<std::ofstream> stream);
    // Appends the text and a line break.
    void queue(const std::string& text);
    void writeQueued();
    // The file's size once the queued lines are written; the largest value while the stream
    // has failed, so that the owner's size limit tries a new file.
    std::uint64_t position() const;

private:
    std::mutex lock_;
    std::condition_variable written_;
    // Under lock_.
    std::unique_ptr<std::ofstream> stream_;
    std::string queued_;
    std::string spare_;
    // Changed under lock_; read without it by callers whose lines another caller may have
    // written already.
    std::atomic<std::uint64_t> queuedLines_{0};
    std::atomic<std::uint64_t> writtenLines_{0};
    bool writing_ = false;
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
