#include "setup/support/win32/InstalledVersions.h"

#include "core/sys/settings/ConfigRoot.h"
#include "core/sys/text/Utf16Text.h"
#include "os/FileVersion.h"
#include "os/Registry.h"
#include "setup/support/win32/SystemFacts.h"

#include <cstdint>

namespace vx::sys::win32 {

namespace {

// 24 wide characters: a longer text is no version of ours.
constexpr std::uint32_t VersionBufferBytes = 48;

const std::wstring& kernelDriverPath() {
    // Built once, safely against concurrent first calls; kept wide, so that a configuration
    // folder of any name is the folder read.
    static const std::wstring path = readConfigRoot() + L"\\WDDMDriver\\vxkmd.sys";
    return path;
}

} // namespace

bool readVersionValue(const std::wstring& subKey, PackedVersion& version) {
    os::registry::OwnedKey key;
    if (os::registry::openKeyWide(os::registry::hiveKey(os::registry::Hive::LocalMachine), subKey,
                                  os::registry::KeyRead | nativeRegistryViewFlag(),
                                  key.receive()) != 0)
        return false;
    std::uint8_t data[VersionBufferBytes] = {};
    std::uint32_t size = sizeof(data);
    std::uint32_t type = 0;
    if (os::registry::queryValueWide(key.get(), L"Version", &type, data, &size) != 0 ||
        type != os::registry::RegSz)
        return false;
    key.reset();
    // The text must end within the buffer: a value that fills it without its terminating zero
    // is not read past its end.
    const sys::Utf16Decoded text = sys::decodeUtf16Le(data, size, sys::Utf16Zero::EndsText);
    if (!text.endedAtZero && size >= VersionBufferBytes)
        return false;
    return parseVersionQuad(text.text, version);
}

bool getCoreVersion(PackedVersion& version) {
    return readVersionValue(L"SOFTWARE\\Vextrel\\Core", version);
}

bool getKernelDriverVersion(PackedVersion& version) {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    if (!os::fileVersion(kernelDriverPath(), high, low))
        return false;
    const PackedVersion file = PackedVersion::fromHalves(high, low);
    return parseVersionQuad(file.text(), version);
}

bool getProductVersion(const std::wstring& productName, PackedVersion& version) {
    if (productName == L"vxkmd")
        return getKernelDriverVersion(version);
    return readVersionValue(L"SOFTWARE\\Vextrel\\Products\\" + productName, version);
}

} // namespace vx::sys::win32
