#pragma once
// Helpers of the log tests: a sink that keeps the lines it receives, deciphering, and a fresh
// temporary folder per test.

#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/LineSink.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys::Logger::test {

// Lines as the sink received them (enciphered, line break included). The shared vector stays
// readable after the log system that owns the sink is gone.
class CapturingSink : public LineSink {
public:
    explicit CapturingSink(std::shared_ptr<std::vector<std::string>> lines)
        : lines_(std::move(lines)) {}
    void write(const std::string& line) override { lines_->push_back(line); }

private:
    std::shared_ptr<std::vector<std::string>> lines_;
};

// Deciphers enciphered lines (a final line break is ignored) with the key; a line that does
// not decipher becomes "<undecipherable>".
std::vector<std::string> decipherLines(const std::vector<std::string>& lines,
                                       const LineKey& key = builtInLineKey());
// The lines of a log file, deciphered.
std::vector<std::string> readLogFile(const std::filesystem::path& path,
                                     const LineKey& key = builtInLineKey());
// An "@@" segment as the build stores it: the text enciphered with the built-in key.
std::string encipheredSegment(const std::string& text);

// A new empty folder, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path with a final separator, as log directories are written.
    std::string text() const;
    std::vector<std::string> fileNames() const;

private:
    std::filesystem::path path_;
};

} // namespace vx::sys::Logger::test
