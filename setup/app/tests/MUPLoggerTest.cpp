/*
 * Checks the text a MUPLogger leaves in its file against exact expected lines. Time comes from a
 * tick source moved by hand, so the stamps are predictable to the millisecond. Where the file is
 * compared, the logger lives in an inner scope, because its destructor writes the closing line;
 * the file is read back only after that. The fixture supplies the path and deletes what was
 * written there.
 */
#include "setup/app/run/MUPLogger.h"

#include "core/sys/logger/Levels.h"
#include "core/sys/time/StopWatchClock.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vx::app::setupInstall {
namespace {

// A counter at 10 MHz that the test moves by hand.
class MupTicks : public sys::TickSource {
public:
    bool counterFrequency(std::int64_t& ticksPerSecond) const override {
        ticksPerSecond = 10000000;
        return true;
    }
    std::int64_t counter() const override { return counter_; }
    std::uint32_t milliseconds() const override { return 0; }
    void sleep(std::int32_t) const override {}
    // At 10,000,000 ticks a second a millisecond is 10,000 ticks, so 15 ms adds 150,000 to the
    // counter.
    void advanceMilliseconds(std::int64_t milliseconds) { counter_ += milliseconds * 10000; }

private:
    std::int64_t counter_ = 5;
};

class MUPLoggerTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }

    std::string fileText() const {
        // Text mode: the log has the platform's line ends.
        std::ifstream file(path_);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Loggers append, so a leftover file of the same name would add its lines to the comparison;
    // the clock count in the name keeps the paths apart.
    const std::string path_ = os::joinPath(
        os::temporaryPath(),
        "mup-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
            ".log");
    // Loggers read this after their construction, so it must outlive them; a logger local to a
    // test is gone before the fixture's members are.
    MupTicks ticks_;
};

TEST_F(MUPLoggerTest, WritesFramedLinesWithElapsedTimeLevelAndTab) {
    {
        MUPLogger logger(ticks_);
        logger.start(path_);
        ticks_.advanceMilliseconds(15);
        logger.log(sys::Logger::Info, std::string("Arguments: -silent"));
        logger.logVersion(sys::Logger::Error, "Update version", sys::PackedVersion(8, 0, 644, 12));
        // The two characters outside ASCII reach the file as one question mark each, which gives
        // the "caf? ?" below.
        logger.log(sys::Logger::Info, std::wstring(L"caf\u00e9 \u4e2d"));
    }
    EXPECT_EQ(fileText(), "[00:00:00.000] INFO   \tStart Vextrel Setup\n"
                          "[00:00:00.015] INFO   \tArguments: -silent\n"
                          "[00:00:00.015] ERROR  \tUpdate version: 8.0.644.12\n"
                          "[00:00:00.015] INFO   \tcaf? ?\n"
                          "[00:00:00.015] INFO   \tStop Vextrel Setup\n");
}

TEST_F(MUPLoggerTest, RunsSharingAFileAppendToIt) {
    for (int run = 0; run < 2; ++run) {
        MUPLogger logger(ticks_);
        logger.start(path_);
    }
    EXPECT_EQ(fileText(), "[00:00:00.000] INFO   \tStart Vextrel Setup\n"
                          "[00:00:00.000] INFO   \tStop Vextrel Setup\n"
                          "[00:00:00.000] INFO   \tStart Vextrel Setup\n"
                          "[00:00:00.000] INFO   \tStop Vextrel Setup\n");
}

TEST_F(MUPLoggerTest, ElapsedTimeKeepsCountingHoursPastADay) {
    MUPLogger logger(ticks_);
    const struct {
        std::int64_t milliseconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {61001, "00:01:01.001"},
        {3600000 * 2 + 59 * 60000 + 59999, "02:59:59.999"},
        {3600000LL * 101 + 7, "101:00:00.007"},
        // Past the 24.8 days of a signed 32-bit millisecond count.
        {3600000LL * 1000, "1000:00:00.000"},
    };
    // The cases are absolute times but the source moves by steps, so the last time is kept: from
    // 61001 to 10799999 the step is 10738998 ms. As start is not called, elapsed time runs from
    // construction.
    std::int64_t now = 0;
    for (const auto& item : cases) {
        ticks_.advanceMilliseconds(item.milliseconds - now);
        now = item.milliseconds;
        EXPECT_EQ(logger.elapsedText(), item.text);
    }
}

TEST_F(MUPLoggerTest, AFileThatCannotBeOpenedIsNoError) {
    MUPLogger logger(ticks_);
    EXPECT_NO_THROW(logger.start(""));
    // path_ is not a folder, so a file below it has no place to be created in.
    EXPECT_NO_THROW(logger.start(os::joinPath(path_, "no-such-folder.log")));
    EXPECT_NO_THROW(logger.log(sys::Logger::Info, std::string("only the process log")));
}

} // namespace
} // namespace vx::app::setupInstall
