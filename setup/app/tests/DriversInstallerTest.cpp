/*
 * Runs DriversInstaller on a payload that is really unpacked and checks which folders it handles,
 * with which switches, and how DPInst's exit codes become one result. A DriverLayout for the
 * current platform and version index selects the folders, and the kind bits choose between the
 * model folder and the others. The checked DpInst.exe comes from the platform's own folder and is
 * started from a copy in each driver folder. environment_ records the processes and takes their
 * exit codes from dpInstExits, so no driver is installed. Other tests cover unpacking, the removal
 * of the payload folder and copying drivers out.
 */
#include "setup/app/run/DriversInstaller.h"
#include "os/Testing.h"
#include "setup/app/payload/Payload.h"
#include "setup/app/payload/PayloadFolder.h"
#include "setup/app/tests/SetupWorld.h"

#include <gtest/gtest.h>

namespace vx::app::setupInstall {
namespace {

class DriversInstallerTest : public test::SetupWorld {
protected:
    // Unlike a bare PayloadFolder, payload_ needs no create() call here: extractPayload() makes
    // the folder as it unpacks.
    void SetUp() override {
        SetupWorld::SetUp();
        ASSERT_NO_THROW(extractPayload(resources_, payload_, true));
    }

    // Reads the platform and version from environment_ at the call, so a test must set them, and
    // any distrust, beforehand.
    DriversInstaller installer(std::uint32_t kind, std::int32_t mode = QuietMode,
                               std::vector<std::wstring> lines = test::shippedLayout()) {
        const LayoutSystem system{environment_.wow64 ? PlatformX64 : PlatformX86,
                                  environment_.versionIndex};
        // Returned by value after the check, so what isValid() established has to survive the
        // return for run() to accept it.
        DriversInstaller made(context_, DriverLayout(lines, system), payload_.path(), mode, kind);
        // Checked, as Setup does before it runs one; the cases about the check ask again.
        made.isValid();
        return made;
    }
    std::wstring folderOf(const std::wstring& folder) const {
        return sys::joinPath(payload_.path(), folder);
    }
    std::wstring dpInstIn(const std::wstring& folder) const {
        return folderOf(folder) + L"\\DpInst.exe";
    }
    // The command line of DPInst in the folder, quoted as a payload path with blanks needs.
    std::wstring started(const std::wstring& folder, const std::wstring& switches) const {
        return L"\"" + dpInstIn(folder) + L"\" " + switches;
    }

