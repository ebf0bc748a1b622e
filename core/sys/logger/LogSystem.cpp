#include "core/sys/logger/LogSystem.h"

#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/logger/LineLayout.h"
#include "core/sys/logger/LogFileNames.h"
#include "core/sys/logger/LogLock.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/logger/VersionText.h"
#include "core/sys/threads/Thread.h"

#include "os/LocalTime.h"
#include "os/Paths.h"

#include <algorithm>
#include <atomic>

namespace vx::sys::Logger {

namespace {
// A line of one output, queued under the log lock and finished after it.
struct Queued {
    Output* output = nullptr;
    std::uint64_t ticket = 0;
};

// The process-wide log system. It is never destroyed: objects that outlive the end of main
// (static singletons, threads still running at exit) may log until the process is gone, and
// every line is flushed when it is written, so nothing is lost by not closing the files.
std::atomic<LogSystem*> processLogSystem{nullptr};

} // namespace

LogSystem::LogSystem(std::string applicationName, int defaultVerbosity, std::uint32_t flags,
                     std::string preferredDirectory, std::unique_ptr<LineSink> sink,
                     std::unique_ptr<LoggerSettings> settings)
    : applicationName_(std::move(applicationName)), defaultVerbosity_(defaultVerbosity),
      flags_(flags), preferredDirectory_(std::move(preferredDirectory)), sink_(std::move(sink)),
      settings_(std::move(settings)), lineCipher_(builtInLineCipher()),
      mainFileVerbosity_(defaultVerbosity) {}

LogSystem::~LogSystem() = default;

std::unique_ptr<LogSystem> LogSystem::create(std::string applicationName, int defaultVerbosity,
                                             std::uint32_t flags, std::string preferredDirectory,
                                             std::unique_ptr<LineSink> sink,
                                             std::unique_ptr<LoggerSettings> settings) {
    ScopedLock lock(logLock());
    std::unique_ptr<LogSystem> system(new LogSystem(std::move(applicationName), defaultVerbosity,
                                                    flags, std::move(preferredDirectory),
                                                    std::move(sink), std::move(settings)));
    system->readSettings();
    system->startClock();
    if ((flags & UseDebugDirectory) != 0)
        system->writeHeaderLine();
    return system;
}

LogSystem& LogSystem::instance() {
    if (LogSystem* system = processLogSystem.load(std::memory_order_acquire))
        return *system;
    return processWide(executableName(), Info, UseDebugDirectory, std::string(), nullptr);
}

LogSystem& LogSystem::processWide(std::string applicationName, int defaultVerbosity,
                                  std::uint32_t flags, std::string preferredDirectory,
                                  std::unique_ptr<LineSink> sink) {
    ScopedLock lock(logLock());
    if (LogSystem* system = processLogSystem.load(std::memory_order_acquire))
        return *system;
    auto* system = new LogSystem(std::move(applicationName), defaultVerbosity, flags,
                                 std::move(preferredDirectory), std::move(sink),
                                 std::make_unique<PersistLoggerSettings>());
    // Published before the settings are read: reading them may construct logging objects,
    // which must find this log system rather than start another.
    processLogSystem.store(system, std::memory_order_release);
    system->readSettings();
    system->startClock();
    if ((flags & UseDebugDirectory) != 0)
        system->writeHeaderLine();
    return *system;
}

LogSystem& initialise(const std::string& applicationName, int defaultVerbosity, std::uint32_t flags,
                      std::string preferredDirectory, std::unique_ptr<LineSink> sink) {
    return LogSystem::processWide(applicationName, defaultVerbosity, flags,
                                  std::move(preferredDirectory), std::move(sink));
}

void LogSystem::startClock() {
    stopWatch_.start();
}

std::int64_t LogSystem::elapsedMilliseconds() const {
    const std::int64_t ticks = stopWatch_.isRunning() ? stopWatch_.accumulatedTicks() +
                                                            clock_.now() - stopWatch_.startTicks()
                                                      : stopWatch_.accumulatedTicks();
    // Divided before multiplying, so that a fast counter does not overflow after a few months.
    const std::int64_t rate = clock_.ticksPerSecond();
    return ticks / rate * 1000 + ticks % rate * 1000 / rate;
}

void LogSystem::writeHeaderLine() {
    // Written as by a passing object of the application's name without a context: the module of
    // the application is made first, and the line shows that object's own address.
    const Identity passing;
    Module& module = findOrCreateModule(applicationName_);
    if (module.verbosity.load(std::memory_order_relaxed) >= Always)
        write(module, Always, __FILE__, __LINE__, passing.getContext(),
              std::string(productVersionText) + " log started " + asctimeText(os::localTimeNow()));
}

Module& LogSystem::findOrCreateModule(const std::string& name) {
    ScopedLock lock(logLock());
    if (const auto found = modules_.find(name); found != modules_.end())
        return *found->second;
    int verbosity = defaultVerbosity_;
    std::vector<ModuleOutput> outputs;
    configureModule(name, verbosity, outputs);
    auto module = std::make_unique<Module>();
    module->system = this;
    module->name = name;
    module->verbosity.store(verbosity, std::memory_order_relaxed);
    module->outputs = std::move(outputs);
    Module& result = *module;
    modules_.emplace(name, std::move(module));
    return result;
}

Output& LogSystem::mainFileOutput() {
    if (mainFileOutput_ == nullptr)
        mainFileOutput_ =
            &addFileOutput(1, mainLogPath_, FileMode::Append, mainFileMaximumSize_, 0);
    return *mainFileOutput_;
}

FileOutput& LogSystem::addFileOutput(int lineType, const std::string& path, int mode,
                                     std::uint64_t maximumSize, std::uint8_t maximumFileCount) {
    fileOutputs_.push_back(std::make_unique<FileOutput>(lineType, path, mode, maximumSize,
                                                        maximumFileCount, lineCipher_));
    return *fileOutputs_.back();
}

void LogSystem::setUpOwnFile(Module& module, const Logged& owner, const std::string& logFileName,
                             std::uint64_t maximumSize, std::uint8_t maximumFileCount) {
    ScopedLock lock(logLock());
    const std::string path = logDirectory_ + logFileName + ".log";
    if (namedOutputs_.count(module.name) != 0) {
        VX_LOG_AT(owner, Debug) << "module " << module.name << " keeps its own log file";
        return;
    }
    VX_LOG_AT(owner, Debug) << "module " << module.name << " logs to its own file " << path;

    // Where the application's log is configured in a mode other than New, the own file follows
    // that mode and the larger limits; either way the module writes one file.
    int mode = FileMode::New;
    for (const auto& output : fileOutputs_) {
        if (output->fileName().find(applicationName_) != std::string::npos &&
            output->mode() != FileMode::New) {
            mode = output->mode();
            maximumSize = std::max(maximumSize, output->maximumSize());
            maximumFileCount = std::max(maximumFileCount, output->maximumFileCount());
            break;
        }
    }
    FileOutput& own = addFileOutput(1, path, mode, maximumSize, maximumFileCount);

    module.outputs = {{&own, Info}};
    for (auto& set : module.levelOutputs)
        set.reset();
    module.verbosity.store(Info, std::memory_order_relaxed);
    namedOutputs_[module.name] = &own;

    if (owner.isLogging(Always))
        owner.write(Always, __FILE__, __LINE__,
                    std::string(productVersionText) + " log started " +
                        asctimeText(os::localTimeNow()));
}

MultiOutput& LogSystem::outputsForLevel(Module& module, int level) {
    auto& slot = module.levelOutputs[static_cast<std::size_t>(level)];
    if (!slot) {
        std::vector<Output*> outputs;
        // An output listed twice takes the line once: its second place would wait behind the
        // first, which its thread completes only after queueing them all.
        for (const ModuleOutput& output : module.outputs) {
            if (output.verbosity >= level &&
                std::find(outputs.begin(), outputs.end(), output.output) == outputs.end())
                outputs.push_back(output.output);
        }
        slot = std::make_unique<MultiOutput>(std::move(outputs));
    }
    return *slot;
}

void LogSystem::write(Module& module, int level, const char* sourceFile, int sourceLine,
                      std::string_view context, std::string_view text) {
    if (!isLevel(level))
        return;
    // The outputs' lines to complete and deliver once the lock is left. Outputs live as long as
    // their log system, but a module's set of them may be replaced meanwhile, so the pointers
    // are copied (beyond the first few, into the heap).
    constexpr std::size_t MostQueuedInPlace = 8;
    Queued inPlace[MostQueuedInPlace];
    std::vector<Queued> beyond;
    std::size_t queuedCount = 0;
    auto queuedAt = [&](std::size_t i) -> Queued& {
        return i < MostQueuedInPlace ? inPlace[i] : beyond[i - MostQueuedInPlace];
    };
    // What the line needs of the calling thread alone is gathered before the lock.
    const std::string thread = Thread::currentName();
    LogRecord record;
    record.level = level;
    record.sourceFile = sourceFileName(sourceFile != nullptr ? sourceFile : "");
    record.sourceLine = sourceLine;
    record.context = context;
    record.thread = thread;
    record.text = text;
    {
        ScopedLock lock(logLock());
        MultiOutput& outputs = outputsForLevel(module, level);
        if (outputs.empty())
            return;
        record.elapsed = elapsedMilliseconds();
        record.module = module.name;
        if (outputs.outputs().size() > MostQueuedInPlace)
            beyond.resize(outputs.outputs().size() - MostQueuedInPlace);
        // A place taken is always completed, even when a later output throws.
        try {
            for (Output* output : outputs.outputs()) {
                queuedAt(queuedCount).ticket = output->queue(record);
                queuedAt(queuedCount++).output = output;
            }
        } catch (...) {
            for (std::size_t i = 0; i < queuedCount; ++i)
                queuedAt(i).output->completeQueued(queuedAt(i).ticket);
            throw;
        }
    }
    // Every line is completed before any is waited for: another thread's line behind this
    // one's in one file may hold up that thread's wait in another.
    for (std::size_t i = 0; i < queuedCount; ++i)
        queuedAt(i).output->completeQueued(queuedAt(i).ticket);
    for (std::size_t i = 0; i < queuedCount; ++i)
        queuedAt(i).output->finishQueued(queuedAt(i).ticket);
}

} // namespace vx::sys::Logger
