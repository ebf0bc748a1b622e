#pragma once
// The world of Setup's run: its resources as the shipped build carries them (held in memory, so
// that a case changes one of them), and a system whose facts a case scripts and whose actions
// (boxes, pages, restarts, started programs) are recorded instead of happening. The registry,
// files and mutexes are the platform's own (the model on Linux).

#include "core/sys/text/StringUtils.h"
#include "setup/app/payload/SetupResources.h"
#include "setup/app/run/MUPLogger.h"
#include "setup/app/run/SetupEnvironment.h"
#include "setup/app/tests/ArchiveFixtures.h"
#include "setup/app/tests/OperationsFixture.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::app::setupInstall::test {

using tk::installer::test::RecordingRunner;

// Text as the layout resource holds it: a byte-order mark, UTF-16 little-endian, CR LF lines.
inline std::string layoutBytes(const std::vector<std::wstring>& lines) {
    std::string bytes = "\xFF\xFE";
    for (const std::wstring& line : lines)
        for (const wchar_t c : line + L"\r\n") {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>((c >> 8) & 0xFF);
        }
    return bytes;
}

inline std::vector<std::wstring> shippedLayout() {
    return {
        L"REM Driver layout of the payload",
        L"DPINST x64 DPINST64\\DpInst.exe",
        L"DPINST x86 DPINST32\\DpInst.exe",
        L"DRIVER \"Vextrel Device\" x64 * \"NAZO\"",
        L"DRIVER \"Vextrel Device\" x86 * \"NAZO\"",
        L"DRIVER \"Vextrel Device\" x64 * \"VXIDUSB\\x64\"",
        L"DRIVER \"Vextrel Device\" x86 * \"VXIDUSB\\x86\"",
        L"DRIVER \"Vextrel USB Audio Adapter\" x64 * \"VXUSBAUDIO\"",
        L"DRIVER \"Vextrel USB Audio Adapter\" x86 * \"VXUSBAUDIO\"",
        L"DRIVER \"Vextrel Network Adapter NCM\" x64 * \"VXCDCNCM\"",
        L"DRIVER \"Vextrel Network Adapter NCM\" x86 * \"VXCDCNCM\"",
    };
}

struct PropertiesRecord {
    bool corePresent = true;
    sys::PackedVersion core{8, 0, 644, 0};
    bool productPresent = true;
    sys::PackedVersion product{8, 0, 693, 0};
    sys::PackedVersion laterCore{8, 0, 629, 0};
};

inline std::string propertiesBytes(const PropertiesRecord& record) {
    std::string data(67, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int index = 0; index < 4; ++index)
            data[at + index] = static_cast<char>(value >> (8 * index));
    };
    const auto putVersion = [&](std::size_t at, sys::PackedVersion version) {
        put32(at, static_cast<std::uint32_t>(version.value()));
        put32(at + 4, static_cast<std::uint32_t>(version.value() >> 32));
    };
    data[0] = 1;
    putVersion(1, {5, 2, 0, 0});
    putVersion(9, {5, 2, 0, 0});
    data[17] = record.corePresent ? 1 : 0;
    putVersion(18, record.core);
    data[26] = record.productPresent ? 1 : 0;
    putVersion(27, record.product);
    putVersion(51, record.laterCore);
    put32(59, 0);
    put32(63, 67);
    return data;
}

