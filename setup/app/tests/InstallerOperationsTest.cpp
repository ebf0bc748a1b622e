/*
 * Checks each installer operation by executing it alone, then the list that runs them in order.
 * Operations that start programs get runner_, which records the commands and returns the answers a
 * case has set, so no real msiexec or reg is needed to see the command lines. Effects are read
 * back from the registry and from the files in the scratch folder. The last cases use an operation
 * with a chosen outcome to show how OperationList passes on the wait flag and treats failures and
 * exceptions.
 */
#include "setup/app/products/InstallerOperations.h"

#include "core/sys/win32/RegistryExceptions.h"
#include "setup/app/products/CabProduct.h"
#include "setup/app/products/OperationList.h"
#include "setup/app/products/ProductCount.h"
#include "setup/app/tests/OperationsFixture.h"
#include "setup/app/tests/SystemPrograms.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace vx::tk::installer {
namespace {

using test::msiexecPath;
using test::OperationsFixture;
using test::RecordingRunner;
using test::regPath;

TEST(InstallerOperationNames, UninstallNamesCarryTheOptionTagsInFixedOrder) {
    const std::string code = "{AAAAAAAA-1111-2222-3333-444444444444}";
    const struct {
        bool silent, suppressReboot, packageOnly;
        std::string name;
    } cases[] = {
        {true, true, false, "<silent><suppressReboot>" + code},
        {true, false, true, "<packageOnly><silent>" + code},
        {true, true, true, "<packageOnly><silent><suppressReboot>" + code},
        {false, false, false, code},
    };
    for (const auto& item : cases) {
        const OperationUninstallMsi operation(code, item.silent, item.suppressReboot,
                                              item.packageOnly);
        EXPECT_EQ(operation.type(), 4);
        EXPECT_EQ(operation.name(), item.name);
    }
    OperationUninstallMsi operation(code, true, true, false);
    // The name must follow a later change of the flag; a name fixed at construction would still
    // carry the restart tag.
    operation.setSuppressReboot(false);
    EXPECT_EQ(operation.name(), "<silent>" + code);
}

class ProductCountTest : public OperationsFixture {};

TEST_F(ProductCountTest, IncrementWritesTheNextCountAsADword) {
    const struct {
        const char* what;
        // Type 0 means that the value is not written at all, leaving only the empty key.
        std::uint32_t type;
        // The explicit lengths keep the zero bytes, which a plain literal would cut off at the
        // first one. The four bytes 04 00 00 00 are the DWORD 4 with its low byte first, so the
        // next count is 5.
        std::string bytes;
        std::uint32_t expected;
    } cases[] = {
        {"no value", 0, "", 1},
        {"four", os::registry::RegDword, std::string("\x04\0\0\0", 4), 5},
        // Not four bytes: unreadable, so counted from 0.
        {"three bytes", os::registry::RegBinary, std::string("\x07\0\0", 3), 1},
    };
    for (const auto& item : cases) {
        set("Software\\Vextrel\\Products", "", "");
        if (item.type != 0)
            setRaw("Software\\Vextrel\\Products", "ProductCount", item.type, item.bytes);
        OperationIncrementCounter increment;
        EXPECT_TRUE(increment.execute(true)) << item.what;
        EXPECT_EQ(value("Software\\Vextrel\\Products", "ProductCount"), dword(item.expected))
            << item.what;
        // Each case needs a key that holds only its own value, so the tree goes before the next
        // round.
        os::registry::deleteTree(machine(), "Software\\Vextrel\\Products");
    }
}

TEST_F(ProductCountTest, IncrementNeverCreatesTheProductsKeyAndNeverWraps) {
    OperationIncrementCounter increment;
    // The products key does not exist yet. The increment has to fail and must not leave a key
    // behind.
    EXPECT_FALSE(increment.execute(true));
    EXPECT_FALSE(keyExists("Software\\Vextrel\\Products"));
    // This is the largest DWORD; one more would wrap to 0 and make the products look gone, so the
    // operation fails and leaves the value.
    setCount(0xFFFFFFFFu);
    EXPECT_FALSE(increment.execute(true));
    EXPECT_EQ(readProductCount(), 0xFFFFFFFFu);
}

TEST_F(ProductCountTest, DecrementLowersAPositiveCountAndFailsOnNone) {
    setCount(3);
    OperationDecrementCounter decrement;
    EXPECT_TRUE(decrement.execute(true));
    EXPECT_EQ(value("Software\\Vextrel\\Products", "ProductCount"), dword(2));
    // A count of 0 means the records and the count disagree: reported, left, and a failure.
    setCount(0);
    EXPECT_FALSE(decrement.execute(true));
    EXPECT_EQ(value("Software\\Vextrel\\Products", "ProductCount"), dword(0));
    os::registry::deleteTree(machine(), "Software\\Vextrel\\Products");
    set("Software\\Vextrel\\Products", "", "");
    // The key is there but holds no count. The decrement fails, and the type of 0 read back below
    // shows that no value was written either.
    EXPECT_FALSE(decrement.execute(true));
    EXPECT_EQ(value("Software\\Vextrel\\Products", "ProductCount").first, 0u);
}

class UninstallMsiTest : public OperationsFixture {};

TEST_F(UninstallMsiTest, TheExitCodeDecidesAndIsKeptAsCoreResult) {
    // Exit codes 3010 and 1641 are Windows Installer's successes that involve a restart, so they
    // pass like 0 but are kept as they are. Without waiting the exit code is unknown: the answer 7
    // is ignored, the step succeeds and 0 is stored. A program that could not be started fails,
    // also with 0 stored.
    const struct {
        bool wait;
        RecordingRunner::Answer answer;
        bool succeeds;
        std::uint32_t coreResult;
    } cases[] = {
        {true, {true, 0}, true, 0},       {true, {true, 3010}, true, 3010},
        {true, {true, 1641}, true, 1641}, {true, {true, 1603}, false, 1603},
        {false, {true, 7}, true, 0},      {true, {false, 0}, false, 0},
    };
    for (const auto& item : cases) {
        runner_.answers = {item.answer};
        OperationUninstallMsi operation(CodeA, true, true, true, runner_);
        EXPECT_EQ(operation.execute(item.wait), item.succeeds) << item.answer.exitCode;
        EXPECT_EQ(value("SOFTWARE\\VextrelUninstall", "CoreResult"), dword(item.coreResult))
            << item.answer.exitCode;
        EXPECT_EQ(runner_.waits.back(), item.wait);
    }
    // The last round's command stands for all of them, as each used the same code and options.
    // Only the start and the end are compared, because the log's path between them differs from
    // run to run.
    const std::wstring& command = runner_.commands.back();
    EXPECT_EQ(
        command.rfind(msiexecPath() + L" /qn /x {AAAAAAAA-1111-2222-3333-444444444444} /lv \"", 0),
        0u)
        << sys::toNarrow(command);
    // The spaces belong to the expected text: options are joined with fixed separators, so the
    // command has to match to the character.
    const std::wstring tail =
        L"\"  VX_PACKAGE_ONLY=\"Yes\" VX_RESTART_VXM=\"No\"  /norestart VX_NO_RESTART=1 ";
    EXPECT_EQ(command.substr(command.size() - tail.size()), tail) << sys::toNarrow(command);
}

// msiexec runs elevated: the removal's log is written in a folder that only the administrators
// reach, never in the user's temporary folder, where a link or a file planted under its name
// would take the elevated writes. The user gets a copy there after the run; the folder goes.
TEST_F(UninstallMsiTest, TheRemovalLogsWhereNoUserReachesAndTheUserGetsACopy) {
    std::wstring temporary;
    ASSERT_TRUE(os::files::temporaryFolder(temporary));
    std::wstring logged;
    // The hook runs in place of msiexec. It cuts the log's path out of the command, where the 5
    // skips the characters of /lv, the space and the opening quote, and writes a log there for the
    // operation to copy.
    runner_.whileRunning = [&](const std::wstring& command) {
        const std::size_t open = command.find(L"/lv \"") + 5;
        logged = command.substr(open, command.find(L'"', open) - open);
        write(logged, "the removal's lines");
    };
    OperationUninstallMsi operation(CodeA, true, false, false, runner_);
    EXPECT_TRUE(operation.execute(true));
    ASSERT_FALSE(logged.empty());
    // The trailing backslash is kept so that the folder can be compared with temporaryFolder()'s
    // result, to which a file name is appended directly further down.
    const std::wstring folder = logged.substr(0, logged.find_last_of(L'\\') + 1);
    EXPECT_NE(folder, temporary) << sys::toNarrow(logged);
    EXPECT_FALSE(os::files::exists(folder));
    const std::vector<os::files::Entry> copies = os::files::findEntries(temporary, L"VXP????.LOG");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read(temporary + copies[0].name), "the removal's lines");
}

