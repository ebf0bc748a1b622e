// The read side of the first-generation USB link: queries, I2C, registers, the video clock and
// the capability descriptor.

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/LUsbConnImpl.h"
#include "core/legacy/links/UsbLinkErrors.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/memory/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vx::nazo {

namespace {

// This version goes into the descriptor that commonQuery makes for the one-byte request 0; query()
// may lower it afterwards.
constexpr std::uint16_t hostDescriptorVersion = 0x200;
// One status byte precedes the data in each answer, so 63 data bytes make a 64-byte transfer.
constexpr std::size_t i2cChunk = 63;

// A control transfer has a 16-bit length field. Without the clamp a capacity of 65536 would wrap
// to 0 and ask for nothing.
std::uint16_t queryLength(std::size_t capacity) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(capacity, 0xFFFF));
}

} // namespace

// The boot comes before requireOpen, so the check judges the link as the boot left it. requireOpen
// stands outside the try: use of a closed link is reported without closing it a second time,
// whereas a failure inside executeQuery closes the link and still reaches the caller.
std::size_t LUsbConnImpl::query(const std::uint8_t* request, std::size_t requestLength,
                                std::uint8_t* reply, std::size_t replyCapacity) {
    sys::ScopedLock lock(lock_);
    if (needsBoot_)
        bootIfNeeded();
    requireOpen("query");
    try {
        const std::size_t result = executeQuery(request, requestLength, reply, replyCapacity);
        // A full descriptor settles the protocol version: the lower of the two sides wins, both in
        // the reply and in protocolVersion_. With 0x200 here and 0x201 in the reply, the reply is
        // rewritten to 0x200; with the values swapped, protocolVersion_ drops to 0x200.
        if (requestLength == 1 && request[0] == 0 && result >= 30) {
            const std::uint16_t version = descriptorVersion(reply);
            if (protocolVersion_ < version)
                setDescriptorVersion(reply, static_cast<std::uint16_t>(protocolVersion_));
            else
                protocolVersion_ = version;
        }
        return result;
    } catch (const std::exception& e) {
        VX_LOG(sys::Logger::Error) << "query failed: " << e.what();
        close();
        throw;
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error) << "query failed";
        close();
        throw;
    }
}

// Maps a request's bytes onto the fields of a control transfer: byte 0 is the request code, byte 1
// the value and byte 2 the index, with 0 for a missing byte. Codes 5 and 6 have layouts of their
// own. An empty request goes out as code 0 with zero fields.
std::size_t LUsbConnImpl::commonQuery(const std::uint8_t* request, std::size_t requestLength,
                                      std::uint8_t* reply, std::size_t replyCapacity) {
    const std::uint8_t op = requestLength > 0 ? request[0] : 0;
    const bool hasP1 = requestLength > 1;
    const bool hasP2 = requestLength > 2;
    const std::uint16_t length = queryLength(replyCapacity);
    // Answered on the host without a transfer; code 0 followed by further bytes does go to the
    // device.
    if (op == 0 && requestLength == 1)
        return answerEmulatedQuery(hostDescriptorVersion, request, requestLength, reply,
                                   replyCapacity);
    std::int32_t got = 0;
    if (requestLength > 0 && op == 5)
        got = controlIn(5, 0, hasP1 ? request[1] : 1, reply, length);
    else if (requestLength > 0 && op == 6)
        got = controlIn(6, 0, 0, reply, length);
    else
        got = controlIn(op, hasP1 ? request[1] : 0, hasP2 ? request[2] : 0, reply, length);
    return static_cast<std::size_t>(got);
}

