/*
 * Gives the USB test program a system root of its own in a randomly named temporary folder, so
 * that machine settings and debug files stay away from the real ones. The environment registers
 * itself during static initialisation, sets everything up before the first test and removes the
 * folder after the last.
 */
#include "core/platform/usb/tests/UsbTestEnvironment.h"

#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace vx::sys::usb::testing {

namespace {

namespace reg = os::registry;

std::string& rootFolder() {
    // A local static is built at the first call, so the text is usable whatever order the
    // program's globals are initialised in.
    static std::string folder;
    return folder;
}

std::string& debugFolderText() {
    static std::string folder;
    return folder;
}

class UsbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::random_device random;
        const auto folder =
            std::filesystem::temp_directory_path() / ("vx-usb-" + std::to_string(random()));
        std::filesystem::create_directories(folder / "debug");
        rootFolder() = folder.string();
        // Joining an empty last part makes the path end with a separator.
        debugFolderText() = (folder / "debug" / "").string();
        // The root is set before the machine values, so that they are written under it; TearDown
        // clears its value before giving the root up.
        os::testing::setSystemRoot(rootFolder());
        setMachineValue("VextrelManager", "AssertBehaviour", "1");
        setMachineValue("Core", "DebugLocation", debugFolderText());
    }
    void TearDown() override {
        setMachineValue("Core", "DebugLocation", "");
        os::testing::setSystemRoot("");
        std::error_code ignored;
        // The error code overload keeps a file that cannot be deleted from throwing out of
        // TearDown.
        std::filesystem::remove_all(rootFolder(), ignored);
    }
};

// The variable exists only to make the call run before main; the test framework owns and deletes
// the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UsbEnvironment);

} // namespace

const std::string& debugFolder() {
    return debugFolderText();
}

void setMachineValue(const std::string& group, const std::string& name, const std::string& text) {
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\" + group,
                             reg::KeyAllAccess, false, key),
              0u);
    // The result of the deletion is ignored, so removing a value that does not exist is no error.
    if (text.empty())
        reg::deleteValue(key, name);
    else
        EXPECT_EQ(reg::setValue(key, name, reg::RegSz, text.data(),
                                static_cast<std::uint32_t>(text.size())),
                  0u);
    reg::closeKey(key);
}

} // namespace vx::sys::usb::testing