TEST_F(UninstallMsiTest, PlainRemovalHasNoExtraProperties) {
    OperationUninstallMsi operation(CodeA, false, false, false, runner_);
    EXPECT_TRUE(operation.execute(true));
    const std::wstring& command = runner_.commands.back();
    EXPECT_EQ(command.rfind(msiexecPath() + L" /qb /x ", 0), 0u);
    // With no options set, only the separators remain after the quoted log path, which gives the
    // three spaces.
    const std::wstring tail = L".LOG\"   ";
    EXPECT_EQ(command.substr(command.size() - tail.size()), tail) << sys::toNarrow(command);
}

TEST_F(UninstallMsiTest, TextThatIsNoProductCodeNeverReachesMsiexec) {
    // The first text starts with a valid code and goes on with further arguments, so checking only
    // the start of it would let them into the command line. The others are an empty code and one
    // in braces that has not the form of a GUID.
    for (const char* code :
         {"{AAAAAAAA-1111-2222-3333-444444444444} /i evil.msi", "", "{0VOVI230}"}) {
        OperationUninstallMsi operation(code, true, true, true, runner_);
        EXPECT_FALSE(operation.execute(true)) << code;
    }
    EXPECT_TRUE(runner_.commands.empty());
}

TEST_F(UninstallMsiTest, CoreResultGoesToTheNativeViewUnderWow64) {
    if (!os::testing::setWow64Process(true))
        GTEST_SKIP() << "the process kind is chosen in the platform's model only";
    // An exit code other than 0 is used so that the value found in the native view must come from
    // this run's result.
    runner_.answers = {{true, 3010}};
    OperationUninstallMsi operation(CodeA, true, true, true, runner_);
    EXPECT_TRUE(operation.execute(true));
    os::testing::setWow64Process(false);
    EXPECT_EQ(value("SOFTWARE\\VextrelUninstall", "CoreResult"), dword(3010));
    EXPECT_FALSE(keyExists("SOFTWARE\\WOW6432Node\\VextrelUninstall"));
}

