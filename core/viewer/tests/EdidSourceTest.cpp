/*
 * Checks where a monitor's EDID comes from: the device, the copy saved in the settings, or
 * neither. A fake control supplies the device's answers and counts the reads, and a memory store
 * holds both the switches and the saved copies. A second fixture adds a temporary folder and
 * checks the optional dump files, including names that are already taken. Most tests fetch more
 * than once, because the first fetch leaves a saved copy that changes what later ones do.
 */
#include "core/sys/settings/PersistTree.h"
#include "core/sys/settings/PersistValues.h"
#include "core/viewer/monitor/MonitorEdidSource.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include "os/Error.h"
#include "os/Files.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vx::viewer::nazo {
namespace {

// Only the name varies between calls, so EDIDs made with different names differ in their bytes and
// can be told apart by monitorName.
sys::Edid monitorEdid(const std::string& name) {
    sys::Edid edid;
    sys::makeEdid(
        edid,
        sys::MonitorSpec(sys::MonitorIdentity(0x04A3, 0x1234, name, {}), 2020, 10, 77, "SN77"),
        {{1920, 1080, 32, 60}}, {1920, 1080, 32, 60});
    return edid;
}

class MonitorEdidSourceTest : public ::testing::Test {
protected:
    sys::option::DataStore& saved() { return *settings.child("Edid", true); }
    // Copies are filed under the output's name. The cast relies on the children of a MemoryStore
    // being memory stores too.
    std::string savedText() { return static_cast<test::MemoryStore&>(saved()).text(control.name); }

    test::FakeNazoControl control;
    test::MemoryStore settings;
    // Declared last because it is built from the control and the settings and must be destroyed
    // before them.
    MonitorEdidSource source{control, &settings};
};

TEST_F(MonitorEdidSourceTest, ForcedLastEdidReadsTheDeviceOnlyUntilACopyIsSaved) {
    settings.seed("ForceLastEdid", "true");
    control.edidAnswers = {monitorEdid("FIRST")};
    sys::Edid edid;
    ASSERT_TRUE(source.fetchEdid(edid));
    EXPECT_EQ(control.edidReads, 1u);
    EXPECT_EQ(savedText(), monitorEdid("FIRST").toHexText());

    // The device would now answer differently. An unchanged read count and the name FIRST prove
    // that the saved copy was used instead.
    control.edidAnswers = {monitorEdid("SECOND")};
    sys::Edid again;
    ASSERT_TRUE(source.fetchEdid(again));
    EXPECT_EQ(control.edidReads, 1u);
    EXPECT_EQ(sys::Edid::monitorName(again.bytes()), "FIRST");
}

TEST_F(MonitorEdidSourceTest, TheSavedCopyStandsInForASilentMonitorOnlyWhenAllowed) {
    control.edidAnswers = {monitorEdid("SAVED")};
    sys::Edid edid;
    ASSERT_TRUE(source.fetchEdid(edid));

    // An empty EDID plays the silent monitor. The copy saved just before exists, but without the
    // setting it must not be used.
    control.edidAnswers = {sys::Edid()};
    control.edidReads = 0;
    EXPECT_FALSE(source.fetchEdid(edid));
    // A silent monitor is asked a second time before the fetch gives up.
    EXPECT_EQ(control.edidReads, 2u);

    settings.seed("UseLastEdid", "1");
    sys::Edid fallback;
    ASSERT_TRUE(source.fetchEdid(fallback));
    EXPECT_EQ(sys::Edid::monitorName(fallback.bytes()), "SAVED");
}

// The monitor information fetches the EDID at every refresh, several times at each arrival, and a
// write of the settings store may cost the viewers' thread a file written and renamed.
TEST_F(MonitorEdidSourceTest, WritesTheSavedCopyOnlyWhenTheDeviceGivesAnotherEdid) {
    control.edidAnswers = {monitorEdid("FIRST")};
    sys::Edid edid;
    for (int fetch = 0; fetch < 3; ++fetch)
        ASSERT_TRUE(source.fetchEdid(edid));
    // The first fetch saves the copy; the two after it find the same bytes saved and write
    // nothing.
    EXPECT_EQ(static_cast<test::MemoryStore&>(saved()).writes(), 1u);

    control.edidAnswers = {monitorEdid("SECOND")};
    ASSERT_TRUE(source.fetchEdid(edid));
    EXPECT_EQ(static_cast<test::MemoryStore&>(saved()).writes(), 2u);
    EXPECT_EQ(savedText(), monitorEdid("SECOND").toHexText());
}

TEST_F(MonitorEdidSourceTest, SavesTheDevicesBytesAndHandsOnTheRepairedChecksum) {
    sys::Edid broken = monitorEdid("BROKEN");
    std::uint8_t bytes[128];
    std::copy_n(broken.bytes().begin(), 128, bytes);
    // Byte 127 is the checksum of the first 128-byte block, so adding one makes that block invalid
    // and leaves the other bytes alone.
    bytes[127] = static_cast<std::uint8_t>(bytes[127] + 1);
    control.edidAnswers = {sys::Edid(bytes, 128)};
    sys::Edid edid;
    ASSERT_TRUE(source.fetchEdid(edid));
    // The saved text keeps the wrong checksum, so later fetches compare like with like; only the
    // EDID handed to the caller is repaired.
    EXPECT_EQ(savedText(), sys::Edid(bytes, 128).toHexText());
    EXPECT_TRUE(sys::Edid::isValid(edid.bytes()));
}

TEST_F(MonitorEdidSourceTest, RefusesASavedTextThatIsNoEdid) {
    // With the saved copy forced, the result depends on the seeded text alone.
    settings.seed("ForceLastEdid", "yes");
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {std::string(254, 'A'), false},
        {std::string(257, 'A'), false},
        {std::string(2050, '0'), false},
        {std::string(256, 'f'), true},
    };
    for (const auto& c : cases) {
        static_cast<test::MemoryStore&>(saved()).seed(control.name, c.text);
        sys::Edid edid;
        EXPECT_EQ(source.fetchEdid(edid), c.accepted) << c.text.size();
        EXPECT_EQ(edid.length(), c.accepted ? c.text.size() / 2 : 0u);
    }
    // Even a refused copy does not lead to a read of the device while the copy is forced.
    EXPECT_EQ(control.edidReads, 0u);
}