class MemoryResources : public SetupResources {
public:
    // The shipped build's resources, the payload and the branding cabinet from the fixtures and
    // a stand-in core package for Windows 10 after build 10586.
    MemoryResources() {
        executables[LayoutResource] = layoutBytes(shippedLayout());
        executables[PayloadResource] = tk::installer::test::archiveFixture("payload.7z");
        executables[LaterCoreInstaller32Resource] = "MZ core package x86";
        executables[LaterCoreInstaller64Resource] = "MZ core package x64";
        executables[BrandingCabResource] = tk::installer::test::archiveFixture("product.cab");
        properties = propertiesBytes({});
        const std::pair<int, const wchar_t*> neutral[] = {
            {0, L"Vextrel Graphics"},
            {1, L"23"},
            {2, L"{78A36ACD-80D5-490f-B4C4-83D7FCC08391}"},
            {4, L"Yes"},
            {5, L"Yes"},
            {6, L"No"},
            {7, L"Extend"},
            {8, L"{DFDA7E2C-585B-4BA1-8C93-31F7865E5D2C}"},
            {32, L"Install Vextrel Software for %1"},
            {33, L"Vextrel Software for %1 is already up to date"},
            {34, L"Installing Vextrel Software for %1"},
        };
        for (const auto& [id, text] : neutral)
            strings[{id, NeutralLanguage}] = text;
        strings[{34, 0x0007}] = L"Vextrel Software f\u00fcr %1 wird installiert";
    }

    bool executable(int id, std::string& bytes) const override {
        const auto found = executables.find(id);
        if (found == executables.end())
            return false;
        bytes = found->second;
        return true;
    }
    bool extendedProperties(std::string& bytes) const override {
        if (!properties)
            return false;
        bytes = *properties;
        return true;
    }
    bool string(int id, std::uint16_t language, std::wstring& text) const override {
        const auto found = strings.find({id, language});
        if (found == strings.end())
            return false;
        text = found->second;
        return true;
    }

    std::map<int, std::string> executables;
    std::optional<std::string> properties;
    std::map<std::pair<int, std::uint16_t>, std::wstring> strings;
};

struct ProgressRecord {
    int made = 0;
    int started = 0;
    int closed = 0;
    std::wstring title;
    std::wstring text;
};

class RecordedProgress : public ProgressIndicator {
public:
    explicit RecordedProgress(ProgressRecord& record) : record_(record) {}
    // As the window's own destructor does, a started one is closed.
    ~RecordedProgress() override {
        if (open_)
            close();
    }
    void start() override {
        ++record_.started;
        open_ = true;
    }
    void close() override {
        ++record_.closed;
        open_ = false;
    }

private:
    ProgressRecord& record_;
    bool open_ = false;
};

class ScriptedEnvironment : public SystemSetupEnvironment {
public:
    struct Box {
        std::wstring text;
        std::wstring caption;
        std::uint32_t style = 0;
    };

    bool isUserAdministrator() override { return administrator; }
    int windowsVersionIndex() override { return versionIndex; }
    bool isWow64() override { return wow64; }
    std::uint16_t userUiLanguage() override { return language; }
    bool installedCoreVersion(sys::PackedVersion& version) override {
        version = apiCoreVersion;
        return true;
    }
    bool setSoftwareRequiresReboot(bool required) override {
        softwareRebootCalls.push_back(required);
        return true;
    }
    // Counted; the machine's own clean-up runs too when a test asks for it.
    void cleanUpEarlierInstallations() override {
        ++cleanups;
        if (realCleanup)
            SystemSetupEnvironment::cleanUpEarlierInstallations();
    }
    bool isRebootNeededNow() override { return rebootNeededNow; }
    bool restartSystem() override {
        ++restarts;
        return restartStarts;
    }
    void showMessageBox(const std::wstring& text, const std::wstring& caption,
                        std::uint32_t style) override {
        boxes.push_back({text, caption, style});
    }
    void openUrl(const std::wstring& url) override { urls.push_back(url); }
    std::unique_ptr<ProgressIndicator> makeProgress(const std::wstring& title,
                                                    const std::wstring& text) override {
        ++progress.made;
        progress.title = title;
        progress.text = text;
        return std::make_unique<RecordedProgress>(progress);
    }
    void* showWaitCursor() override {
        ++waitCursors;
        return &previousCursor;
    }
    void restoreCursor(void* previous) override {
        if (previous == &previousCursor)
            ++restoredCursors;
    }
    std::vector<std::wstring> usbDeviceIds() override { return devices; }
    tk::installer::CommandRunner& commandRunner() override { return runner; }
    bool runProcess(const std::wstring& commandLine, const std::wstring& folder,
                    std::uint32_t& exitCode) override {
        processes.push_back(commandLine);
        processFolders.push_back(folder);
        if (dpInstExits.empty()) {
            exitCode = 0;
            return true;
        }
        const std::optional<std::uint32_t> next = dpInstExits.front();
        dpInstExits.pop_front();
        exitCode = next.value_or(2);
        return next.has_value();
    }
    // The stand-ins are programs by their first bytes alone, on every platform.
    bool isProgram(const std::wstring& path) override {
        std::string bytes;
        return os::files::readFile(path, bytes) && bytes.compare(0, 2, "MZ") == 0;
    }
    bool isSignedByMaker(const std::wstring&) override { return signedByMaker; }
    bool isSignedFileTrusted(const std::wstring& path) override {
        return catalogsTrusted &&
               (distrusted.empty() || path.find(distrusted) == std::wstring::npos);
    }