    PayloadFolder payload_;
    MUPLogger updateLog_;
    SetupContext context_{environment_, resources_, updateLog_, false, 0x0409};
};

TEST(DpInstExitCode, TheTopBitIsFailureAndBit30ARestart) {
    // Only the two top bits matter: 0x00000101 is a plain success. When both are set, as in
    // 0xC0000001, failure outranks the restart.
    const std::pair<std::uint32_t, int> cases[] = {
        {0, Success},
        {1, Success},
        {0x00000101, Success},
        {0x40000000, RestartRequired},
        {0x40000001, RestartRequired},
        {0x80000000, Failure},
        {0x80000001, Failure},
        {0xC0000001, Failure},
    };
    for (const auto& [code, result] : cases)
        EXPECT_EQ(MapDpInstExitCode(code), result) << std::hex << code;
}

TEST_F(DriversInstallerTest, PayloadIsUnpackedWithTheExtraDriversMergedIntoTheUsbPackage) {
    EXPECT_TRUE(payloadHasCoreDat(payload_.path()));
    const std::vector<std::wstring> merged = tree(sys::joinPath(payload_.path(), L"VXIDUSB\\x64"));
    for (const wchar_t* name : {L"vxidusb_x64.cat", L"vxusbaudio.cat", L"vxusbaudio.inf",
                                L"vxcdcncm.cat", L"vxcdcncm.inf"})
        EXPECT_NE(std::find(merged.begin(), merged.end(), name), merged.end())
            << sys::toNarrow(name);
    // DPInst takes settings from a DPInst.xml beside it, so none may end up in the merged folder.
    EXPECT_EQ(std::find(merged.begin(), merged.end(), L"DPInst.xml"), merged.end());
    // Merging would have added the four audio and network files here, so two files show that the
    // x86 folder was left alone.
    EXPECT_TRUE(tree(sys::joinPath(payload_.path(), L"VXIDUSB\\x86")).size() == 2);
}

TEST_F(DriversInstallerTest, ThePayloadFolderGoesWithItsHolder) {
    std::wstring path;
    {
        PayloadFolder other;
        ASSERT_TRUE(other.create());
        // A holder owns one folder only; a second create() is refused and must not lose track of
        // the first.
        EXPECT_FALSE(other.create());
        path = other.path();
        EXPECT_NE(path, payload_.path());
        // Below the system's temporary folder, not the user's, under a random identifier.
        const std::wstring parent = sys::joinPath(os::files::windowsFolder(), L"Temp\\VX");
        EXPECT_EQ(path.rfind(parent, 0), 0u) << sys::toNarrow(path);
        // An identifier without braces has 32 digits and 4 hyphens, which makes 36, and the path
        // ends in a backslash. File names can therefore be appended directly.
        EXPECT_EQ(path.size(), parent.size() + 36 + 1) << sys::toNarrow(path);
        // Makes the folder non-empty, so its removal has to take the contents along.
        write(path + L"inside.txt", "x");
    }
    EXPECT_FALSE(os::files::exists(path));
}

TEST_F(DriversInstallerTest, ThePayloadFolderGoesWithoutFollowingALinkInIt) {
    // Both link targets, a folder and a file, lie outside the payload folder, so they show whether
    // the removal went through a link.
    ASSERT_TRUE(os::files::createFolder(at(L"elsewhere")));
    write(at(L"elsewhere\\precious.txt"), "keep");
    write(at(L"victim.txt"), "keep");
    std::wstring path;
    {
        PayloadFolder other;
        ASSERT_TRUE(other.create());
        path = other.path();
        // Where links cannot be planted the test is skipped, as it would prove nothing.
        if (!os::testing::plantFileLink(path + L"junction", at(L"elsewhere")))
            GTEST_SKIP() << "no model of links";
        ASSERT_TRUE(os::testing::plantFileLink(path + L"file.lnk", at(L"victim.txt")));
    }
    EXPECT_FALSE(os::files::exists(path));
    EXPECT_EQ(read(at(L"elsewhere\\precious.txt")), "keep");
    EXPECT_EQ(read(at(L"victim.txt")), "keep");
}

TEST_F(DriversInstallerTest, ADamagedPayloadIsReportedWithItsCause) {
    // Returns the message of the exception, or "unpacked" when there was none, so a missing
    // failure shows up in the comparison.
    const auto failure = [](const test::MemoryResources& resources) {
        PayloadFolder folder;
        try {
            extractPayload(resources, folder, true);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("unpacked");
    };
    test::MemoryResources damaged;
    // Starts with the 7z signature and then breaks off, so the error comes from reading the
    // archive and not from a missing resource.
    damaged.executables[PayloadResource] = "7z\xBC\xAF\x27\x1C broken";
    EXPECT_EQ(failure(damaged).find("The installation files could not be unpacked: result "), 0u);
    EXPECT_NE(failure(damaged).find("cannot be read as a 7z archive"), std::string::npos);
    damaged.executables.erase(PayloadResource);
    EXPECT_EQ(failure(damaged),
              "The installation files could not be unpacked: the payload resource is missing");
}

TEST_F(DriversInstallerTest, TheOlderModelIsCopiedOutForTwelveSystems) {
    extractDriversAs(payload_.path(), sys::toNarrow(at(L"out")));
    const std::vector<std::wstring> made = tree(at(L"out\\production"));
    for (const wchar_t* folder : {L"Windows7-x86", L"Windows8-x64", L"Windows8.1-x64",
                                  L"W2K8R2-x86", L"W2K12-x64", L"W2K12R2-x64"})
        EXPECT_NE(std::find(made.begin(), made.end(), std::wstring(folder) + L"\\nazo.cat"),
                  made.end())
            << sys::toNarrow(folder);
    // A name without a backslash is a direct child of production. The six systems named above on
    // two platforms make twelve, so the count covers the folders not looked up by name.
    EXPECT_EQ(std::count_if(
                  made.begin(), made.end(),
                  [](const std::wstring& name) { return name.find(L'\\') == std::wstring::npos; }),
              12);
}

TEST_F(DriversInstallerTest, DriversAreCopiedOutIntoAFolderOfAnyName) {
    // The switch's text as the narrow command line carries it: "J\xfcrgen" is "J\u00fcrgen".
    extractDriversAs(payload_.path(), sys::toNarrow(at(L"out")) + "\\J\xfcrgen");
    // The byte \xfc must become one wide character in the folder name. The escape ends at the r,
    // which is no hexadecimal digit.
    EXPECT_TRUE(os::files::exists(at(L"out\\J\u00fcrgen\\production\\W2K12-x64\\nazo.cat")));
}

TEST_F(DriversInstallerTest, KindTwoInstallsTheAudioAndNetworkFoldersOnly) {
    EXPECT_EQ(installer(OtherFoldersKind).isValid(), Success);
    EXPECT_EQ(installer(OtherFoldersKind).run(), Success);
    // The processes follow the order of the layout, and NAZO and VXIDUSB stay out.
    EXPECT_EQ(environment_.processes, (std::vector<std::wstring>{started(L"VXUSBAUDIO", L"/q /se"),
                                                                 started(L"VXCDCNCM", L"/q /se")}));
    // The payload's DPInst lies in DPINST64; finding its contents here shows that it was copied in
    // before the start.
    EXPECT_EQ(read(dpInstIn(L"VXCDCNCM")), "MZ dpinst x64\n");
}

TEST_F(DriversInstallerTest, DpInstStartsInTheFolderItInstalls) {
    EXPECT_EQ(installer(OtherFoldersKind).run(), Success);
    EXPECT_EQ(environment_.processFolders,
              (std::vector<std::wstring>{folderOf(L"VXUSBAUDIO"), folderOf(L"VXCDCNCM")}));
}

TEST_F(DriversInstallerTest, AnUntrustedDpInstIsNeverStarted) {
    environment_.distrusted = L"DpInst.exe";
    // The helper has already checked once; asking again gives the same refusal, and run() then
    // starts nothing.
    DriversInstaller refused = installer(OtherFoldersKind);
    EXPECT_EQ(refused.isValid(), Failure);
    EXPECT_EQ(refused.run(), Failure);
    EXPECT_TRUE(environment_.processes.empty());
}

TEST_F(DriversInstallerTest, TheCheckedDpInstCannotBeReplacedBeforeItRuns) {
    DriversInstaller checked = installer(OtherFoldersKind);
    ASSERT_EQ(checked.isValid(), Success);
    write(at(L"evil.exe"), "MZ replacement");
    // The file that is held is the one in DPINST64, the source of the copies. Were it replaceable
    // between check and run, the copies would carry something unchecked.
    EXPECT_FALSE(os::files::copyFile(at(L"evil.exe"), dpInstIn(L"DPINST64"), false));
    EXPECT_FALSE(os::files::deleteFile(dpInstIn(L"DPINST64")));
    EXPECT_FALSE(os::files::moveFile(dpInstIn(L"DPINST64"), at(L"moved.exe")));
    EXPECT_EQ(checked.run(), Success);
    EXPECT_EQ(read(dpInstIn(L"VXUSBAUDIO")), "MZ dpinst x64\n");
}

TEST_F(DriversInstallerTest, KindOneInstallsTheModelFolderOfTheRunningWindows) {
    struct Case {
        int versionIndex;
        bool wow64;
        const wchar_t* folder;
    };
    // Index 13 uses the VXIDUSB folder of the platform; 12 and 7 use NAZO on either platform.
    for (const Case& item : {Case{13, true, L"VXIDUSB\\x64"}, Case{12, true, L"NAZO"},
                             Case{7, false, L"NAZO"}, Case{13, false, L"VXIDUSB\\x86"}}) {
        environment_.versionIndex = item.versionIndex;
        environment_.wow64 = item.wow64;
        // The record grows with each run, so it is cleared to leave only the process of this row.
        environment_.processes.clear();
        EXPECT_EQ(installer(ModelFolderKind).run(), Success);
        EXPECT_EQ(environment_.processes,
                  (std::vector<std::wstring>{started(item.folder, L"/q /se")}))
            << item.versionIndex;
    }
}

TEST_F(DriversInstallerTest, ExitCodesDecideTheRunAfterEveryOtherFolderWasTried) {
    // One exit code for two folders: the restart asked for by the first must outlast the second.
    environment_.dpInstExits = {0x40000001};
    EXPECT_EQ(installer(OtherFoldersKind).run(), RestartRequired);

    environment_.processes.clear();
    // The first folder fails and the second succeeds. Both are still started, and the later
    // success does not hide the failure.
    environment_.dpInstExits = {0x80000001, 0};
    EXPECT_EQ(installer(OtherFoldersKind).run(), Failure);
    EXPECT_EQ(environment_.processes.size(), 2u);

    environment_.processes.clear();
    // An empty value means that DPInst gave no exit code, which counts as a failure but does not
    // stop the other folder either.
    environment_.dpInstExits = {std::nullopt, 0};
    EXPECT_EQ(installer(OtherFoldersKind).run(), Failure);
    EXPECT_EQ(environment_.processes.size(), 2u);
}

TEST_F(DriversInstallerTest, AFailedModelFolderStopsAtOnce) {
    environment_.dpInstExits = {0x80000000};
    // The kinds are bits and can be combined. The model folder goes first, and its failure leaves
    // the other folders untouched, unlike a failure among those.
    EXPECT_EQ(installer(ModelFolderKind | OtherFoldersKind).run(), Failure);
    EXPECT_EQ(environment_.processes,
              (std::vector<std::wstring>{started(L"VXIDUSB\\x64", L"/q /se")}));
}

TEST_F(DriversInstallerTest, TheLicenceModeLeavesThePagesToDpInst) {
    EXPECT_EQ(installer(ModelFolderKind, LicenceMode).run(), Success);
    // Without /se, which the quiet mode passes, DPInst shows the licence itself, so no progress
    // display is opened over it.
    EXPECT_EQ(environment_.processes, (std::vector<std::wstring>{started(L"VXIDUSB\\x64", L"/q")}));
    EXPECT_EQ(environment_.progress.started, 0);
    EXPECT_EQ(installer(ModelFolderKind, ProgressMode).run(), Success);
    EXPECT_EQ(environment_.progress.started, 1);
    // Every display that is opened must also be closed when the run ends.
    EXPECT_EQ(environment_.progress.closed, 1);
}

TEST_F(DriversInstallerTest, WithoutADpInstForThePlatformNothingIsInstalled) {
    std::vector<std::wstring> lines = test::shippedLayout();
    // Takes the DPInst line of the running platform out of the layout.
    lines.erase(lines.begin() + 1);
    EXPECT_EQ(installer(OtherFoldersKind, QuietMode, lines).isValid(), Success);
    // Nothing to start is neither success nor failure: the installer is valid, but its run reports
    // NothingToDo.
    EXPECT_EQ(installer(OtherFoldersKind, QuietMode, lines).run(), NothingToDo);
    EXPECT_TRUE(environment_.processes.empty());
}

TEST_F(DriversInstallerTest, AFolderWithoutTrustedCatalogsMakesTheInstallerInvalid) {
    environment_.catalogsTrusted = false;
    EXPECT_EQ(installer(OtherFoldersKind).isValid(), Failure);
    environment_.catalogsTrusted = true;
    // Kind two does not install NAZO, yet its missing catalog makes the installer invalid: the
    // check covers folders beyond those of the chosen kind.
    ASSERT_TRUE(os::files::deleteFile(sys::joinPath(payload_.path(), L"NAZO\\nazo.cat")));
    EXPECT_EQ(installer(OtherFoldersKind).isValid(), Failure);

    // The slot starts out filled, so the null below shows that a failed creation clears it and
    // does not leave the former installer in place.
    std::unique_ptr<Installer> slot = std::make_unique<NullInstaller>();
    InstallPlan plan;
    EXPECT_FALSE(createDriversInstaller(slot, context_, payload_.path(), plan, OtherFoldersKind,
                                        test::shippedLayout()));
    EXPECT_EQ(slot, nullptr);
    ASSERT_EQ(environment_.boxes.size(), 1u);
    EXPECT_EQ(environment_.boxes[0].caption, L"Install Vextrel Software for Vextrel Graphics");
}

} // namespace
} // namespace vx::app::setupInstall