// Adds a fresh dump folder and points the machine-wide DebugLocation setting at it. The
// ScopedSystemRoot member is built before SetUp runs, so it is in place when that setting is
// written.
class EdidDumpTest : public MonitorEdidSourceTest {
protected:
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
        // The test's name in the path keeps tests that run side by side out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() /
                 ("viewer-edid-dump-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an aborted run must go, because a dump never replaces an existing file and
        // an old one would be taken for the new.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        sys::PersistValues values;
        values.setText("DebugLocation", (folder / "").string());
        sys::PersistTree("Core").write(values, sys::PersistMachine);
    }
    void TearDown() override {
        std::error_code ignored;
        // Runs after a skipped SetUp too; the path is then empty and there is nothing to remove.
        // The error code keeps a failed cleanup from throwing.
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path dumpPath(const sys::Edid& edid) {
        return folder / source.dumpFileName(edid);
    }
    static std::string contentOf(const std::filesystem::path& path) {
        // A missing file reads as an empty string, so the size comparisons in the tests also show
        // that the dump exists.
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    os::testing::ScopedSystemRoot root;
    std::filesystem::path folder;
};

TEST_F(EdidDumpTest, WritesNothingUnlessAsked) {
    control.edidAnswers = {monitorEdid("QUIET")};
    sys::Edid edid;
    ASSERT_TRUE(source.fetchEdid(edid));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(EdidDumpTest, NamesTheDumpPerOutputAndNeverOverwritesOrFollowsAnEntry) {
    settings.seed("DumpEdid", "true");
    const sys::Edid edid = monitorEdid("DUMPED");
    control.edidAnswers = {edid};
    sys::Edid read;
    ASSERT_TRUE(source.fetchEdid(read));
    const std::filesystem::path path = dumpPath(edid);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(path.filename().string().rfind(control.name + "_", 0), 0u);
    EXPECT_EQ(contentOf(path).size(), edid.length());

    // Replaces the dump with a short marker. If the second fetch wrote the file again, the marker
    // would be lost.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "kept";
    ASSERT_TRUE(source.fetchEdid(read));
    EXPECT_EQ(contentOf(path), "kept");

    // Another output with the same monitor gets a file of its own.
    test::FakeNazoControl other;
    other.name = "USB_1a2b-0002";
    other.edidAnswers = {edid};
    // Shares the settings, so dumping is on for it as well, and only the output's name
    // distinguishes the two files.
    MonitorEdidSource otherSource(other, &settings);
    ASSERT_TRUE(otherSource.fetchEdid(read));
    EXPECT_EQ(contentOf(folder / otherSource.dumpFileName(edid)).size(), edid.length());
    EXPECT_EQ(contentOf(path), "kept");
}

TEST_F(EdidDumpTest, DoesNotWriteThroughALinkAtTheDumpsName) {
    settings.seed("DumpEdid", "true");
    const sys::Edid edid = monitorEdid("LINKED");
    control.edidAnswers = {edid};
    // The target is never created, so the link dangles. Opening the dump's name in the ordinary
    // way would create the target through it, and its absence afterwards shows that this did not
    // happen.
    const std::filesystem::path target = folder / "target";
    std::error_code error;
    std::filesystem::create_symlink(target, dumpPath(edid), error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    sys::Edid read;
    // The fetch still succeeds: a dump that cannot be written does not cost the caller the EDID.
    ASSERT_TRUE(source.fetchEdid(read));
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
} // namespace vx::viewer::nazo
