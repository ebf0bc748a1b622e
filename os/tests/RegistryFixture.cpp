/*
 * Gives each registry test its scratch area, takes it away again, and builds names that do not
 * collide. SetUp puts a new system root in place and picks the scratch path without creating the
 * key; TearDown deletes the tree while that root still stands, and drops the root last.
 */
#include "os/tests/RegistryFixture.h"

#include "os/Paths.h"
#include "os/Thread.h"

#include <atomic>
#include <chrono>

namespace vx::os::tests {

namespace {
std::string uniqueSuffix() {
    // Two calls may read the same clock value; the counter keeps their suffixes apart.
    static std::atomic<int> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::to_string(now) + "-" + std::to_string(counter++);
}
} // namespace

void RegistryTest::SetUp() {
    root_ = std::make_unique<testing::ScopedSystemRoot>();
    base_ = "Software\\VxOsTest-" + uniqueSuffix();
}

void RegistryTest::TearDown() {
    registry::deleteTree(registry::hiveKey(registry::Hive::CurrentUser), base_);
    testing::clearRegistryFaults();
    root_.reset();
}

registry::Key RegistryTest::create(const std::string& subKey, std::uint32_t access,
                                   bool isVolatile) {
    registry::Key key = nullptr;
    // An empty name means the scratch key itself, without a trailing backslash.
    const std::string path = subKey.empty() ? base_ : base_ + "\\" + subKey;
    EXPECT_EQ(registry::createKey(registry::hiveKey(registry::Hive::CurrentUser), path, access,
                                  isVolatile, key),
              0u)
        << path;
    return key;
}

std::string siblingProgram(const std::string& name) {
    const std::string self = executablePath();
    // Cutting the file name off the end keeps the separator: "/b/os_tests" less 8 characters
    // leaves "/b/".
    const std::string folder = self.substr(0, self.size() - fileNameOf(self).size());
    // The length test comes first, as the subtraction would wrap around for a shorter path.
    const bool windows = self.size() > 4 && self.compare(self.size() - 4, 4, ".exe") == 0;
    return folder + name + (windows ? ".exe" : "");
}

std::string uniqueName(const std::string& what) {
    static std::atomic<int> counter{0};
    return "Global\\VxTest-" + what + "-" + std::to_string(currentProcessId()) + "-" +
           std::to_string(counter++);
}

} // namespace vx::os::tests
