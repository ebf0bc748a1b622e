/*
 * Supplies the answers of a link that lacks an optional ability: access calls report failure or
 * zero, and register writes are dropped, so a link overrides just what its medium can do.
 */
#include "core/legacy/links/NazoConn.h"

namespace vx::nazo {

bool NazoConn::readI2c(std::uint16_t, std::vector<std::uint8_t>&) {
    return false;
}

bool NazoConn::writeI2c(std::uint16_t, std::vector<std::uint8_t>&) {
    return false;
}

std::size_t NazoConn::maxTransferSize() {
    return 0x4000;
}

bool NazoConn::isIdle() {
    // Waits for the buffered bytes to leave instead of polling, and marks the end of the batch as
    // a side effect.
    sync(true);
    return true;
}

bool NazoConn::closedByRemoval() const {
    return false;
}

std::size_t NazoConn::maxPacketSize(std::int32_t) {
    return 0;
}

bool NazoConn::readRegisters(std::uint32_t, std::uint8_t*, std::size_t) {
    return false;
}

std::uint8_t NazoConn::readRegister(std::uint32_t) {
    return 0;
}

bool NazoConn::writeRegisters(std::uint32_t, const std::uint8_t*, std::size_t) {
    return false;
}

void NazoConn::writeRegister(std::uint32_t, std::uint8_t) {}

bool NazoConn::hasConfigurableClock(std::int32_t) {
    return false;
}

std::int32_t NazoConn::videoClock(std::int32_t) {
    return 0;
}

} // namespace vx::nazo