class HideMsiEntryTest : public OperationsFixture {};

TEST_F(HideMsiEntryTest, MovesTheRecordToOldMsiProductsAndHidesTheEntry) {
    // The second record shows that the one to move is found by its product code: Other has CodeB
    // and must stay.
    record("Other", "{other}", CodeB, true);
    record("Ribbex", "{ribbex}", CodeA, true);
    const std::string uninstall =
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\").append(CodeA);
    set(uninstall, "DisplayName", "Ribbex");
    OperationHideMsiEntry hide(CodeA);
    EXPECT_EQ(hide.type(), 6);
    EXPECT_TRUE(hide.execute(true));
    EXPECT_FALSE(keyExists("Software\\Vextrel\\Products\\Ribbex"));
    EXPECT_TRUE(keyExists("Software\\Vextrel\\Products\\Other"));
    EXPECT_TRUE(keyExists(std::string("SOFTWARE\\Vextrel\\OldMsiProducts\\").append(CodeA)));
    EXPECT_EQ(value(uninstall, "SystemComponent"), dword(1));
}

TEST_F(HideMsiEntryTest, WithoutARecordOnlyTheEntryIsHidden) {
    // Nothing is recorded under CodeA, so there is nothing to move and OldMsiProducts must not be
    // created, yet the entry is hidden and the operation succeeds.
    record("Other", "{other}", CodeB, true);
    const std::string uninstall =
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\").append(CodeA);
    set(uninstall, "DisplayName", "Ribbex");
    OperationHideMsiEntry hide(CodeA);
    EXPECT_TRUE(hide.execute(true));
    EXPECT_TRUE(keyExists("Software\\Vextrel\\Products\\Other"));
    EXPECT_FALSE(keyExists("SOFTWARE\\Vextrel\\OldMsiProducts"));
    EXPECT_EQ(value(uninstall, "SystemComponent"), dword(1));
}

TEST_F(HideMsiEntryTest, APathInPlaceOfACodeMakesNoKeys) {
    // The record carries the same path as its code, so a search by code alone would find it. The
    // operation must refuse the text before it moves the record or builds a key path from it.
    record("Evil", "{evil}", "..\\..\\Run", false);
    OperationHideMsiEntry hide("..\\..\\Run");
    EXPECT_FALSE(hide.execute(true));
    EXPECT_TRUE(keyExists("Software\\Vextrel\\Products\\Evil"));
    EXPECT_FALSE(keyExists("SOFTWARE\\Vextrel\\OldMsiProducts"));
}

