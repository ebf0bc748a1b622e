/*
 * Lets installer operations be tested without starting a program. A test seeds product records and
 * counts with the static helpers, queues exit codes in runner_, runs an operation, then compares
 * the recorded commands and the registry values it reads back. SetUp has to come first, since it
 * points ConfigRoot at the scratch folder and creates Products there. Both ways of running a
 * command draw from one answer queue, so answers must be queued in the order in which the
 * operation runs its commands.
 */
#pragma once
// The world of the installer operations: a registry model with the core folder ("ConfigRoot")
// in a scratch folder that holds Products, and a command runner that records the commands it
// is given, reads the registry script a REG IMPORT names while it runs, and answers with the
// exit codes a case asks for.

#include "core/sys/text/StringUtils.h"
#include "os/Registry.h"
#include "os/Testing.h"
#include "setup/app/products/CommandRunner.h"
#include "setup/app/tests/ArchiveFixtures.h"
#include "setup/app/tests/ScratchFolder.h"
#include "setup/support/win32/RunApp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vx::tk::installer::test {

class RecordingRunner final : public CommandRunner {
public:
    struct Answer {
        bool started = true;
        std::uint32_t exitCode = 0;
    };

    bool runHiddenAndWait(const std::wstring& commandLine, std::uint32_t& exitCode) override {
        commands.push_back(commandLine);
        // The script is the quoted path after IMPORT (the program's own path is quoted too).
        const std::size_t import = commandLine.find(L" IMPORT ");
        // Without IMPORT the search begins at the start of the line, so the first quoted path is
        // tried instead. When there is no quote, open + 1 wraps to 0, and the check on open below
        // keeps that result from being used.
        const std::size_t open = commandLine.find(L'"', import == std::wstring::npos ? 0 : import);
        const std::size_t close = commandLine.find(L'"', open + 1);
        std::string script;
        // The script is read before returning, since a caller may delete it once the command ends.
        // A file that cannot be read adds nothing to scripts.
        if (open != std::wstring::npos && close != std::wstring::npos &&
            os::files::readFile(commandLine.substr(open + 1, close - open - 1), script))
            scripts.push_back(script);
        const Answer answer = next();
        // A program that did not start reports 2, whatever exit code its answer holds.
        exitCode = answer.started ? answer.exitCode : 2;
        return answer.started;
    }
    std::int32_t runApp(const std::wstring& commandLine, std::uint32_t& exitCode,
                        bool wait) override {
        commands.push_back(commandLine);
        waits.push_back(wait);
        // The hook is called before the answer is taken, so it can change files or the registry
        // before the caller goes on, and can still queue the answer for this very command.
        if (whileRunning)
            whileRunning(commandLine);
        const Answer answer = next();
        if (!answer.started)
            return sys::win32::RunAppFailed;
        // A start without waiting uses up an answer but leaves exitCode as the caller set it.
        if (!wait)
            return sys::win32::RunAppStarted;
        exitCode = answer.exitCode;
        if (exitCode == 0)
            return sys::win32::RunAppSucceeded;
        // 1641 and 3010 are Windows Installer's successes with a restart begun or still required.
        // Another non-zero code, such as 1603, counts as a failure.
        return exitCode == 1641 || exitCode == 3010 ? sys::win32::RunAppRestartNeeded
                                                    : sys::win32::RunAppFailed;
    }

    // Answers in order; when they run out, every program starts and exits with 0.
    std::deque<Answer> answers;
    std::vector<std::wstring> commands;
    std::vector<std::string> scripts;
    // Filled by runApp alone, so its indexes match those of commands only while runHiddenAndWait
    // is not used.
    std::vector<bool> waits;
    // What a started program does while it runs (runApp only), given its command line.
    std::function<void(const std::wstring&)> whileRunning;

private:
    Answer next() {
        if (answers.empty())
            return {};
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class OperationsFixture : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // GTEST_SKIP returns from this function only, so a derived SetUp that calls it has to
        // check IsSkipped() before it relies on products_.
        if (os::testing::modelFilePath(L"C:\\").empty())
            GTEST_SKIP() << "product records are seeded in the registry model only";
        // Assertion reports only log.
        set("Software\\Vextrel\\VextrelManager", "AssertBehaviour", "1");
        set("Software\\Vextrel", "ConfigRoot", sys::toNarrow(base_));
        products_ = at(L"Products");
        ASSERT_TRUE(os::files::createFolder(products_));
    }

