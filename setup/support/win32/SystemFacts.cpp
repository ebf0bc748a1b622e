/*
 * Answers questions about the running Windows, asking the system at each call and keeping no
 * answer. When a yes-or-no question cannot be answered, the result is a logged false instead of an
 * exception.
 */
#include "setup/support/win32/SystemFacts.h"

#include "core/sys/logger/Logged.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "os/Security.h"
#include "os/Version.h"
#include "os/Wow64.h"

namespace vx::sys::win32 {

bool isWow64Process() {
    bool answer = false;
    if (!os::isWow64Process(answer)) {
        static const Logger::Logged logger("SystemFacts");
        VX_LOG_AT(logger, Logger::Error)
            << "IsWow64Process failed, taken as a native process: err=" << os::lastError();
        return false;
    }
    return answer;
}

std::uint32_t nativeRegistryViewFlag() {
    // A native process already sees the native view by default and needs no flag. A failed check
    // counts as native and so gives 0 as well.
    return isWow64Process() ? os::registry::KeyWow64_64Key : 0;
}

bool isStarterEdition() {
    // PRODUCT_STARTER and its E and N editions.
    constexpr std::uint32_t Starter = 0x0B;
    constexpr std::uint32_t StarterN = 0x2F;
    constexpr std::uint32_t StarterE = 0x42;
    os::version::VersionRecord record;
    std::uint32_t product = 0;
    // The product type is asked for by version number, so the version record is read first; when
    // that fails, the second call is skipped and its unfilled fields are not used.
    if (!os::version::getVersionRecord(record) ||
        !os::version::getProductInfo(record.major, record.minor, record.servicePackMajor,
                                     record.servicePackMinor, product)) {
        static const Logger::Logged logger("SystemFacts");
        VX_LOG_AT(logger, Logger::Info)
            << "product type not read, taken as no Starter edition: err=" << os::lastError();
        return false;
    }
    return product == Starter || product == StarterN || product == StarterE;
}

std::wstring getSystemDirectory(bool wow64) {
    return os::files::systemFolder(wow64);
}

void* allApplicationPackagesSid() {
    return os::security::sidFromString("S-1-15-2-1");
}

} // namespace vx::sys::win32
