/*
 * Puts log records into a file and starts the file anew when it grows past its limit. A record is
 * laid out and given its place in the batched writer, then enciphered, then waited for until
 * written; the ticket from the first step ties the three together. Opening either moves the
 * previous file aside, picks a decorated name after pruning, or continues the file. A restart
 * replaces only the stream, so the formatter's reference to the batched writer stays valid.
 */
#include "core/sys/logger/FileOutput.h"

#include "core/sys/logger/LogFileNames.h"
#include "core/sys/logger/VersionText.h"

#include "os/Error.h"
#include "os/Files.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace vx::sys::Logger {

namespace {
bool canRead(const std::string& path) {
    std::ifstream probe(path);
    return probe.is_open();
}

std::unique_ptr<std::ofstream> openStream(const std::string& path) {
    auto stream =
        std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app | std::ios::binary);
    // Moves to the end at once because setStream takes the file's starting size from tellp.
    if (stream->is_open())
        stream->seekp(0, std::ios::end);
    return stream;
}
} // namespace

bool parseFileMode(std::string_view text, int& mode) {
    static constexpr std::string_view names[] = {"new", "decorate", "append"};
    for (int candidate = FileMode::New; candidate <= FileMode::Append; ++candidate) {
        // The mode's value is the index, so the names must keep the order of FileMode. Only the
        // input is lowered, so they must also stay lower case.
        const std::string_view name = names[candidate];
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            mode = candidate;
            return true;
        }
    }
    return false;
}

bool rollToOldName(const std::string& path) {
    if (!canRead(path))
        return true;
    const std::string old = oldFileName(path);
    // Frees the old name for the rename, so one previous file is kept; the rename's result alone
    // decides success.
    if (canRead(old))
        os::deleteFile(old);
    return os::renameFile(path, old);
}

void pruneDecoratedFiles(const std::string& path, std::uint8_t maximumFileCount) {
    if (maximumFileCount == 0)
        return;
    const FileNameParts parts = splitFileName(path);
    std::vector<std::string> names = os::listFiles(parts.folder, decoratedFilePattern(path));
    if (names.size() <= maximumFileCount)
        return;
    // Descending order puts the names to keep first: with a maximum of 3 and five names, those at
    // indices 3 and 4 go.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (std::size_t i = maximumFileCount; i < names.size(); ++i)
        os::deleteFile(parts.folder + names[i]);
}

FileOutput::FileOutput(int lineType, std::string fileName, int mode, std::uint64_t maximumSize,
                       std::uint8_t maximumFileCount, const std::shared_ptr<LineCipher>& lineCipher)
    : fileName_(std::move(fileName)), mode_(mode), maximumSize_(maximumSize), lineType_(lineType),
      maximumFileCount_(maximumFileCount) {
    open(mode_);
    formatter_ = std::make_unique<OutputImpl>(std::make_unique<QueueingOutputWriter>(file_),
                                              lineType_, lineCipher);
}

FileOutput::~FileOutput() = default;

void FileOutput::open(int mode) {
    std::string name = fileName_;
    rollFailure_.clear();
    if (mode == FileMode::New) {
        if (!rollToOldName(fileName_))
            rollFailure_ = "the file could not be renamed to " + oldFileName(fileName_) +
                           " (error " + std::to_string(os::lastError()) + ") and keeps its lines";
    } else if (mode == FileMode::Decorate) {
        pruneDecoratedFiles(fileName_, maximumFileCount_);
        name = decoratedFileName(fileName_, os::localTimeNow());
    }
    file_.setStream(openStream(name));
    restartAbove_ = maximumSize_;
    // A file that could not be moved aside is continued, never emptied: its lines are the
    // previous content. The next attempt comes after another maximum's worth of lines, not
    // before every line.
    if (!rollFailure_.empty() && maximumSize_ != 0) {
        const std::uint64_t position = file_.position();
        // With a maximum of 1000 and 5000 bytes kept, the next attempt comes above 6000; the min
        // keeps the sum from overflowing.
        if (position != UINT64_MAX)
            restartAbove_ = position + std::min(maximumSize_, UINT64_MAX - position);
    }
    checker_ = std::make_unique<NullFileRemovedOrRenamedChecker>();
}

void FileOutput::restart(const LogRecord& record) {
    // The lines queued so far end the old file before it is moved aside.
    file_.setStream(nullptr);
    // Append applies to the first opening only; on a restart it would continue the same full file.
    open(mode_ == FileMode::Append ? FileMode::New : mode_);

    std::string text(productVersionText);
    text += " Log file restarted at ";
    text += asctimeText(os::localTimeNow());
    if (!rollFailure_.empty())
        text += "; " + rollFailure_;
    LogRecord restarted = record;
    restarted.level = 0;
    restarted.text = text;
    // Queued before the record that caused the restart is placed, so the notice precedes it in the
    // new file.
    formatter_->write(restarted);
}

void FileOutput::write(const LogRecord& record) {
    const std::uint64_t ticket = queue(record);
    completeQueued(ticket);
    finishQueued(ticket);
}

// Runs under the log lock, which fixes the line's place. The limit is tested before the line is
// added, so the last line may carry the file past it.
std::uint64_t FileOutput::queue(const LogRecord& record) {
    // A failed stream reports the largest position, and so is tried again.
    const bool restartNow = maximumSize_ != 0 && file_.position() > restartAbove_;
    if (restartNow || checker_->wasRemovedOrRenamed())
        restart(record);
    formatter_->layOut(record, line_);
    // Taken before reserve swaps line_ for a spare buffer; the position counts the enciphered
    // length before that text exists.
    const std::size_t size = LineCipher::encipheredLength(line_.size());
    return file_.reserve(line_, size);
}

// Needs no log lock, so threads can encipher at the same time. Even a failed line is marked ready,
// or it would hold back those behind it.
void FileOutput::completeQueued(std::uint64_t ticket) noexcept {
    try {
        file_.complete(ticket, [this](const std::string& line, std::string& text) {
            formatter_->encipher(line, text);
        });
    } catch (...) {
        // Only memory can run out here; the line is left empty, as the logging caller cannot
        // be told and the log cannot take a line about itself.
    }
}

// May also write other callers' ready lines, and returns once this ticket's line has been handled.
void FileOutput::finishQueued(std::uint64_t ticket) {
    file_.writeQueued(ticket);
}

} // namespace vx::sys::Logger