    static constexpr const char* CodeA = "{AAAAAAAA-1111-2222-3333-444444444444}";
    static constexpr const char* CodeB = "{BBBBBBBB-1111-2222-3333-444444444444}";

    // The file name is the code with its braces, as in {AAAAAAAA-1111-2222-3333-444444444444}.cab.
    std::wstring productCabinet(const char* code) const {
        return sys::joinPath(products_, sys::toWide(code) + L".cab");
    }
    void placeProductCabinet(const char* code) const {
        write(productCabinet(code), archiveFixture("product.cab"));
    }

    static os::registry::Key machine() {
        return os::registry::hiveKey(os::registry::Hive::LocalMachine);
    }
    // An empty name creates the key alone. A failed ASSERT leaves only this helper: the failure is
    // recorded and the test itself goes on.
    static void set(const std::string& key, const std::string& name, const std::string& text) {
        os::registry::Key handle = nullptr;
        ASSERT_EQ(
            os::registry::createKey(machine(), key, os::registry::KeyAllAccess, false, handle), 0u);
        if (!name.empty()) {
            // The size counts the terminating zero, so "1" is stored as 2 bytes.
            EXPECT_EQ(os::registry::setValue(handle, name, os::registry::RegSz, text.c_str(),
                                             static_cast<std::uint32_t>(text.size() + 1)),
                      0u);
        }
        os::registry::closeKey(handle);
    }
    // The bytes are stored as given, with no terminator added, so a case can also write a text
    // that lacks its zero.
    static void setRaw(const std::string& key, const std::string& name, std::uint32_t type,
                       const std::string& bytes) {
        os::registry::Key handle = nullptr;
        ASSERT_EQ(
            os::registry::createKey(machine(), key, os::registry::KeyAllAccess, false, handle), 0u);
        EXPECT_EQ(os::registry::setValue(handle, name, type, bytes.data(),
                                         static_cast<std::uint32_t>(bytes.size())),
                  0u);
        os::registry::closeKey(handle);
    }
    static void setCount(std::uint32_t count) {
        setRaw("Software\\Vextrel\\Products", "ProductCount", os::registry::RegDword,
               std::string(reinterpret_cast<const char*>(&count), sizeof count));
    }
    // The value's type and bytes; type 0 and no bytes when it cannot be read.
    static std::pair<std::uint32_t, std::string>
    value(const std::string& key, const std::string& name, std::uint32_t view = 0) {
        os::registry::Key handle = nullptr;
        if (os::registry::openKey(machine(), key, os::registry::KeyRead | view, handle) != 0)
            return {0, {}};
        std::uint32_t type = 0;
        // Values of up to 256 bytes fit. The size goes in as that capacity and comes back as the
        // stored length, to which the buffer is cut. A text written by set keeps its zero, so "1"
        // reads back as two bytes.
        std::string bytes(256, '\0');
        std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
        const std::uint32_t error =
            os::registry::queryValue(handle, name, &type, bytes.data(), &size);
        // Closed before the error is looked at, so that both returns release the handle.
        os::registry::closeKey(handle);
        if (error != 0)
            return {0, {}};
        bytes.resize(size);
        return {type, bytes};
    }
    // Builds the pair that value returns for a number, so the two can be compared whole, type
    // included.
    static std::pair<std::uint32_t, std::string> dword(std::uint32_t number) {
        return {os::registry::RegDword,
                std::string(reinterpret_cast<const char*>(&number), sizeof number)};
    }
    // The view adds access bits such as KeyWow64_64Key, to look in a registry view other than the
    // default one.
    static bool keyExists(const std::string& key, std::uint32_t view = 0) {
        os::registry::Key handle = nullptr;
        if (os::registry::openKey(machine(), key, os::registry::KeyRead | view, handle) != 0)
            return false;
        os::registry::closeKey(handle);
        return true;
    }
    // A product record under Products, with "ProductDir" for a Windows Installer product.
    static void record(const std::string& name, const std::string& upgradeCode,
                       const std::string& productCode, bool windowsInstaller) {
        const std::string key = "Software\\Vextrel\\Products\\" + name;
        set(key, "UpgradeCode", upgradeCode);
        set(key, "ProductCode", productCode);
        // The two kinds of product differ in this value alone; both codes are written for either
        // kind.
        if (windowsInstaller)
            set(key, "ProductDir", "C:\\Program Files\\" + name);
    }

    RecordingRunner runner_;
    std::wstring products_;
};

} // namespace vx::tk::installer::test