// Fills the whole buffer, whose size is the number of bytes wanted. A 128-byte read becomes pieces
// of 63, 63 and 2 at offsets 0, 63 and 126. An empty buffer succeeds without a transfer. After a
// false return, the pieces already copied stay in the buffer.
bool LUsbConnImpl::readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    sys::ScopedLock lock(lock_);
    requireOpen("I2C read");
    try {
        std::uint8_t chunk[i2cChunk + 1];
        for (std::size_t offset = 0; offset < buffer.size();) {
            const std::size_t n = std::min(i2cChunk, buffer.size() - offset);
            // The high byte of the value carries the offset, so offset 63 is sent as 0x3F00. The
            // length has one byte more than the data, for the byte that leads each answer.
            const std::int32_t got = controlIn(0x02, static_cast<std::uint16_t>(offset * 256),
                                               static_cast<std::uint16_t>(0x2C00 | address), chunk,
                                               static_cast<std::uint16_t>(n + 1));
            // A short answer would leave old bytes in the caller's buffer.
            if (got < static_cast<std::int32_t>(n + 1)) {
                VX_LOG(sys::Logger::Error) << "I2C read of " << n << " bytes answered " << got;
                return false;
            }
            // Skips the leading byte, which must not reach the caller as data.
            std::memcpy(buffer.data() + offset, chunk + 1, n);
            offset += n;
        }
        return true;
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Error) << "I2C read failed: " << e.what();
        return false;
    }
}

// The first byte of the buffer travels in the value field and only the rest is payload: 10 AA BB
// goes out as value 0x10 with the two bytes AA BB.
bool LUsbConnImpl::writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    sys::ScopedLock lock(lock_);
    requireOpen("I2C write");
    // An empty buffer has no first byte to send. The upper bound is 0x10000 because one byte
    // leaves the payload, and the remaining 0xFFFF is the largest length 16 bits hold.
    if (buffer.empty() || buffer.size() > 0x10000) {
        VX_LOG(sys::Logger::Error) << "I2C write of " << buffer.size() << " bytes refused";
        return false;
    }
    try {
        controlOut(0x01, buffer[0], static_cast<std::uint16_t>(0x2000 | address), buffer.data() + 1,
                   static_cast<std::uint16_t>(buffer.size() - 1));
        VX_LOG(sys::Logger::Verbose) << "I2C write of " << buffer.size() << " bytes";
        return true;
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Error) << "I2C write failed: " << e.what();
        return false;
    }
}

std::uint8_t LUsbConnImpl::readRegister(std::uint32_t address) {
    sys::ScopedLock lock(lock_);
    requireOpen("register read");
    std::uint8_t value = 0;
    try {
        controlIn(0x04, 0, static_cast<std::uint16_t>(address), &value, 1);
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error) << "register 0x" << std::hex << address << " not read";
        // Unlike the I2C calls, a failed register read ends the link and is rethrown; the returned
        // byte has no value that could mean failure.
        close();
        throw;
    }
    return value;
}

std::int32_t LUsbConnImpl::videoClock(std::int32_t clock) {
    sys::ScopedLock lock(lock_);
    requireOpen("video clock");
    // The clock is split over two 16-bit fields, low half first: 74250000 (0x046CF710) gives value
    // 0xF710 and index 0x046C. Going through unsigned keeps the shift free of sign bits, so -1 is
    // sent as 0xFFFF in both.
    const auto bits = static_cast<std::uint32_t>(clock);
    std::uint8_t word[4] = {};
    try {
        controlIn(0x13, static_cast<std::uint16_t>(bits & 0xFFFF),
                  static_cast<std::uint16_t>(bits >> 16), word, 4);
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error) << "video clock request failed";
        close();
        throw;
    }
    return static_cast<std::int32_t>(sys::readU32(word));
}

bool LUsbConnImpl::needsReconfigure() {
    try {
        const std::uint32_t word = readStatus();
        // Both top bits and bit 0 must be set: 0xC0000001 qualifies, 0x80000001 and 0xC0000000 do
        // not. A status word that cannot be read counts as no.
        return (word >> 30) == 3 && (word & 1) != 0;
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Error) << "status word not read: " << e.what();
        return false;
    }
}

void LUsbConnImpl::sendInitialisationBlock(const std::array<std::uint8_t, 16>& block) {
    sys::ScopedLock lock(lock_);
    if (!isOpen_) {
        VX_LOG(sys::Logger::Error) << "initialisation of a closed link";
    } else {
        try {
            controlOut(0x12, 0, 0, block.data(), static_cast<std::uint16_t>(block.size()));
        } catch (const sys::ExceptionBase& e) {
            VX_LOG(sys::Logger::Error) << "initialisation block refused: " << e.what();
            close();
        }
    }
    // Set after a failure too, so checkDescriptorCrc does not start the initialisation again.
    initialised_ = true;
}