class CabProductTest : public OperationsFixture {};

TEST_F(CabProductTest, InstallMovesAnAbsoluteCabinetAndRunsTheScriptsInOrder) {
    const std::wstring delivered = at(L"delivered.cab");
    write(delivered, test::archiveFixture("product.cab"));
    // With an empty target the products folder is used. The cabinet is moved there under the
    // product code's name, so the delivered file is gone afterwards.
    OperationInstallCabProduct install(delivered, L"", CodeA, runner_);
    EXPECT_EQ(install.type(), 2);
    EXPECT_EQ(install.name(), CodeA);
    ASSERT_TRUE(install.execute(true));
    EXPECT_FALSE(os::files::exists(delivered));
    EXPECT_TRUE(os::files::exists(productCabinet(CodeA)));
    const std::wstring extracted = sys::joinPath(products_, sys::toWide(CodeA));
    // The extraction folder is temporary: it exists while the scripts are imported and is removed
    // once the install has ended.
    EXPECT_FALSE(os::files::exists(extracted));
    ASSERT_EQ(runner_.commands.size(), 2u);
    EXPECT_EQ(runner_.commands[0],
              regPath() + L" IMPORT \"" + sys::joinPath(extracted, L"ImportSettings.reg") + L"\"");
    EXPECT_EQ(runner_.commands[1],
              regPath() + L" IMPORT \"" + sys::joinPath(extracted, L"AddProduct.reg") + L"\"");
    // The scripts were there while REG ran.
    ASSERT_EQ(runner_.scripts.size(), 2u);
    EXPECT_NE(runner_.scripts[0].find("; ImportSettings"), std::string::npos);
    EXPECT_NE(runner_.scripts[1].find("; AddProduct"), std::string::npos);
}

// A delivered cabinet that cannot be extracted, or whose names would leave its folder, is moved
// into the products folder first: it must not stay there to be taken for the product's.
TEST_F(CabProductTest, ARefusedDeliveredCabinetDoesNotStayInTheProductsFolder) {
    // The first two cannot be unpacked, one for its content and one for being cut at 200 bytes.
    // The third is a readable cabinet whose entry names are the problem.
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "MSCF but not really a cabinet at all"},
        {"truncated", test::archiveFixture("product.cab").substr(0, 200)},
        {"climbing", test::archiveFixture("climb.cab")},
    };
    for (const auto& [what, bytes] : cases) {
        const std::wstring delivered = at(L"delivered.cab");
        write(delivered, bytes);
        OperationInstallCabProduct install(delivered, L"", CodeA, runner_);
        EXPECT_FALSE(install.execute(true)) << what;
        EXPECT_FALSE(os::files::exists(productCabinet(CodeA))) << what;
        EXPECT_FALSE(os::files::exists(sys::joinPath(products_, sys::toWide(CodeA)))) << what;
    }
    EXPECT_TRUE(runner_.commands.empty());
}

TEST_F(CabProductTest, ARelativeCabinetIsTakenFromTheProductsFolder) {
    placeProductCabinet(CodeA);
    // No file called delivered.cab exists here. The install works because the cabinet already
    // placed under CodeA's name is the one used.
    OperationInstallCabProduct install(L"delivered.cab", L"", CodeA, runner_);
    EXPECT_TRUE(install.execute(true));
    EXPECT_TRUE(os::files::exists(productCabinet(CodeA)));
    EXPECT_EQ(runner_.commands.size(), 2u);
}

// The paths stay wide: a cabinet and a folder of any letters are the ones used.
TEST_F(CabProductTest, ATargetFolderKeepsTheCabinetAndItsExtraction) {
    const std::wstring target = at(L"Elsewhere \u0141\u00f3d\u017a");
    ASSERT_TRUE(os::files::createFolder(target));
    const std::wstring delivered = at(L"delivered \u4e2d.cab");
    write(delivered, test::archiveFixture("product.cab"));
    // The target takes the place of the products folder for both the cabinet and its extraction;
    // the last check shows that nothing was put into the usual folder.
    OperationInstallCabProduct install(delivered, target, CodeA, runner_);
    ASSERT_TRUE(install.execute(true));
    EXPECT_TRUE(os::files::exists(sys::joinPath(target, sys::toWide(CodeA) + L".cab")));
    EXPECT_EQ(runner_.commands[0].find(regPath() + L" IMPORT \"" +
                                       sys::joinPath(target, sys::toWide(CodeA))),
              0u);
    EXPECT_TRUE(tree(products_).empty());
}