    bool administrator = true;
    int versionIndex = 13;
    bool wow64 = true;
    std::uint16_t language = 0x0409;
    sys::PackedVersion apiCoreVersion;
    bool rebootNeededNow = false;
    bool restartStarts = true;
    bool signedByMaker = true;
    bool catalogsTrusted = true;
    // A part of the path of files whose signatures are not trusted (none when empty).
    std::wstring distrusted;
    std::vector<std::wstring> devices;
    // Exit codes of the driver installers in order (none: not started); then 0.
    std::deque<std::optional<std::uint32_t>> dpInstExits;

    bool realCleanup = false;
    int cleanups = 0;
    int previousCursor = 0;
    int waitCursors = 0;
    int restoredCursors = 0;
    int restarts = 0;
    std::vector<bool> softwareRebootCalls;
    std::vector<Box> boxes;
    std::vector<std::wstring> urls;
    std::vector<std::wstring> processes;
    std::vector<std::wstring> processFolders;
    ProgressRecord progress;
    RecordingRunner runner;
};

// Setup's world over a fresh registry and a scratch folder (OperationsFixture): the core
// folder's products and the registry records live in it.
class SetupWorld : public tk::installer::test::OperationsFixture {
protected:
    // The records live in the platform's registry wherever the test runs (under wine in its
    // prefix), so unlike the operations' fixture this one runs there too.
    void SetUp() override {
        ScratchFolder::SetUp();
        set("Software\\Vextrel\\VextrelManager", "AssertBehaviour", "1");
        set("Software\\Vextrel", "ConfigRoot", sys::toNarrow(base_));
        products_ = at(L"Products");
        ASSERT_TRUE(os::files::createFolder(products_));
    }
    void TearDown() override {
        removeUpdateLog();
        os::registry::deleteTree(machine(), "Software\\Vextrel");
        ScratchFolder::TearDown();
    }

    // The update log's lines of the runs so far, from its file (a file of the machine the test
    // runs on, as the log's stream writes it).
    std::string updateLogText() const {
        std::ifstream file(updateLogPath_);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    bool updateLogExists() const { return std::ifstream(updateLogPath_).good(); }
    void removeUpdateLog() const { std::remove(updateLogPath_.c_str()); }
    std::string logSwitch() const { return " -mupLogFile " + updateLogPath_; }
    static void setCoreVersion(const std::string& version) {
        set("SOFTWARE\\Vextrel\\Core", "Version", version);
    }
    static void setProductVersion(const std::string& version) {
        set("SOFTWARE\\Vextrel\\Products\\Vextrel Graphics", "Version", version);
    }

    MemoryResources resources_;
    ScriptedEnvironment environment_;
    std::string updateLogPath_ = ::testing::TempDir() + "setup-mup-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".log";
};

} // namespace vx::app::setupInstall::test
