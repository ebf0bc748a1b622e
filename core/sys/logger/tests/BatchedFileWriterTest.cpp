#include "core/sys/logger/BatchedFileWriter.h"
#include "core/sys/logger/tests/LogTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::sys::Logger {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;

std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::unique_ptr<std::ofstream> openFile(const fs::path& path) {
    return std::make_unique<std::ofstream>(path, std::ios::out | std::ios::binary);
}

// Makes a line's text as a file output's cipher would, here in capitals.
void capitals(const std::string& source, std::string& text) {
    text = source;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A line completed late keeps its place: lines placed behind it, completed or queued before it,
// reach the file after it, whichever thread writes them.
TEST(BatchedFileWriter, LinesReachTheFileInTheOrderOfTheirPlacesNotOfTheirCompletion) {
    const TemporaryFolder folder;
    const fs::path path = folder.path() / "order.log";
    BatchedFileWriter file;
    file.setStream(openFile(path));

    std::string source = "first";
    const std::uint64_t first = file.reserve(source, 5);
    file.queue("second");
    source = "third";
    const std::uint64_t third = file.reserve(source, 5);
    EXPECT_EQ(file.position(), 5u + 1 + 6 + 1 + 5 + 1) << "reserved sizes count at once";

    std::promise<void> thirdCompleted;
    std::thread late([&] {
        file.complete(third, capitals);
        thirdCompleted.set_value();
        file.writeQueued(third);
    });
    ASSERT_EQ(thirdCompleted.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    file.complete(first, capitals);
    file.writeQueued(first);
    late.join();
    EXPECT_EQ(contentOf(path), "FIRST\nsecond\nTHIRD\n");
}

// A line whose text cannot be made frees the lines behind it: it goes out empty, and the maker's
// failure reaches the reserver.
TEST(BatchedFileWriter, LineThatFailsToCompleteIsWrittenEmptyAndHoldsNothingBack) {
    const TemporaryFolder folder;
    const fs::path path = folder.path() / "failed.log";
    BatchedFileWriter file;
    file.setStream(openFile(path));

    std::string source = "lost";
    const std::uint64_t failing = file.reserve(source, 4);
    file.queue("kept");
    EXPECT_THROW(file.complete(failing,
                               [](const std::string&, std::string& text) {
                                   text = "half";
                                   throw std::runtime_error("no memory");
                               }),
                 std::runtime_error);
    file.writeQueued();
    EXPECT_EQ(contentOf(path), "\nkept\n");
}

// Threads placing, completing and writing lines at once: each call returns with its own line in
// the file, and the file holds every line in the order of the places. Enough threads to have
// more lines outstanding than the writer has room for make placers wait for the writes.
TEST(BatchedFileWriter, LinesOfManyThreadsAreInTheFileWhenTheirCallsReturnInTheOrderOfPlaces) {
    struct Case {
        int threads;
        int linesPerThread;
    };
    for (const Case& run : {Case{8, 500}, Case{100, 20}}) {
        SCOPED_TRACE(std::to_string(run.threads) + " threads");
        const TemporaryFolder folder;
        const fs::path path = folder.path() / "threads.log";
        BatchedFileWriter file;
        file.setStream(openFile(path));
        // Stands for the log lock, under which lines take their places.
        std::mutex placing;
        std::vector<std::string> placed;
        std::atomic<int> missing{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < run.threads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < run.linesPerThread; ++i) {
                    std::string source = std::to_string(t) + "/" + std::to_string(i) + "/line";
                    std::uint64_t ticket = 0;
                    std::uint64_t end = 0;
                    {
                        const std::lock_guard guard(placing);
                        placed.push_back(source);
                        ticket = file.reserve(source, source.size());
                        end = file.position();
                    }
                    file.complete(ticket, capitals);
                    file.writeQueued(ticket);
                    if (fs::file_size(path) < end)
                        ++missing;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(missing.load(), 0) << "a call returned before its line was in the file";
        std::string expected;
        for (const std::string& line : placed) {
            std::string text;
            capitals(line, text);
            expected += text + "\n";
        }
        EXPECT_EQ(contentOf(path), expected);
    }
}

} // namespace
} // namespace vx::sys::Logger
