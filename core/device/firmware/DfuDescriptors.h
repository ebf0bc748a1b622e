#pragma once
// The adapter's own descriptions in DFU-capable state: the descriptor walk over its
// configuration descriptor, the block size of its DFU functional descriptor and the identity
// block (running version, earliest accepted version, identifier). All of it is device input and
// is read only within the bytes given.

#include "core/device/firmware/FirmwareIdentity.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vx::nazo::vx3::libfirmwareupdater {

constexpr std::uint8_t DfuFunctionalDescriptorType = 0x21;
constexpr std::uint8_t VendorIdentityDescriptorType = 0x40;
constexpr std::size_t IdentityBlockSize = 16;

// Identity statuses beyond 0 (valid).
namespace IdentityStatus {
constexpr std::int32_t NoBytes = 1;
constexpr std::int32_t Malformed = 2;
constexpr std::int32_t TooShort = 3;
constexpr std::int32_t Longer = 4;
} // namespace IdentityStatus

// Hands every descriptor (its whole bytes, length byte first) to the visitor. A length byte of
// 0 or 1 is logged and skipped by one byte; one past the end is logged and ends the walk.
void walkDescriptors(const sys::Logger::Logged& logger, const std::vector<std::uint8_t>& bytes,
                     const std::function<void(const std::vector<std::uint8_t>&)>& visitor);

// wTransferSize of the last DFU functional descriptor of length 9; 0 when there is none.
std::int32_t dfuBlockSize(const sys::Logger::Logged& logger,
                          const std::vector<std::uint8_t>& configuration);

FirmwareIdentity parseIdentityBlock(const std::vector<std::uint8_t>& bytes);

} // namespace vx::nazo::vx3::libfirmwareupdater