TEST_F(CabProductTest, AFileInPlaceOfTheProductFolderIsLeftAlone) {
    placeProductCabinet(CodeA);
    const std::wstring blocker = sys::joinPath(products_, sys::toWide(CodeA));
    // A plain file takes the name that the extraction folder needs. The Product constructor
    // extracts, so it has to throw, and the file must not be deleted when it tidies up after the
    // failure.
    write(blocker, "not a folder");
    try {
        Product product(CodeA, runner_);
        ADD_FAILURE() << "extracted";
    } catch (const Product::Exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Failed to create directory (", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(read(blocker), "not a folder");
}

TEST_F(CabProductTest, RegistryScriptsImportIntoTheNativeViewUnderWow64) {
    // This first switch only asks whether the process kind can be chosen. It is undone at once,
    // because the settings below are written to the 32-bit branch by its full name from the usual
    // kind of process.
    if (!os::testing::setWow64Process(true))
        GTEST_SKIP() << "the process kind is chosen in the platform's model only";
    os::testing::setWow64Process(false);
    // A 32-bit Setup reads its own settings in the 32-bit view.
    set("Software\\WOW6432Node\\Vextrel", "ConfigRoot", sys::toNarrow(base_));
    placeProductCabinet(CodeA);
    // From here to the switch back the code runs as a 32-bit process on 64-bit Windows, which is
    // what adds /reg:64 to the import.
    os::testing::setWow64Process(true);
    OperationInstallCabProduct install(L"", L"", CodeA, runner_);
    const bool installed = install.execute(true);
    os::testing::setWow64Process(false);
    EXPECT_TRUE(installed);
    ASSERT_EQ(runner_.commands.size(), 2u);
    const std::wstring extracted = sys::joinPath(products_, sys::toWide(CodeA));
    // The switch stands after the closing quote, so it is an argument of its own and not part of
    // the path.
    EXPECT_EQ(runner_.commands[0], regPath() + L" IMPORT \"" +
                                       sys::joinPath(extracted, L"ImportSettings.reg") +
                                       L"\" /reg:64");
}

TEST_F(CabProductTest, AScriptThatRegRejectsOrCannotRunFailsTheInstallation) {
    const struct {
        RecordingRunner::Answer answer;
        const char* what;
    } cases[] = {{{true, 1}, "rejected"}, {{false, 0}, "not started"}};
    for (const auto& item : cases) {
        // The cabinet is placed again for each round, so the result does not depend on what the
        // failed install before it left behind.
        placeProductCabinet(CodeA);
        runner_.answers = {item.answer};
        runner_.commands.clear();
        OperationInstallCabProduct install(L"", L"", CodeA, runner_);
        EXPECT_FALSE(install.execute(true)) << item.what;
        // AddProduct.reg is not run after a failed ImportSettings.reg.
        EXPECT_EQ(runner_.commands.size(), 1u) << item.what;
        // The extracted files are removed on failure too, not only after a successful import.
        EXPECT_FALSE(os::files::exists(sys::joinPath(products_, sys::toWide(CodeA))));
    }
    // Used directly, Product reports a command that cannot be started by an exception; the
    // operation above turns the same failure into false.
    try {
        placeProductCabinet(CodeA);
        runner_.answers = {{false, 0}};
        Product product(CodeA, runner_);
        product.install();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Shell command failed: \"", 0), 0u)
            << error.what();
    }
}

TEST_F(CabProductTest, ABrokenOrMissingCabinetLeavesNoFolder) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", "MSCF but not really a cabinet at all"},
        {"truncated", test::archiveFixture("product.cab").substr(0, 200)},
        {"missing", ""},
    };
    for (const auto& item : cases) {
        // The rounds before this one may have left a broken file under the name, so for the
        // missing case it is deleted first.
        if (item.bytes.empty())
            os::files::deleteFile(productCabinet(CodeA));
        else
            write(productCabinet(CodeA), item.bytes);
        try {
            Product product(CodeA, runner_);
            ADD_FAILURE() << item.what << ": extracted";
        } catch (const Product::Exception& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Failed to extract", 0), 0u) << error.what();
        }
        EXPECT_FALSE(os::files::exists(sys::joinPath(products_, sys::toWide(CodeA)))) << item.what;
        // Removal needs RemoveProduct.reg from the cabinet. If it cannot be extracted the removal
        // fails, and no registry command is run.
        OperationUninstallCabProduct uninstall(CodeA, runner_);
        EXPECT_FALSE(uninstall.execute(true)) << item.what;
    }
    EXPECT_TRUE(runner_.commands.empty());
}

