// What logging costs: a suppressed statement against the one relaxed atomic load it is meant to
// be, emitted lines per second from one, two, four and eight threads through the one log lock,
// and the cipher's share apart from the file write.
#include "core/sys/cpu/CpuFeatures.h"
#include "core/sys/logger/FileOutput.h"
#include "core/sys/logger/LineLayout.h"
#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/logger/OutputImpl.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace Logger = vx::sys::Logger;
namespace fs = std::filesystem;

// As the product does at load, so that the vector forms run where the processor has them.
[[maybe_unused]] const bool cpuFeaturesKnown = (vx::sys::initCpuFeatureFlags(), true);

// Starting and joining the threads falls inside the timed loop, so each thread writes many lines
// to spread that cost: with four threads an iteration emits 4000 lines.
constexpr int linesPerThread = 1000;
// 67108864 bytes. FileLog hands this limit to its FileOutput, and PlainLog compares its own file
// size with it.
constexpr std::uint64_t fileLimit = 64 * 1048576;

// The folder is emptied and made once, on the first call, and later calls only return the path.
// Both logs call this while opening their files, so leftovers of an earlier run are gone before
// anything is appended.
fs::path benchFolder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / "vx-logging-bench";
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// A private log system whose one module writes to one enciphered file.
struct FileLog {
    // Members are initialised in the order they are declared, so system exists before module is
    // looked up in it. Keep that order when adding members.
    FileLog()
        : system(
              Logger::LogSystem::create("LoggingBench", Logger::Info, 0, std::string(), nullptr)),
          file(1, (benchFolder() / "ours.log").string(), Logger::FileMode::Append, fileLimit, 0,
               Logger::builtInLineCipher()),
          module(system->findOrCreateModule("Bench")) {
        // The module is given the address of the member file, so a FileLog has to stay where it
        // was built. The benchmarks keep theirs in function statics.
        module.outputs = {{&file, Logger::Info}};
        for (auto& set : module.levelOutputs)
            set.reset();
    }
    // Called by several threads at once: the text is formatted in a buffer on the caller's own
    // stack, and only the write goes to the shared system.
    void line(int value) {
        // Room to spare: the longest line here, for 999, takes 33 characters and the terminator,
        // and even an int of eleven characters would need 42 bytes.
        char text[64];
        std::snprintf(text, sizeof text, "frame %d queued with quality 200", value);
        system->write(module, Logger::Info, __FILE__, __LINE__, "00007F1234567890", text);
    }

    std::unique_ptr<Logger::LogSystem> system;
    Logger::FileOutput file;
    Logger::Module& module;
};

// The same line laid out and written to a file in clear, under a plain mutex.
struct PlainLog {
    PlainLog() : stream((benchFolder() / "reference.log").string(), std::ios::app) {}
    void line(int value) {
        char text[64];
        std::snprintf(text, sizeof text, "frame %d queued with quality 200", value);
        Logger::LogRecord record;
        record.elapsed = 1234567;
        record.level = Logger::Info;
        record.sourceFile = Logger::sourceFileName(__FILE__);
        record.sourceLine = __LINE__;
        record.module = "Bench";
        record.context = "00007F1234567890";
        record.text = text;
        // The text and the record are locals and are built before locking. From here on line_ and
        // stream are shared, so layout, write, flush and size check stay under one lock, or lines
        // from different threads would mix.
        std::scoped_lock lock(mutex);
        // The layout is appended, so without clearing, each line would carry all the earlier ones.
        line_.clear();
        Logger::appendLayout(record, 1, line_);
        stream << line_ << '\n';
        // Hands every line to the system at once instead of letting the stream gather many into
        // one write.
        stream.flush();
        // A failed stream reports -1, which becomes a huge unsigned number and so also leads to
        // reopening the file.
        if (static_cast<std::uint64_t>(std::int64_t(stream.tellp())) > fileLimit) {
            stream.close();
            // Truncating drops the old content, so the file starts again from zero and its size
            // stays near the limit.
            stream.open((benchFolder() / "reference.log").string(), std::ios::trunc);
        }
    }

    std::mutex mutex;
    std::ofstream stream;
    // Scratch text guarded by mutex and kept between calls, so that its storage can be reused.
    std::string line_;
};

// Log needs a line(int) that may be called from several threads at once. The threads hold the log
// by reference, and all are joined before the iteration ends, so the measured time covers every
// line.
template <typename Log> void emitFromThreads(benchmark::State& state, Log& log, int threads) {
    for (auto _ : state) {
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&log] {
                for (int i = 0; i < linesPerThread; ++i)
                    log.line(i);
            });
        for (std::thread& writer : writers)
            writer.join();
    }
    // The iteration count is 64 bits wide and comes first, so the whole product is computed in 64
    // bits. Eight threads count 8000 items an iteration.
    state.SetItemsProcessed(state.iterations() * threads * linesPerThread);
}

