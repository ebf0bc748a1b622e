/*
 * Decodes a packed block of little-endian fields at fixed offsets, followed by a counted list of
 * 32-bit entries found through an offset in the block. The loaded flag is set only at the
 * successful ends, so a caller must check it: a bad list returns with the earlier fields already
 * filled.
 */
#include "setup/app/payload/InstallerExtendedProperties.h"
#include "core/sys/memory/LittleEndian.h"

namespace vx::app::setupInstall {

namespace {

sys::PackedVersion extendedVersion(const std::uint8_t* data) {
    return sys::PackedVersion::fromHalves(sys::readU32(data + 4), sys::readU32(data));
}

// Bytes in stored order as 8-4-4-4-12 lower-case hexadecimal digits.
std::wstring extendedIdentifier(const std::uint8_t* data) {
    // The high four bits come first, so the byte 0x3F is written as "3f".
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text = L"{";
    for (int index = 0; index < 16; ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += L'-';
        text += digits[data[index] >> 4];
        text += digits[data[index] & 0xF];
    }
    return text + L"}";
}

} // namespace

InstallerExtendedProperties::InstallerExtendedProperties(const std::uint8_t* data,
                                                         std::size_t size) {
    // The size test must come before any read, as the fixed fields below are read without further
    // checks.
    if (data == nullptr || size < ExtendedPropertiesMinimumSize || data[0] == 0)
        return;
    firstVersion = extendedVersion(data + 1);
    secondVersion = extendedVersion(data + 9);
    coreVersionPresent = data[17] != 0;
    if (coreVersionPresent)
        coreVersion = extendedVersion(data + 18);
    productVersionPresent = data[26] != 0;
    // An absent version still occupies its bytes, so the later offsets do not shift.
    if (productVersionPresent) {
        productVersion = extendedVersion(data + 27);
        identifier = extendedIdentifier(data + 35);
    }
    laterBuildCoreVersion = extendedVersion(data + 51);
    const std::uint64_t count = sys::readU32(data + 59);
    // Counted from the start of the data: 3 entries at offset 67 need a size of at least 79. With
    // a count of 0 the offset is not checked.
    const std::uint64_t offset = sys::readU32(data + 63);
    if (count == 0) {
        loaded = true;
        return;
    }
    // In 64 bits: neither the offset nor four times the count can wrap past the size.
    if (offset + 4 * count > size)
        return;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t index = 0; index < count; ++index)
        entries.push_back(sys::readU32(data + offset + 4 * index));
    loaded = true;
}

} // namespace vx::app::setupInstall
