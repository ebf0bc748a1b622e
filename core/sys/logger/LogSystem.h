#pragma once
// The process-wide log system: its modules, the outputs they share, the main log file and the
// clock that stamps every line. Every operation runs under the log lock (LogLock.h), apart from
// the costly end of a line: its cipher and file write.

#include "core/sys/logger/FileOutput.h"
#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/LineSink.h"
#include "core/sys/logger/LoggerSettings.h"
#include "core/sys/logger/Module.h"
#include "core/sys/logger/StandardOutputs.h"
#include "core/sys/time/StopWatch.h"
#include "core/sys/time/StopWatchClock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx::sys::Logger {

class Logged;

// Bits of the log system's flags. UseDebugDirectory: the main file goes to the debug directory,
// and a header line is written at creation. A preferred directory (the log system's argument
// after the flags) takes the debug directory's place: a program running with more rights than its
// user keeps its log where that user cannot reach. When it takes no files, there is no log file.
constexpr std::uint32_t UseDebugDirectory = 1;
constexpr std::uint32_t AlsoStandardError = 2;
constexpr std::uint32_t AlsoPlatformLog = 4;

class LogSystem {
public:
    // A log system that has read its settings from `settings` (none: the defaults) and started
    // its clock. The process-wide one is made by initialise() or instance() over the registry's
    // settings tree; tests make their own.
    static std::unique_ptr<LogSystem> create(std::string applicationName, int defaultVerbosity,
                                             std::uint32_t flags, std::string preferredDirectory,
                                             std::unique_ptr<LineSink> sink,
                                             std::unique_ptr<LoggerSettings> settings = nullptr);
    ~LogSystem();
    LogSystem(const LogSystem&) = delete;
    LogSystem& operator=(const LogSystem&) = delete;

    // The process-wide log system; the first call (of this or initialise) makes it, named after
    // the executable, with verbosity INFO and flags 1.
    static LogSystem& instance();
    // The process-wide log system, made with these arguments when none exists yet; otherwise
    // the arguments (the sink too) are dropped.
    static LogSystem& processWide(std::string applicationName, int defaultVerbosity,
                                  std::uint32_t flags, std::string preferredDirectory,
                                  std::unique_ptr<LineSink> sink);

    // The module of that name (byte by byte), made and configured on first use.
    Module& findOrCreateModule(const std::string& name);

    // The named output's definition read from the settings on first use and remembered, also
    // when there is none.
    Output* getOutput(const std::string& name);

    // Emits one line through the module's outputs for the level; a level outside 0..6 is
    // dropped.
    void write(Module& module, int level, const char* sourceFile, int sourceLine,
               std::string_view context, std::string_view text);

    // Gives the module of `owner` its own file, unless another object already gave it one.
    void setUpOwnFile(Module& module, const Logged& owner, const std::string& logFileName,
                      std::uint64_t maximumSize, std::uint8_t maximumFileCount);

    std::int64_t elapsedMilliseconds() const;

    std::uint32_t flags() const { return flags_; }
    const std::string& logDirectory() const { return logDirectory_; }

private:
    // The tests' view of its state.
    friend struct LogSystemTestAccess;

    LogSystem(std::string applicationName, int defaultVerbosity, std::uint32_t flags,
              std::string preferredDirectory, std::unique_ptr<LineSink> sink,
              std::unique_ptr<LoggerSettings> settings);
    void readSettings();
    void startClock();
    void writeHeaderLine();
    void configureModule(const std::string& name, int& verbosity,
                         std::vector<ModuleOutput>& outputs);
    // Steps of configureModule that read the settings; false when a key could not be read.
    bool readModuleSettings(const std::string& name, int& verbosity,
                            std::vector<ModuleOutput>& outputs);
    std::optional<Output*> readOutputDefinition(const std::string& name);
    // The user's snapshot of the key when it has entries, else the machine's.
    std::optional<PersistValues> snapshotOf(const std::string& path);
    std::optional<PersistValues> machineSnapshotOf(const std::string& path);
    std::string applicationKey(const std::string& below) const;
    Output& mainFileOutput();
    FileOutput& addFileOutput(int lineType, const std::string& path, int mode,
                              std::uint64_t maximumSize, std::uint8_t maximumFileCount);
    MultiOutput& outputsForLevel(Module& module, int level);

    std::string applicationName_;
    int defaultVerbosity_;
    std::uint32_t flags_;
    std::string preferredDirectory_;
    std::unique_ptr<LineSink> sink_;
    std::unique_ptr<LoggerSettings> settings_;
    // The cipher of this system's lines, shared by its outputs (it takes callers at once): the
    // key lives in its states only.
    std::shared_ptr<LineCipher> lineCipher_;
    std::string mainLogPath_;
    std::string logDirectory_;
    int mainFileVerbosity_;
    std::uint64_t mainFileMaximumSize_ = 1048576;
    StopWatchClock clock_;
    StopWatch stopWatch_{0, clock_};

    // Outputs come before the modules, whose per-level sets point at them, so that they are
    // destroyed after them.
    StandardOutputs standardOutputs_;
    std::vector<std::unique_ptr<FileOutput>> fileOutputs_;
    FileOutput* mainFileOutput_ = nullptr;
    std::map<std::string, Output*> namedOutputs_;
    std::map<std::string, std::unique_ptr<Module>> modules_;
};

// Makes the process-wide log system unless one exists; an existing one is returned unchanged
// and the arguments (the sink too) are dropped. The driver entry calls it once at start-up.
LogSystem& initialise(const std::string& applicationName, int defaultVerbosity, std::uint32_t flags,
                      std::string preferredDirectory, std::unique_ptr<LineSink> sink = nullptr);

} // namespace vx::sys::Logger