class Quiet : public Logger::Logged {
public:
    // With the verbosity at Warn, the Debug statement in run() is a suppressed one.
    Quiet() : Logged("QuietBench") { logModule().verbosity.store(Logger::Warn); }
    void run(benchmark::State& state) const {
        int counter = 0;
        for (auto _ : state) {
            // The increment is one of the streamed operands, so it costs something only if the
            // statement evaluates them.
            VX_LOG(Logger::Debug) << "never built " << ++counter;
            // Makes the compiler assume that memory has changed, so the verbosity is read again on
            // each pass and not once before the loop.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(counter);
    }
};

void SuppressedStatement_ours(benchmark::State& state) {
    // A process-wide log system without files, so that the run leaves nothing behind.
    Logger::initialise("LoggingBench", Logger::Info, 0, std::string());
    // The library may call this function several times while it settles the iteration count. The
    // static is built once, after the first initialise.
    static const Quiet quiet;
    quiet.run(state);
}
BENCHMARK(SuppressedStatement_ours)->Name("SuppressedStatement/ours");

void SuppressedStatement_reference(benchmark::State& state) {
    // Static and atomic, so that each pass does a real load from memory, followed by a comparison
    // and a branch.
    static std::atomic<int> verbosity{Logger::Warn};
    int counter = 0;
    for (auto _ : state) {
        if (verbosity.load(std::memory_order_relaxed) >= Logger::Debug)
            ++counter;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(SuppressedStatement_reference)->Name("SuppressedStatement/reference");

void EmitLine_ours(benchmark::State& state) {
    static FileLog log;
    emitFromThreads(state, log, 1);
}
// Real time, because the lines are written by other threads: the CPU time of the benchmark's own
// thread would leave their work out.
BENCHMARK(EmitLine_ours)->Name("EmitLine/ours")->UseRealTime();

void EmitLine_reference(benchmark::State& state) {
    static PlainLog log;
    emitFromThreads(state, log, 1);
}
BENCHMARK(EmitLine_reference)->Name("EmitLine/reference")->UseRealTime();

// One log and one reference for all thread counts, so that each count continues the same file.
FileLog& threadsLog() {
    static FileLog log;
    return log;
}

PlainLog& threadsReference() {
    static PlainLog log;
    return log;
}

void EmitLine2Threads_ours(benchmark::State& state) {
    emitFromThreads(state, threadsLog(), 2);
}
BENCHMARK(EmitLine2Threads_ours)->Name("EmitLine2Threads/ours")->UseRealTime();

void EmitLine2Threads_reference(benchmark::State& state) {
    emitFromThreads(state, threadsReference(), 2);
}
BENCHMARK(EmitLine2Threads_reference)->Name("EmitLine2Threads/reference")->UseRealTime();

void EmitLine4Threads_ours(benchmark::State& state) {
    emitFromThreads(state, threadsLog(), 4);
}
BENCHMARK(EmitLine4Threads_ours)->Name("EmitLine4Threads/ours")->UseRealTime();

void EmitLine4Threads_reference(benchmark::State& state) {
    emitFromThreads(state, threadsReference(), 4);
}
BENCHMARK(EmitLine4Threads_reference)->Name("EmitLine4Threads/reference")->UseRealTime();

void EmitLine8Threads_ours(benchmark::State& state) {
    emitFromThreads(state, threadsLog(), 8);
}
BENCHMARK(EmitLine8Threads_ours)->Name("EmitLine8Threads/ours")->UseRealTime();

void EmitLine8Threads_reference(benchmark::State& state) {
    emitFromThreads(state, threadsReference(), 8);
}
BENCHMARK(EmitLine8Threads_reference)->Name("EmitLine8Threads/reference")->UseRealTime();

// Layout and cipher without any file: the cipher's share of a line.
void CipherOnly_ours(benchmark::State& state) {
    Logger::OutputImpl output(std::make_unique<Logger::NullOutputWriter>(), 1,
                              Logger::builtInLineCipher());
    // Filled once before the loop, so formatting the text and finding the source file name are not
    // counted here, as they are in EmitLine.
    Logger::LogRecord record;
    record.elapsed = 1234567;
    record.level = Logger::Info;
    record.sourceFile = "LoggingBench.cpp";
    record.module = "Bench";
    record.context = "00007F1234567890";
    record.text = "frame 1234 queued with quality 200";
    for (auto _ : state)
        output.write(record);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CipherOnly_ours)->Name("CipherOnly/ours");

// Lays out the same record but neither enciphers it nor hands it to an output. The gap to
// CipherOnly/ours is therefore the cipher plus the work of OutputImpl.
void CipherOnly_reference(benchmark::State& state) {
    Logger::LogRecord record;
    record.elapsed = 1234567;
    record.level = Logger::Info;
    record.sourceFile = "LoggingBench.cpp";
    record.module = "Bench";
    record.context = "00007F1234567890";
    record.text = "frame 1234 queued with quality 200";
    std::string line;
    for (auto _ : state) {
        line.clear();
        Logger::appendLayout(record, 1, line);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CipherOnly_reference)->Name("CipherOnly/reference");

} // namespace