// Accepts a board that asks for at most version 2048 revision 629. Version 2047 passes with any
// revision; 2048 with revision 630 and 2049 with revision 0 are refused.
bool LUsbConnImpl::isSoftwareSupported(const NazoCapabilities& record) {
    const std::uint32_t version = record.minSwVersion;
    const std::int64_t revision = record.minSwRevision;
    if (version == 0 || version < 2048 || (version == 2048 && revision <= 629))
        return true;
    VX_LOG(sys::Logger::Debug) << "the board needs software " << version << " revision "
                               << revision;
    return false;
}

bool LUsbConnImpl::checkDescriptorCrc(const std::uint8_t* payload, std::size_t length) {
    // This product is accepted unchecked, before any initialisation or transfer.
    if (productId_ == 0x0113)
        return true;
    if (!initialised_)
        initialise();
    std::uint8_t word[4] = {};
    try {
        // Fewer than four bytes would leave zeros in the word and compare the CRC with a value the
        // board never sent.
        if (controlIn(0x05, 0, 2, word, 4) < 4) {
            VX_LOG(sys::Logger::Error) << "short CRC answer";
            return false;
        }
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Error) << "CRC of the capability descriptor not read: " << e.what();
        return false;
    }
    const std::uint32_t expected = sys::readU32(word);
    return descriptorCrc(payload, length) == expected;
}

// Builds the record in layers: defaults, then each descriptor in order, then the board's variant
// and limits. A closed link leaves the record untouched.
void LUsbConnImpl::readCapabilities(NazoCapabilities& record) {
    sys::ScopedLock lock(lock_);
    if (!isOpen_)
        return;
    defaultCapabilities(record);
    const std::vector<std::uint8_t> extras = sys::usb::interfaceExtras(extraDescriptors_, 0);
    // One byte cannot hold a descriptor's length and type. The record then keeps its defaults, and
    // the variant and limit steps are skipped.
    if (extras.size() <= 1) {
        if (needsReconfigure()) {
            VX_LOG(sys::Logger::Error) << "the board needs reconfiguring";
            capabilitiesRejected_ = true;
        } else {
            VX_LOG(sys::Logger::Debug)
                << "no capability descriptor (" << extras.size() << " bytes)";
        }
        return;
    }
    for (std::size_t at = 0; at < extras.size();) {
        const std::size_t left = extras.size() - at;
        if (left < 2) {
            VX_LOG(sys::Logger::Error) << "a stray byte ends the interface descriptors";
            break;
        }
        const std::size_t length = extras[at];
        // The length includes its own two header bytes. A length of 0 would never advance the
        // loop, and one beyond the remaining bytes would read past the end. Leaving the loop keeps
        // what earlier descriptors set.
        if (length < 2 || length > left) {
            VX_LOG(sys::Logger::Error)
                << "descriptor of length " << length << " with " << left << " bytes left";
            break;
        }
        // Bits 0x80 and 0x20 are ignored, so types 0x5F, 0x7F, 0xDF and 0xFF match.
        if ((extras[at + 1] & 0x5F) != 0x5F) {
            VX_LOG(sys::Logger::Debug)
                << "descriptor type 0x" << std::hex << int{extras[at + 1]} << " skipped";
            at += length;
            continue;
        }
        const std::uint8_t* payload = extras.data() + at + 2;
        if (!checkDescriptorCrc(payload, length - 2)) {
            VX_LOG(sys::Logger::Error) << "the capability descriptor fails its check";
            // With this flag set, write() accepts no bytes.
            capabilitiesRejected_ = true;
            return;
        }
        applyCapabilityDescriptor(record, payload, length - 2);
        at += length;
    }
    variantFromCapabilities(record);
    limitCapabilities(record, true);
    // Assigned either way, so a pass here also clears an earlier refusal.
    capabilitiesRejected_ = !isSoftwareSupported(record);
}

} // namespace vx::nazo
