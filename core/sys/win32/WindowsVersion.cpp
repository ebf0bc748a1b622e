/*
 * Classifies the running Windows from two sources: the registry's version values for questions
 * about 10 and above, and the platform's version verification for those below. The registry is
 * read once into a process-wide record, which registryVersionAtLeast and registryBuildAtLeast
 * compare against. getWindowsVersion asks from the newest system to the oldest and returns at the
 * first match, so the order of its tests matters.
 */
#include "core/sys/win32/WindowsVersion.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "os/Error.h"

#include <cwchar>
#include <mutex>

namespace vx::sys::win32 {

namespace {

constexpr std::uint32_t MultiPointProductType = 56;
constexpr std::uint32_t QueryValueAccess = 1;
const wchar_t* const currentVersionPath = L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

using WideKey = registry::RegistryKey<registry::RegistryTraits<std::wstring>>;
using WideValue = registry::RegistryValue<registry::RegistryTraits<std::wstring>>;

// The registry's version values, read on first use and kept for the life of the process.
struct RegistryVersion {
    bool versionRead = false;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    bool buildRead = false;
    std::uint32_t build = 0;
};

// The platform's own answer stands in for what the registry could not give.
void logUnread(const char* what, const registry::RegistryException& failure) {
    static const Logger::Logged logger("WindowsVersion");
    VX_LOG_AT(logger, Logger::Info)
        << "the registry's " << what << " not read: " << toNarrow(failure.message());
}

const RegistryVersion& registryVersion() {
    static RegistryVersion version;
    static std::once_flag once;
    // Concurrent first callers wait here until the record is filled; after that it is only read
    // and needs no lock. Registry failures are caught inside, since an exception leaving the
    // lambda would make the next call run it again.
    std::call_once(once, [] {
        try {
            const WideKey key(currentVersionPath, QueryValueAccess);
            version.major =
                static_cast<std::uint16_t>(WideValue(key, L"CurrentMajorVersionNumber").asDword());
            version.minor =
                static_cast<std::uint16_t>(WideValue(key, L"CurrentMinorVersionNumber").asDword());
            // Reached only when both reads succeeded. If the minor number throws, major may
            // already be set, but the flag stays false and the numbers go unused.
            version.versionRead = true;
        } catch (const registry::RegistryException& failure) {
            logUnread("major and minor version", failure);
        }
        // A separate try, so the build number is still read when the major and minor numbers could
        // not be.
        try {
            const WideKey key(currentVersionPath, QueryValueAccess);
            const std::wstring text = WideValue(key, L"CurrentBuildNumber").asString();
            wchar_t* end = nullptr;
            // wcstoull reports overflow through errno and does not clear it on success, so an
            // older error would spoil the test below.
            errno = 0;
            const unsigned long long number = std::wcstoull(text.c_str(), &end, 10);
            // Text such as "19045" passes; "19045a" leaves end at the letter and fails, and
            // 4294967296 is one too large. Empty text needs its own test because end then points
            // at the terminator.
            if (!text.empty() && *end == L'\0' && errno == 0 && number <= 0xFFFFFFFFull) {
                version.build = static_cast<std::uint32_t>(number);
                version.buildRead = true;
            } else {
                static const Logger::Logged logger("WindowsVersion");
                VX_LOG_AT(logger, Logger::Warn)
                    << "the registry's build number \"" << toNarrow(text) << "\" is no number";
            }
        } catch (const registry::RegistryException& failure) {
            logUnread("build number", failure);
        }
    });
    return version;
}

} // namespace

bool verifyVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                          std::uint32_t build) {
    return os::version::verifyVersionAtLeast(major, minor, servicePackMajor, build);
}

bool isServer() {
    return !os::version::verifyWorkstation();
}

bool registryVersionAtLeast(std::uint32_t major, std::uint32_t minor) {
    const RegistryVersion& version = registryVersion();
    if (!version.versionRead)
        return false;
    // The minor number counts only when the majors are equal: 10.0 satisfies a request for 6.3,
    // but not one for 10.1.
    return version.major > major || (version.major == major && version.minor >= minor);
}

bool registryBuildAtLeast(std::uint32_t build) {
    // Build 0 asks for no particular build, so it holds even when the registry's build could not
    // be read.
    if (build == 0)
        return true;
    const RegistryVersion& version = registryVersion();
    return version.buildRead && version.build >= build;
}

bool isVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                      std::uint32_t build) {
    // The version asked about picks the source, not the running one. The service pack plays no
    // part from 10 on.
    if (major < 10)
        return verifyVersionAtLeast(major, minor, servicePackMajor, build);
    return registryVersionAtLeast(major, minor) && registryBuildAtLeast(build);
}

bool isMultiPointServer(const os::version::VersionRecord& record) {
    std::uint32_t productType = 0;
    return os::version::getProductInfo(record.major, record.minor, record.servicePackMajor,
                                       record.servicePackMinor, productType) &&
           productType == MultiPointProductType;
}

int getWindowsVersion() {
    if (registryVersionAtLeast(10, 1))
        return WindowsAfter10;
    // Build 10586 itself falls through to Windows10, and 10587 is the first to match. An unread
    // build also ends as Windows10.
    if (registryVersionAtLeast(10, 0) && registryVersion().buildRead &&
        registryVersion().build > 10586)
        return Windows10After10586;
    if (registryVersionAtLeast(10, 0))
        return Windows10;
    // A system whose registry version could not be read gets here too, whatever its age, and is
    // classed as Windows81 at most.
    if (verifyVersionAtLeast(6, 3, 0, 0))
        return Windows81;
    if (isVersionAtLeast(6, 2, 0, 0))
        return Windows8;
    if (!isVersionAtLeast(6, 1, 0, 0)) {
        if (isVersionAtLeast(6, 0, 0, 0))
            return isServer() ? WindowsServer2008 : WindowsVista;
        if (isVersionAtLeast(5, 2, 0, 0))
            return WindowsXP64OrServer2003;
        if (isVersionAtLeast(5, 1, 0, 0))
            return WindowsXP;
        if (isVersionAtLeast(5, 0, 0, 0))
            return Windows2000;
        return WindowsOlderThan2000;
    }
    // Only 6.1 is left here. Workstations return before the version record is read, so its failure
    // can throw only on a server.
    if (!isServer())
        return Windows7;
    os::version::VersionRecord record;
    if (!os::version::getVersionRecord(record))
        throw SystemErrorCodeException(os::lastError());
    return isMultiPointServer(record) ? WindowsMultiPointServer : WindowsServer2008R2;
}

} // namespace vx::sys::win32
