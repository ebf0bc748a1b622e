// The parallel encoder's settings, read from the machine's registry and followed while they
// change; and the usage probes of the statistics path.

#include "core/encoder/parallel/EncoderConfiguration.h"
#include "core/encoder/stats/StatsGatherer.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vx::nazo::vx3::encoder {
namespace {

namespace reg = os::registry;

// Writes one string value under the machine's Core key, making the key when it isn't there, which
// is how a test creates it late. The ASSERT macros need a function that returns void and leave
// only this helper: the calling test runs on after a failure here.
void seedCore(const std::string& name, const std::string& text) {
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\Core",
                             reg::KeyAllAccess, false, key),
              0u);
    ASSERT_EQ(
        reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size())),
        0u);
    reg::closeKey(key);
}

TEST(EncoderConfiguration, DefaultsToBoostWithTwoBoostersWithoutACoreKey) {
    os::testing::ScopedSystemRoot root;
    EncoderConfiguration configuration("Core");
    EXPECT_TRUE(configuration.performanceBoost());
    EXPECT_EQ(configuration.numBoosters(), 2);
    // An update that finds no key must keep the defaults rather than clear them.
    configuration.update();
    EXPECT_EQ(configuration.numBoosters(), 2);
}

TEST(EncoderConfiguration, FollowsChangesOfTheMachineKey) {
    os::testing::ScopedSystemRoot root;
    seedCore("NumBoosters", "3");
    // The two spellings used here, "no" and later "Yes", also show that a capital letter doesn't
    // stop the value from being read as true.
    seedCore("PerformanceBoost", "no");
    EncoderConfiguration configuration("Core");
    EXPECT_EQ(configuration.numBoosters(), 3);
    EXPECT_FALSE(configuration.performanceBoost());

    seedCore("NumBoosters", "4");
    seedCore("PerformanceBoost", "Yes");
    // The change notification may arrive a little later than the write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only the booster count is polled. Both values were written before the first update in this
    // loop, so by the time 4 is read the registry holds "Yes" as well. The deadline turns a change
    // that doesn't arrive into a failed expectation below instead of an endless loop.
    while (configuration.numBoosters() != 4 && std::chrono::steady_clock::now() < deadline) {
        configuration.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(configuration.numBoosters(), 4);
    EXPECT_TRUE(configuration.performanceBoost());
}

// Without the key nothing can be watched: the key is read again after a pause, so one made
// while frames flow still takes effect.
TEST(EncoderConfiguration, FollowsACoreKeyMadeAfterItStarted) {
    os::testing::ScopedSystemRoot root;
    EncoderConfiguration configuration("Core");
    // This update runs while the key is still absent, so the key made next has to be found by a
    // later retry and not by the first read.
    configuration.update();
    EXPECT_EQ(configuration.numBoosters(), 2);
    seedCore("NumBoosters", "5");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (configuration.numBoosters() != 5 && std::chrono::steady_clock::now() < deadline) {
        configuration.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(configuration.numBoosters(), 5);
}

TEST(SettingsRetry, ReadsAtOnceUntilAFailureThenOncePerPause) {
    // Time is passed in, so the test steps through the pause with made-up time points and doesn't
    // sleep.
    const SettingsRetry::Clock::time_point t0{std::chrono::seconds(100)};
    SettingsRetry retry;
    EXPECT_TRUE(retry.due(t0));
    retry.failed(t0);
    const struct {
        SettingsRetry::Clock::duration after;
        bool due;
    } cases[] = {{std::chrono::milliseconds(0), false},
                 {SettingsRetry::Pause - std::chrono::milliseconds(1), false},
                 {SettingsRetry::Pause, true},
                 {SettingsRetry::Pause * 3, true}};
    // The pause ends exactly at its length: one millisecond less is too early. Asking doesn't use
    // up the turn or start a new pause, since the retry is due at one pause and still due at
    // three.
    for (const auto& c : cases)
        EXPECT_EQ(retry.due(t0 + c.after), c.due) << c.after.count();
    // Success clears the failure: t0, which was refused right after the failure, is due again.
    retry.succeeded();
    EXPECT_TRUE(retry.due(t0));
}

TEST(EncoderUsageProbes, RefuseToMeasureBeforeInitialiseAndShareOneTestWriter) {
    sys::EncoderTestCpuUsage cpu;
    try {
        cpu.usage();
        ADD_FAILURE() << "a usage before initialise";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Number of processors is zero, Initialise CPU");
    }
    cpu.initialise();
    const double usage = cpu.usage();
    // Either exactly -100 or a figure from 0 to 6400 passes; any other negative number is an
    // error.
    EXPECT_TRUE(usage == -100 || (usage >= 0 && usage <= 100.0 * 64)) << usage;
    EXPECT_GT(sys::EncoderTestMemoryUsage().usage(), 0);
    // Two calls must give the same writer, not one each.
    EXPECT_EQ(encoderstats::encoderTestWriter(), encoderstats::encoderTestWriter());
}

} // namespace
} // namespace vx::nazo::vx3::encoder
