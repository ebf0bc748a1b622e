/*
 * Helpers around the installer's files that share no state and can be called in any order. They
 * report failure in three ways: the folder copy throws, the temporary file functions return a
 * system error code with 0 for success, and the others return false. Output paths are set only on
 * success, so a caller must look at the result before using them.
 */
#include "setup/app/files/SetupFiles.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "os/Uuid.h"
#include "setup/support/win32/PathText.h"

#include <stdexcept>
#include <vector>

namespace vx::tk::installer {

namespace {

constexpr std::uint32_t SetupFilesBufferOverflow = 111;

// Creates the folder and its missing parents; false with the first failure's error.
bool setupMakeFolders(const std::wstring& folder, std::uint32_t& error) {
    // An existing path ends the recursion, and so does a parent that is only a drive. For C:\A\B
    // with neither folder there, the call for C:\A finds the colon before its separator and
    // creates A, then B follows. A plain file of that name also counts as existing, so callers
    // must test for a folder themselves.
    if (folder.empty() || os::files::exists(folder))
        return true;
    const std::size_t cut = folder.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut != 0 && folder[cut - 1] != L':' &&
        !setupMakeFolders(folder.substr(0, cut), error))
        return false;
    // The folder may have appeared since the test above, or the path may end in a separator, in
    // which case the recursion has just made it; neither is a failure.
    if (os::files::createFolder(folder) || os::lastError() == os::ErrorAlreadyExists)
        return true;
    error = os::lastError();
    return false;
}

std::string setupErrorText(std::uint32_t error) {
    return "error " + std::to_string(error);
}

} // namespace

void copySetupFiles(const std::wstring& sourceFolder, const std::wstring& target) {
    std::uint32_t error = 0;
    // The result is not needed, since the tests below look at the target itself; error only serves
    // the message.
    setupMakeFolders(target, error);
    if (!os::files::exists(target))
        throw std::runtime_error("Failed to create directory " + sys::toNarrow(target) + ", " +
                                 setupErrorText(error));
    if (!os::files::isFolder(target))
        throw std::runtime_error(sys::toNarrow(target) + "is not directory.");
    if (!os::files::isFolder(sourceFolder))
        throw std::runtime_error("Cannot list directory " + sys::toNarrow(sourceFolder) + ", " +
                                 setupErrorText(os::lastError()));
    for (const os::files::Entry& entry : os::files::findEntries(sourceFolder, L"*")) {
        if (entry.folder || entry.name == L"DPInst.xml" || entry.name == L"VextrelCore64.exe" ||
            entry.name == L"VextrelCore.exe")
            continue;
        const std::wstring from = sys::joinPath(sourceFolder, entry.name);
        const std::wstring to = sys::joinPath(target, entry.name);
        // The first failure ends the copy, and the files copied before it stay in the target.
        if (!os::files::copyFile(from, to, false))
            throw std::runtime_error("Failed to copy file " + sys::toNarrow(from) + " to " +
                                     sys::toNarrow(to));
    }
}

std::uint32_t createTempFileIn(const std::wstring& folder, const std::wstring& prefix,
                               std::wstring& path) {
    std::wstring name;
    if (!os::files::makeTempFileName(folder, prefix, name))
        return os::lastError();
    // A file that cannot be scheduled is still usable, so this only warns and the call succeeds;
    // the file then stays until someone deletes it.
    if (!os::files::deleteAtRestart(name)) {
        static const sys::Logger::Logged log("createTempFileIn",
                                             "vx::tk::installer::createTempFileIn");
        VX_LOG_AT(log, sys::Logger::Warn) << "cannot schedule " << sys::toNarrow(name)
                                          << " for deletion at restart: err=" << os::lastError();
    }
    path = name;
    return 0;
}

std::uint32_t createTempFile(const std::wstring& prefix, std::wstring& path) {
    std::wstring folder;
    if (!os::files::temporaryFolder(folder)) {
        // Passing on a 0 would read as success although path was never set.
        const std::uint32_t error = os::lastError();
        // A folder that still does not fit after the buffer was enlarged sets no error.
        return error == 0 || error == os::ErrorInsufficientBuffer ? SetupFilesBufferOverflow
                                                                  : error;
    }
    return createTempFileIn(folder, prefix, path);
}

namespace {

// Made at the first failure only: Setup makes its log's own folder before its process log.
const sys::Logger::Logged& privateFolderLog() {
    static const sys::Logger::Logged log("createPrivateFolder",
                                         "vx::tk::installer::createPrivateFolder");
    return log;
}

} // namespace

bool createPrivateFolder(const std::wstring& prefix, std::wstring& folder) {
    const std::wstring parent = sys::joinPath(os::files::windowsFolder(), L"Temp");
    // A name taken already, by chance or planted, is never used: the folder must be new.
    for (int tries = 0; tries < 8; ++tries) {
        std::uint8_t bytes[16];
        if (!os::uuid::create(bytes)) {
            VX_LOG_AT(privateFolderLog(), sys::Logger::Error)
                << "no random identifier: err=" << os::lastError();
            return false;
        }
        const std::wstring candidate =
            sys::joinPath(parent, prefix + sys::toWide(os::uuid::toString(bytes)));
        if (os::files::createAdministratorsFolder(candidate)) {
            folder = candidate;
            return true;
        }
        VX_LOG_AT(privateFolderLog(), sys::Logger::Warn)
            << "cannot make " << sys::wideText(candidate) << ": err=" << os::lastError();
    }
    VX_LOG_AT(privateFolderLog(), sys::Logger::Error)
        << "no private folder in " << sys::wideText(parent);
    return false;
}

bool clearFileAttributes(const std::wstring& path, std::uint32_t mask) {
    std::uint32_t value = 0;
    if (!os::files::attributes(path, value))
        return false;
    // Clears just the bits in mask and keeps the rest: 0x23 with a mask of 0x01 becomes 0x22.
    return os::files::setAttributes(path, value & ~mask);
}

// Reads both files in step, 65536 bytes at a time, so memory use does not grow with their size.
// Files of 65536 and 65537 bytes with the same start match in the first block, then read 0 and 1
// bytes and differ; two empty files are equal. False can also mean that a file could not be opened
// or read.
bool sameFileContents(const std::wstring& first, const std::wstring& second) {
    os::files::FileStream one;
    os::files::FileStream two;
    if (!one.open(first, os::files::StreamMode::Read) ||
        !two.open(second, os::files::StreamMode::Read))
        return false;
    std::vector<char> left(1 << 16);
    std::vector<char> right(1 << 16);
    for (;;) {
        std::size_t readLeft = 0;
        std::size_t readRight = 0;
        if (!one.read(left.data(), left.size(), readLeft) ||
            !two.read(right.data(), right.size(), readRight) || readLeft != readRight)
            return false;
        if (readLeft == 0)
            return true;
        if (!std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(readLeft),
                        right.begin()))
            return false;
    }
}

} // namespace vx::tk::installer
