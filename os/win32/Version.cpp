/*
 * Reads the Windows version, tests it against a minimum or a product type, and asks for the
 * product edition. The four functions are independent and share no state beyond the library's last
 * error, which the two verify functions do not set.
 */
#include "os/Version.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::version {

bool getVersionRecord(VersionRecord& record) {
    OSVERSIONINFOEXA information{};
    // The size tells the system that this is the extended structure; the service pack and product
    // type fields exist only there.
    information.dwOSVersionInfoSize = sizeof information;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&information))) {
#pragma GCC diagnostic pop
        setLastError(::GetLastError());
        return false;
    }
    record.major = information.dwMajorVersion;
    record.minor = information.dwMinorVersion;
    record.build = information.dwBuildNumber;
    record.servicePackMajor = information.wServicePackMajor;
    record.servicePackMinor = information.wServicePackMinor;
    record.productType = information.wProductType;
    return true;
}

// Major, minor and service pack are compared in that order of weight: asking for 6.1 with service
// pack 1 is met by 6.2 without one. False means either an older system or a failed call.
bool verifyVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                          std::uint32_t build) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = servicePackMajor;
    wanted.dwBuildNumber = build;
    DWORDLONG mask = 0;
    // Each call adds one field's condition to the mask it is given, so the result must be passed
    // on. The fields named here and in VerifyVersionInfoW must match.
    mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_BUILDNUMBER, VER_GREATER_EQUAL);
    return ::VerifyVersionInfoW(&wanted,
                                VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR |
                                    VER_BUILDNUMBER,
                                mask) != FALSE;
}

// Tests for equality, so servers and domain controllers both give false.
bool verifyWorkstation() {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.wProductType = VER_NT_WORKSTATION;
    const DWORDLONG mask = ::VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
    return ::VerifyVersionInfoW(&wanted, VER_PRODUCT_TYPE, mask) != FALSE;
}

// Looks the function up at run time, so the program still loads on systems without it. If it is
// absent, the last error is set and productType is left alone; if it is present, productType is
// written even when the call returns false.
bool getProductInfo(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                    std::uint16_t servicePackMinor, std::uint32_t& productType) {
    using GetProductInfoFunction = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    HMODULE kernel = ::LoadLibraryA("kernel32.dll");
    const auto function = kernel == nullptr
                              ? nullptr
                              : reinterpret_cast<GetProductInfoFunction>(reinterpret_cast<void*>(
                                    ::GetProcAddress(kernel, "GetProductInfo")));
    bool answered = false;
    if (function == nullptr) {
        setLastError(ErrorProcNotFound);
    } else {
        DWORD type = 0;
        answered = function(major, minor, servicePackMajor, servicePackMinor, &type) != FALSE;
        productType = type;
    }
    // Balances the reference that LoadLibraryA added, and only after the last use of the function
    // pointer.
    if (kernel != nullptr)
        ::FreeLibrary(kernel);
    return answered;
}

} // namespace vx::os::version
