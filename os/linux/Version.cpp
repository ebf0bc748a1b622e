// The model's version is what the modelled registry says, as on the platform:
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion ("CurrentMajorVersionNumber",
// "CurrentMinorVersionNumber", "CurrentBuildNumber", "CurrentVersion" for systems before 10.0,
// "CSDVersion") and HKLM\SYSTEM\CurrentControlSet\Control\ProductOptions ("ProductType").

#include "os/Version.h"

#include "os/Error.h"
#include "os/Registry.h"

#include <cstdlib>
#include <string>

namespace vx::os::version {

namespace {

// Answers version questions from values in the modelled registry. getVersionRecord does the
// reading, and both verify functions call it afresh each time, so a changed value shows in the
// next answer. When the record cannot be read they return false, with the last error set.
constexpr const char* currentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* productOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

bool readText(registry::Key key, const char* name, std::string& text) {
    char data[256] = {};
    // One byte less than the buffer, which starts zeroed, so a value stored without a final zero
    // still ends in one.
    std::uint32_t size = sizeof data - 1;
    std::uint32_t type = 0;
    if (registry::queryValue(key, name, &type, data, &size) != 0 || type != registry::RegSz)
        return false;
    text = data;
    return true;
}

bool readNumber(registry::Key key, const char* name, std::uint32_t& number) {
    std::uint32_t size = sizeof number;
    std::uint32_t type = 0;
    return registry::queryValue(key, name, &type, &number, &size) == 0 &&
           type == registry::RegDword && size == 4;
}

} // namespace

bool getVersionRecord(VersionRecord& record) {
    using namespace registry;
    Key key = nullptr;
    if (const std::uint32_t error =
            openKey(hiveKey(Hive::LocalMachine), currentVersionKey, KeyQueryValue, key)) {
        setLastError(error);
        return false;
    }
    VersionRecord found;
    std::string text;
    // If either number is missing, both are taken from the older text value, so the two never come
    // from different sources.
    if (!readNumber(key, "CurrentMajorVersionNumber", found.major) ||
        !readNumber(key, "CurrentMinorVersionNumber", found.minor)) {
        if (!readText(key, "CurrentVersion", text)) {
            closeKey(key);
            setLastError(ErrorFileNotFound);
            return false;
        }
        char* end = nullptr;
        // For "6.1" this reads 6 and leaves end at the dot, and the minor number is then read as
        // 1. Text without a dot, such as "6", gives minor 0.
        found.major = static_cast<std::uint32_t>(std::strtoul(text.c_str(), &end, 10));
        found.minor =
            *end == '.' ? static_cast<std::uint32_t>(std::strtoul(end + 1, nullptr, 10)) : 0;
    }
    // Build, service pack and product type are optional: a missing value leaves the record's
    // default and is no failure.
    if (readText(key, "CurrentBuildNumber", text))
        found.build = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    // rfind at position 0 tests for the prefix, which is 13 characters long, so "Service Pack 2"
    // gives 2.
    if (readText(key, "CSDVersion", text) && text.rfind("Service Pack ", 0) == 0)
        found.servicePackMajor =
            static_cast<std::uint16_t>(std::strtoul(text.c_str() + 13, nullptr, 10));
    closeKey(key);
    // The handle variable is reused, so the first key has to be closed before this. Product texts
    // other than the two named count as a workstation.
    if (openKey(hiveKey(Hive::LocalMachine), productOptionsKey, KeyQueryValue, key) == 0) {
        if (readText(key, "ProductType", text))
            found.productType = text == "ServerNT"   ? Server
                                : text == "LanmanNT" ? DomainController
                                                     : Workstation;
        closeKey(key);
    }
    // Copied only now, so the caller's record is untouched when the function fails.
    record = found;
    return true;
}

bool verifyVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                          std::uint32_t build) {
    // The platform compares major, minor and service pack as one number, the build apart.
    VersionRecord record;
    if (!getVersionRecord(record))
        return false;
    // Packs the three so that major outweighs minor and minor outweighs service pack: 10.0 ranks
    // above 6.1 with service pack 1. Minor has bits 16 to 39, so the order holds for minor numbers
    // below 2^24.
    const auto at = [](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        return (a << 40) | (b << 16) | c;
    };
    // Both conditions must hold. A 10.0 record with build 10240 fails a request for 6.1 with build
    // 20000, although its version is higher.
    return at(record.major, record.minor, record.servicePackMajor) >=
               at(major, minor, servicePackMajor) &&
           record.build >= build;
}

// False also when the record cannot be read, so false alone does not mean a server.
bool verifyWorkstation() {
    VersionRecord record;
    return getVersionRecord(record) && record.productType == Workstation;
}

// The model's kernel32.dll predates the function.
bool getProductInfo(std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t&) {
    setLastError(ErrorProcNotFound);
    return false;
}

} // namespace vx::os::version
