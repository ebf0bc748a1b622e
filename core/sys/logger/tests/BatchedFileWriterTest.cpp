#include "core/sys/logger/BatchedFileWriter.h"
#include "core/sys/logger/tests/LogTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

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

} // namespace
} // namespace vx::sys::Logger
