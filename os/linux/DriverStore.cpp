/*
 * Models the installed driver packages with ordinary files: numbered copies in the inf folder and
 * package folders in the repository. Copying puts an INF into the inf folder under a free number,
 * and uninstalling uses the content of that copy to find the package folders to remove along with
 * it. Listing, copying and uninstalling first consult an injected fault, where a non-zero value
 * becomes the last error and the call fails before touching any file.
 */
#include "os/DriverStore.h"

#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Uuid.h"
#include "os/linux/DriverStoreModel.h"
#include "os/linux/FileSystemModel.h"

#include <cctype>
#include <cwctype>
#include <filesystem>
#include <system_error>

namespace vx::os {

namespace linux_backend {

std::atomic<std::uint32_t>& oemUninstallFault() {
    // A function-local static is initialised on first use and thread-safely, so the fault can be
    // set from any translation unit regardless of start-up order. It stays set until another value
    // is stored.
    static std::atomic<std::uint32_t> fault{0};
    return fault;
}

std::atomic<std::uint32_t>& infListFault() {
    static std::atomic<std::uint32_t> fault{0};
    return fault;
}

std::atomic<std::uint32_t>& oemCopyFault() {
    static std::atomic<std::uint32_t> fault{0};
    return fault;
}

namespace {

constexpr wchar_t StoreInfFolder[] = L"C:\\Windows\\inf";
constexpr wchar_t StoreRepository[] = L"C:\\Windows\\System32\\DriverStore\\FileRepository";
constexpr std::uint32_t StoreErrorNotOemInf = 0xE000023C;
constexpr std::uint32_t StoreErrorNoClass = 0xE0000100;

std::wstring storeJoin(const std::wstring& folder, const std::wstring& name) {
    return folder + L"\\" + name;
}

std::wstring storeInfPath(const std::wstring& inf) {
    // A bare name such as "oem3.inf" is looked up in the inf folder; anything with a backslash is
    // taken as a path already.
    return inf.find(L'\\') == std::wstring::npos ? storeJoin(StoreInfFolder, inf) : inf;
}

bool storeIsOemName(const std::wstring& name) {
    // "oem.inf" has 7 characters, so more than 7 demands at least one character beyond it, as in
    // "oem0.inf". Only the prefix and the length are tested.
    return name.size() > 7 && std::towlower(static_cast<wint_t>(name[0])) == L'o' &&
           std::towlower(static_cast<wint_t>(name[1])) == L'e' &&
           std::towlower(static_cast<wint_t>(name[2])) == L'm';
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into the GUID's memory layout.
bool storeParseGuid(const std::string& text, devices::Guid& guid) {
    // 38 is the 36 characters of the GUID text plus the two braces.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    return uuid::fromString(text.substr(1, 36), guid);
}

std::string storeTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // A non-blank character is known to exist here, so the search from the end finds one too.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool storeRemoveTree(const std::wstring& path) {
    std::string native;
    if (!files::nativePath(path, native))
        return false;
    std::error_code error;
    // The error_code overload does not throw for file system errors, and a path that does not
    // exist counts as success.
    std::filesystem::remove_all(native, error);
    return !error;
}

} // namespace
} // namespace linux_backend

namespace drivers {

using namespace linux_backend;

bool infFileList(wchar_t* buffer, std::uint32_t size, std::uint32_t& required) {
    if (const std::uint32_t fault = infListFault()) {
        setLastError(fault);
        return false;
    }
    std::wstring list;
    for (const auto& entry : os::files::findEntries(StoreInfFolder, L"*.inf")) {
        if (!entry.folder)
            list += entry.name + L'\0';
    }
    // Each name ends in a null and one more null closes the list. Two names of 5 characters need 6
    // + 6 + 1 = 13 characters; an empty folder still needs 1.
    list += L'\0';
    // Set before the size test, so a caller can pass a null buffer to learn the size, counted in
    // characters, and then call again.
    required = static_cast<std::uint32_t>(list.size());
    if (buffer == nullptr || size < required) {
        setLastError(ErrorInsufficientBuffer);
        return false;
    }
    list.copy(buffer, list.size());
    return true;
}

bool infClass(const std::wstring& inf, devices::Guid& guid) {
    std::string bytes;
    if (!os::files::readFile(storeInfPath(inf), bytes))
        return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // The last line may lack a newline; find then gives npos and the minimum falls back to the
        // end of the text.
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        const std::string line = storeTrimmed(bytes.substr(start, end - start));
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = storeTrimmed(line.substr(0, equals));
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A classguid line whose value does not parse does not end the search; a later one may
        // still match.
        if (key == "classguid" && storeParseGuid(storeTrimmed(line.substr(equals + 1)), guid))
            return true;
    }
    setLastError(StoreErrorNoClass);
    return false;
}

bool uninstallOemInf(const std::wstring& name) {
    if (const std::uint32_t fault = oemUninstallFault()) {
        setLastError(fault);
        return false;
    }
    const std::wstring copy = storeJoin(StoreInfFolder, name);
    std::string content;
    // The backslash test keeps the name from leading out of the inf folder. The content read here
    // is needed below, before the copy is deleted.
    if (!storeIsOemName(name) || name.find(L'\\') != std::wstring::npos ||
        !os::files::readFile(copy, content)) {
        setLastError(StoreErrorNotOemInf);
        return false;
    }
    for (const auto& package : os::files::findEntries(StoreRepository, L"*")) {
        if (!package.folder)
            continue;
        const std::wstring folder = storeJoin(StoreRepository, package.name);
        for (const auto& inf : os::files::findEntries(folder, L"*.inf")) {
            std::string packaged;
            // Packages are matched by content because the copy in the inf folder was renamed to
            // its oem number and no longer shares the package's file name.
            if (os::files::readFile(storeJoin(folder, inf.name), packaged) && packaged == content)
                storeRemoveTree(folder);
        }
    }
    return os::files::deleteFile(copy);
}

bool copyOemInf(const std::wstring& infPath, std::wstring& destination) {
    if (const std::uint32_t fault = oemCopyFault()) {
        setLastError(fault);
        return false;
    }
    std::string content;
    if (!os::files::readFile(infPath, content))
        return false;
    os::files::createFolder(StoreInfFolder);
    // An INF with identical content is already installed, so its existing path is returned and
    // repeated copies do not pile up.
    for (const auto& entry : os::files::findEntries(StoreInfFolder, L"oem*.inf")) {
        std::string existing;
        if (os::files::readFile(storeJoin(StoreInfFolder, entry.name), existing) &&
            existing == content) {
            destination = storeJoin(StoreInfFolder, entry.name);
            return true;
        }
    }
    // Takes the lowest free number: with oem0.inf and oem2.inf present, the new copy becomes
    // oem1.inf.
    for (unsigned number = 0;; ++number) {
        const std::wstring candidate =
            storeJoin(StoreInfFolder, L"oem" + std::to_wstring(number) + L".inf");
        if (!os::files::exists(candidate)) {
            if (!os::files::copyFile(infPath, candidate, true))
                return false;
            destination = candidate;
            return true;
        }
    }
}

} // namespace drivers
} // namespace vx::os
