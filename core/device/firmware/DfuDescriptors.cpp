/*
 * Extracts the block size and the firmware identity from raw descriptor bytes. walkDescriptors
 * cuts a buffer into length-prefixed pieces, and dfuBlockSize picks the transfer size out of them.
 * parseIdentityBlock works on a single block by itself and puts its verdict into status.
 */
#include "core/device/firmware/DfuDescriptors.h"

namespace vx::nazo::vx3::libfirmwareupdater {

void walkDescriptors(const sys::Logger::Logged& logger, const std::vector<std::uint8_t>& bytes,
                     const std::function<void(const std::vector<std::uint8_t>&)>& visitor) {
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t length = bytes[position];
        const std::size_t left = bytes.size() - position;
        if (length > left) {
            VX_LOG_AT(logger, sys::Logger::Error)
                << "descriptor at " << position << " of length " << length << " runs past the "
                << left << " bytes left";
            return;
        }
        // Visitors get pieces of at least two bytes, so they may read the type at d[1] without a
        // size check.
        if (length > 1) {
            visitor(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                                              bytes.begin() +
                                                  static_cast<std::ptrdiff_t>(position + length)));
            position += length;
        } else {
            VX_LOG_AT(logger, sys::Logger::Error)
                << "descriptor at " << position << " has length " << length;
            // Without this step a length of 0 would keep the loop at the same position for ever.
            ++position;
        }
    }
}

std::int32_t dfuBlockSize(const sys::Logger::Logged& logger,
                          const std::vector<std::uint8_t>& configuration) {
    std::int32_t size = 0;
    walkDescriptors(logger, configuration, [&size](const std::vector<std::uint8_t>& d) {
        // The size is little-endian: bytes 0x00 and 0x10 give 4096.
        if (d.size() == 9 && d[1] == DfuFunctionalDescriptorType)
            size = d[5] | (d[6] << 8);
    });
    return size;
}

FirmwareIdentity parseIdentityBlock(const std::vector<std::uint8_t>& bytes) {
    FirmwareIdentity identity;
    if (bytes.empty()) {
        identity.status = IdentityStatus::NoBytes;
        return identity;
    }
    // Below 16 bytes no field is filled in; past this check the fixed indexes used below exist.
    if (bytes.size() < IdentityBlockSize) {
        identity.status = IdentityStatus::TooShort;
        return identity;
    }
    // Provisional: a longer block still gets its fields filled, and the final check can replace
    // this status with Malformed.
    identity.status = bytes.size() == IdentityBlockSize ? 0 : IdentityStatus::Longer;
    identity.version = {bytes[2], bytes[3], bytes[4]};
    identity.earliestVersion = {bytes[5], bytes[6], bytes[7]};
    bool printable = true;
    for (std::size_t i = 0; i < identity.firmwareId.size(); ++i) {
        const std::uint8_t c = bytes[8 + i];
        identity.firmwareId[i] = static_cast<char>(c);
        // Zero bytes pass, so an identifier padded with zeros still counts as printable.
        if (c != 0 && (c < 0x20 || c > 0x7E))
            printable = false;
    }
    // The length byte must match the real size, so a block of 16 bytes has to start with 16.
    if (bytes[0] != bytes.size() || bytes[1] != VendorIdentityDescriptorType || !printable)
        identity.status = IdentityStatus::Malformed;
    return identity;
}

} // namespace vx::nazo::vx3::libfirmwareupdater