TEST_F(CabProductTest, UninstallRunsRemoveProductAndDeletesTheCabinet) {
    placeProductCabinet(CodeA);
    OperationUninstallCabProduct uninstall(CodeA, runner_);
    EXPECT_EQ(uninstall.type(), 3);
    ASSERT_TRUE(uninstall.execute(true));
    // One script is expected, against two for an install; the cabinet is deleted as well, which
    // leaves the products folder empty.
    ASSERT_EQ(runner_.scripts.size(), 1u);
    EXPECT_NE(runner_.scripts[0].find("; RemoveProduct"), std::string::npos);
    EXPECT_FALSE(os::files::exists(productCabinet(CodeA)));
    EXPECT_TRUE(test::ScratchFolder::tree(products_).empty());
}

TEST_F(CabProductTest, ACodeThatIsAPathNamesNoFile) {
    write(at(L"evil.cab"), test::archiveFixture("product.cab"));
    // The code is used to build a file name, so one with a parent step in it would name a cabinet
    // elsewhere. It is refused, and the file must still be there.
    OperationUninstallCabProduct uninstall("..\\evil", runner_);
    EXPECT_FALSE(uninstall.execute(true));
    EXPECT_TRUE(os::files::exists(at(L"evil.cab")));
}

// An operation whose outcome a case chooses.
class ScriptedOperation final : public InstallerOperation {
public:
    // The vector is held by reference and shared by the operations of a list, so it must outlive
    // them; the cases declare it before the list for that reason.
    ScriptedOperation(std::vector<bool>& waits, std::function<bool()> outcome)
        : InstallerOperation(99, "scripted"), waits_(waits), outcome_(std::move(outcome)) {}

private:
    bool doExecute(bool wait) override {
        // Recorded before the outcome runs, so an operation that throws is counted as reached too.
        waits_.push_back(wait);
        return outcome_();
    }
    std::vector<bool>& waits_;
    std::function<bool()> outcome_;
};

TEST(OperationList, TheLastStepFlagReachesOnlyTheLastOperation) {
    std::vector<bool> waits;
    OperationList list;
    for (int i = 0; i < 3; ++i)
        list.add(std::make_unique<ScriptedOperation>(waits, [] { return true; }));
    // The caller's false is given to the third operation alone. The earlier ones are told to wait,
    // since the next step may start only when the one before it has ended.
    EXPECT_TRUE(list.run(false));
    EXPECT_EQ(waits, (std::vector<bool>{true, true, false}));
    // An empty list has nothing that could fail and counts as a success.
    EXPECT_TRUE(OperationList().run(false));
}

TEST(OperationList, TheFirstFailureEndsTheRun) {
    // The second operation fails either by returning false or by throwing a std::runtime_error;
    // run() has to turn both into false.
    const std::vector<std::function<bool()>> failures = {
        [] { return false; },
        []() -> bool { throw std::runtime_error("file system"); },
    };
    for (const auto& failure : failures) {
        std::vector<bool> waits;
        OperationList list;
        list.add(std::make_unique<ScriptedOperation>(waits, [] { return true; }));
        list.add(std::make_unique<ScriptedOperation>(waits, failure));
        list.add(std::make_unique<ScriptedOperation>(waits, [] { return true; }));
        EXPECT_FALSE(list.run(true));
        // Two entries mean that the failing operation was reached and the third one was not.
        EXPECT_EQ(waits.size(), 2u);
    }
}

TEST(OperationList, RegistryExceptionsReachTheCaller) {
    std::vector<bool> waits;
    OperationList list;
    list.add(std::make_unique<ScriptedOperation>(
        waits, []() -> bool { throw sys::win32::registry::CannotWriteValueException(5); }));
    // Registry errors are the exception to that rule: run() lets them pass, so its callers must be
    // ready to catch RegistryException besides checking the result.
    EXPECT_THROW(list.run(true), sys::win32::registry::RegistryException);
}

} // namespace
} // namespace vx::tk::installer
