#pragma once
// A log file. Mode New keeps the previous file once as its ".old" name, mode Decorate opens a
// new time-stamped file at every opening and prunes the older ones beyond a count, mode Append
// continues the file. A file that passes its maximum size is started again before the next
// line, so it grows past the maximum by at most one line.
//
// Lines are laid out and put in order under the log lock (queue); each logging thread enciphers
// its own line after the lock is left (completeQueued), and the file write that follows
// (finishQueued) does not hold it either: one caller writes the lines of all those logging at
// the same moment. write does all three. Lines written to a file that could not be opened
// are lost; a file that cannot be renamed to its old name is continued (its content is never
// dropped) and the restart line says so.

#include "core/sys/logger/BatchedFileWriter.h"
#include "core/sys/logger/FileRemovedOrRenamedChecker.h"
#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/Output.h"
#include "core/sys/logger/OutputImpl.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace vx::sys::Logger {

namespace FileMode {
constexpr int New = 0;
constexpr int Decorate = 1;
constexpr int Append = 2;
} // namespace FileMode

// "New", "Decorate", "Append" in any letter case; nothing for another text.
bool parseFileMode(std::string_view text, int& mode);

class FileOutput : public Output {
public:
    // Opens the file at once. A maximum size of 0 never restarts the file; a maximum file count
    // of 0 keeps every decorated file.
    FileOutput(int lineType, std::string fileName, int mode, std::uint64_t maximumSize,
               std::uint8_t maximumFileCount, const std::shared_ptr<LineCipher>& lineCipher);
    ~FileOutput() override;

    void write(const LogRecord& record) override;
    std::uint64_t queue(const LogRecord& record) override;
    void completeQueued(std::uint64_t ticket) noexcept override;
    void finishQueued(std::uint64_t ticket) override;

    const std::string& fileName() const { return fileName_; }
    int mode() const { return mode_; }
    std::uint64_t maximumSize() const { return maximumSize_; }
    std::uint8_t maximumFileCount() const { return maximumFileCount_; }

private:
    // The tests' view of its state.
    friend struct FileOutputTestAccess;

    void open(int mode);
    void restart(const LogRecord& record);

    std::unique_ptr<FileRemovedOrRenamedChecker> checker_;
    BatchedFileWriter file_;
    std::unique_ptr<OutputImpl> formatter_;
    // The laid-out line on its way into the file's queue; under the log lock.
    std::string line_;
    std::string fileName_;
    int mode_;
    std::uint64_t maximumSize_;
    int lineType_;
    std::uint8_t maximumFileCount_;
    // The size above which the next line restarts the file: the maximum, or more after a failed
    // roll to the old name.
    std::uint64_t restartAbove_ = 0;
    // Why the last opening could not roll the file to its old name; empty when it could.
    std::string rollFailure_;
};

// Deletes the oldest decorated files of the path so that at most `maximumFileCount` remain
// (the newest by name); nothing when the count is 0.
void pruneDecoratedFiles(const std::string& path, std::uint8_t maximumFileCount);

// Renames the file to its ".old" name, replacing an older one. False when the file exists and
// could not be moved out of the way.
bool rollToOldName(const std::string& path);

} // namespace vx::sys::Logger
