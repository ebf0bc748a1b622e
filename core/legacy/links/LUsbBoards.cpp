/*
 * Drives display boards over USB control transfers: it reads the monitor's EDID, accesses
 * registers, works out capabilities, halts a stalled board and loads FPGA configurations. The two
 * ASIC boards share EDID and register access and differ in how they find their variant, limit the
 * record and halt. The FPGA board reads EDID byte by byte through its query method and gets its
 * function from a bit stream sent by boot. Register access takes the lock and needs an open link;
 * an exception there closes the link before it is passed on. Capability defaults depend on the
 * variant, so that is determined first.
 */
#include "core/legacy/links/LUsbBoards.h"

#include "core/legacy/device/BoardCapabilities.h"
#include "core/legacy/links/UsbLinkErrors.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/time/StopWatchClock.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vx::nazo {

const std::array<std::uint8_t, 16> asicInitialisationBlock = {
    0x56, 0x58, 0x41, 0x31, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
const std::array<std::uint8_t, 16> fpgaInitialisationBlock = {
    0x56, 0x58, 0x46, 0x31, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

namespace {

// One status byte precedes the data, so a full chunk makes a 64-byte transfer.
constexpr std::size_t boardEdidChunk = 63;
// The EDID the facade takes is at most 1024 bytes; a board that announces more extensions is
// read that far.
constexpr std::size_t boardEdidLimit = 1024;

// Whole milliseconds, rounded down. The lower bound of 1 keeps a clock that reports no frequency
// from causing a division by zero.
std::int64_t boardMsSince(std::int64_t ticks) {
    const auto& clock = sys::StopWatchClock::instance();
    return (clock.now() - ticks) * 1000 / std::max<std::int64_t>(clock.ticksPerSecond(), 1);
}

void boardSleepMs(std::int64_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

// ---- ASIC forms

std::vector<std::uint8_t> LUsbConnAsic::readEdid() {
    // Reads the first 128 bytes in chunks of 63, 63 and 2, then goes on through the extensions
    // that block announces. A failure at any chunk discards what was read so far and returns an
    // empty vector.
    sys::ScopedLock lock(lock_);
    requireOpen("EDID read");
    std::vector<std::uint8_t> edid(128);
    std::size_t expected = 128;
    std::size_t offset = 0;
    std::uint8_t chunk[boardEdidChunk + 1];
    while (offset < expected) {
        const std::size_t n = std::min(expected - offset, boardEdidChunk);
        // The request carries the offset with its bytes swapped: 63 (0x003F) is sent as 0x3F00 and
        // 256 (0x0100) as 0x0001.
        const std::uint16_t swapped =
            static_cast<std::uint16_t>((offset & 0xFF) << 8 | ((offset >> 8) & 0xFF));
        const std::int32_t got =
            controlIn(0x02, swapped, 0x10A1, chunk, static_cast<std::uint16_t>(n + 1));
        // Needs a zero status byte and the full chunk; a short reply would leave stale bytes in
        // the copy below.
        if (got < 1 || chunk[0] != 0 || got < static_cast<std::int32_t>(n + 1)) {
            VX_LOG(sys::Logger::Error) << "EDID chunk of " << n << " bytes at " << offset
                                       << " failed, status " << int{got > 0 ? chunk[0] : 0};
            return {};
        }
        std::copy(chunk + 1, chunk + 1 + n, edid.begin() + static_cast<std::ptrdiff_t>(offset));
        VX_LOG(sys::Logger::Verbose) << "EDID chunk of " << n << " bytes at " << offset;
        offset += n;
        // The offset lands exactly on 128 because expected capped the chunks up to here. Byte 126
        // holds the number of extension blocks: 1 gives 256 bytes in total, while 8 would give
        // 1152 and is cut to 1024. With 0 the loop ends.
        if (offset == 128) {
            expected = std::min(boardEdidLimit, 128 + 128 * std::size_t{edid[126]});
            edid.resize(expected);
        }
    }
    return edid;
}

bool LUsbConnAsic::readMonitorByte(std::uint8_t& value) {
    sys::ScopedLock lock(lock_);
    requireOpen("monitor byte");
    // Starts with a non-zero status, so a reply the transfer did not fill is not mistaken for
    // success. The request value 0x7F00 is offset 127 in the swapped form readEdid uses; value
    // stays untouched on failure.
    std::uint8_t reply[2] = {1, 0};
    if (controlIn(0x02, 0x7F00, 0x10A1, reply, 2) < 2 || reply[0] != 0)
        return false;
    value = reply[1];
    return true;
}

// A negative transfer result gives false and leaves the link open, whereas a sys::Exception closes
// it and is rethrown, so callers have to handle both. Address and count are cut to 16 bits and
// must fit.
bool LUsbConnAsic::readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) {
    sys::ScopedLock lock(lock_);
    requireOpen("register read");
    try {
        return controlIn(0x04, 0, static_cast<std::uint16_t>(address), buffer,
                         static_cast<std::uint16_t>(count)) >= 0;
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error) << "registers at 0x" << std::hex << address << " not read";
        close();
        throw;
    }
}

bool LUsbConnAsic::writeRegisters(std::uint32_t address, const std::uint8_t* data,
                                  std::size_t count) {
    sys::ScopedLock lock(lock_);
    requireOpen("register write");
    try {
        return controlOut(0x03, 0, static_cast<std::uint16_t>(address), data,
                          static_cast<std::uint16_t>(count)) >= 0;
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error) << "registers at 0x" << std::hex << address << " not written";
        close();
        throw;
    }
}

std::size_t LUsbConnAsic::executeQuery(const std::uint8_t* request, std::size_t requestLength,
                                       std::uint8_t* reply, std::size_t replyCapacity) {
    // Opcode 2 is refused here because the EDID of these boards is read through readEdid. The
    // exception is a standard one, so handlers for the sys exceptions alone may not catch it.
    if (requestLength > 0 && request[0] == 2) {
        VX_LOG(sys::Logger::Error) << "EDID query on an ASIC board";
        throw std::invalid_argument("STATUS_OP_EDID not supported on this device");
    }
    return commonQuery(request, requestLength, reply, replyCapacity);
}

void LUsbConnAsic::initialise() {
    sendInitialisationBlock(asicInitialisationBlock);
}

// Waits until 20 ms have passed since the given tick count: after 5 ms it sleeps for 15, after 20
// or more it returns at once. The time is measured again after each sleep, so waking early does
// not shorten the wait.
void LUsbConnAsic::settle(std::int64_t sinceTicks) {
    for (std::int64_t left = 20 - boardMsSince(sinceTicks); left > 0;
         left = 20 - boardMsSince(sinceTicks))
        boardSleepMs(left);
}

// ---- Dunmo

LUsbConnDunmo::LUsbConnDunmo(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                             const std::shared_ptr<sys::usb::Device>& device,
                             std::uint32_t protocolVersion, const std::string& describer)
    : Logged("LUsbConnDunmo", "USB_" + name),
      LUsbConnAsic(name, std::move(handle), device, protocolVersion, 2, {0x01, 0x03}, describer) {
    // Taken after the base constructor has finished, so the settling time does not include the
    // work done there.
    const std::int64_t start = sys::StopWatchClock::instance().now();
    // Replaces the version passed in by the caller; 768 is 0x300.
    protocolVersion_ = 768;
    settle(start);
}

LUsbConnDunmo::~LUsbConnDunmo() {
    // Called from this class because virtual calls made while this body runs still reach its
    // overrides, which they no longer do once a base destructor is running.
    shutdown();
}

std::uint64_t LUsbConnDunmo::maxPacketSize() {
    // A base value of 1024 becomes 512; smaller values pass unchanged.
    return std::min<std::uint64_t>(LUsbConnImpl::maxPacketSize(), 512);
}

void LUsbConnDunmo::defaultCapabilities(NazoCapabilities& record) {
    // A board that still needs reconfiguring is taken as variant 1 without touching its registers.
    // Otherwise bit 0 of the register decides, and a read that returns false counts as variant 0.
    if (needsReconfigure()) {
        variant_ = 1;
    } else {
        std::uint8_t value = 0;
        try {
            variant_ = readRegisters(0xC484, &value, 1) ? (value & 1) : 0;
            const std::uint8_t one = 1;
            writeRegisters(0xC41F, &one, 1);
        } catch (const sys::ExceptionBase& e) {
            VX_LOG(sys::Logger::Error) << "board variant not read: " << e.what();
            // Also reached when the read succeeded and the write after it threw; the variant just
            // read is then dropped.
            variant_ = 0;
        }
    }
    nazo::defaultCapabilities(BoardIdentity{BoardKind::Dunmo, productId_, variant_, 1}, record);
    limitCapabilities(record, false);
}

void LUsbConnDunmo::variantFromCapabilities(NazoCapabilities& record) {
    // The variant is the top byte of the chip id, so 0x01000000 gives 1. A chip id of 0 keeps the
    // variant found earlier.
    if (record.chipId != 0)
        variant_ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(record.chipId) >> 24);
}

void LUsbConnDunmo::limitCapabilities(NazoCapabilities& record, bool fromDevice) {
    // With a non-zero variant the device's own area stands. With variant 0 it can only lower the
    // limit: 2000000 is cut to 1500000, while 1200000 stays.
    if (variant_ != 0)
        record.maxArea = fromDevice ? record.maxArea : 2000000;
    else
        record.maxArea = fromDevice ? std::min(record.maxArea, 1500000) : 1500000;
}

void LUsbConnDunmo::haltDevice() {
    VX_LOG(sys::Logger::Error) << "transfer stalled; halting the board";
    static constexpr std::uint8_t clearInterrupts[] = {0xC2, 0xAF, 0x22};
    static constexpr std::uint8_t stopEngine[] = {0x90, 0xE1, 0xA3, 0x74, 0x40, 0xF0, 0x90,
                                                  0xC0, 0x40, 0x74, 0x00, 0xF0, 0x22};
    try {
        // Both blocks are written to the same address, so the request naming 0x4000 must be sent
        // for the first one before the second overwrites it. An exception skips the remaining
        // steps, but the link is closed either way.
        controlOut(0x15, 0, 0x0881, nullptr, 0);
        writeRegisters(0x4000, clearInterrupts, sizeof clearInterrupts);
        controlOut(0x15, 0, 0x4000, nullptr, 0);
        writeRegisters(0x4000, stopEngine, sizeof stopEngine);
        controlOut(0x15, 0, 0x4000, nullptr, 0);
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Warn) << "halt sequence stopped: " << e.what();
    }
    close();
}

// ---- Pirra

LUsbConnPirra::LUsbConnPirra(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                             const std::shared_ptr<sys::usb::Device>& device,
                             std::uint32_t protocolVersion, const std::string& describer)
    : Logged("LUsbConnPirra", "USB_" + name),
      LUsbConnAsic(name, std::move(handle), device, protocolVersion, 2, {0x01, 0x0A}, describer) {
    const std::int64_t start = sys::StopWatchClock::instance().now();
    protocolVersion_ = 768;
    settle(start);
}

LUsbConnPirra::~LUsbConnPirra() {
    shutdown();
}

// Determines the variant and how many endpoints to use, then builds the record from both. A
// register value of 0xA0 gives variant 2 from bits 4 and 5, and two endpoints because bit 7 is
// set. A failed read falls back to variant 3 with one endpoint.
void LUsbConnPirra::defaultCapabilities(NazoCapabilities& record) {
    std::uint32_t wanted = 1;
    if (needsReconfigure()) {
        variant_ = 0;
        wanted = 2;
    } else {
        std::uint8_t value = 0;
        bool read = false;
        try {
            read = readRegisters(0xC403, &value, 1);
        } catch (const sys::ExceptionBase& e) {
            VX_LOG(sys::Logger::Error) << "board variant not read: " << e.what();
        }
        variant_ = read ? (value >> 4) & 3 : 3;
        wanted = read && (value & 0x80) ? 2 : 1;
    }
    static constexpr std::uint8_t table[] = {0x01, 0x0A};
    std::uint32_t found = 0;
    // Counts endpoints in table order and stops at the first one missing, so a missing first
    // endpoint gives 0 even if the second exists. wanted is at most 2, which keeps the index
    // inside the table.
    while (found < wanted) {
        if (!hasEndpoint(table[found])) {
            VX_LOG(sys::Logger::Error)
                << "endpoint 0x" << std::hex << int{table[found]} << " missing";
            break;
        }
        ++found;
    }
    // Has to be stored before limitCapabilities runs, since that takes the channel count from it.
    endpointsInUse_ = found;
    nazo::defaultCapabilities(BoardIdentity{BoardKind::Pirra, productId_,
                                            static_cast<std::int32_t>(variant_),
                                            static_cast<std::uint8_t>(found)},
                              record);
    record.protoEngineChannels = static_cast<std::uint8_t>(found);
    limitCapabilities(record, false);
}

void LUsbConnPirra::variantFromCapabilities(NazoCapabilities& record) {
    // Uses bits 28 and 29 of the chip id: 0x20000000 gives variant 2. A chip id of 0 leaves the
    // variant as it was.
    if (record.chipId != 0)
        variant_ = (static_cast<std::uint32_t>(record.chipId) >> 28) & 3;
}

void LUsbConnPirra::limitCapabilities(NazoCapabilities& record, bool fromDevice) {
    // The variant is two bits of the chip id.
    const std::int32_t limit = pirraMaxArea(static_cast<std::int32_t>(variant_));
    // Values reported by the device may lower the limits but not raise them. The same goes for the
    // channels below: a device reporting 2 with one endpoint in use ends up with 1.
    record.maxArea = fromDevice ? std::min(record.maxArea, limit) : limit;
    const auto inUse = static_cast<std::uint8_t>(endpointsInUse_);
    record.protoEngineChannels = fromDevice ? std::min(record.protoEngineChannels, inUse) : inUse;
}

void LUsbConnPirra::haltDevice() {
    VX_LOG(sys::Logger::Error) << "transfer stalled; halting the board";
    try {
        controlOut(0x15, 0, 0x0381, nullptr, 0);
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Warn) << "halt request failed: " << e.what();
    }
    // Runs whether or not the halt request got through, so the link is not used after a stall.
    close();
}

// ---- FPGA

LUsbConnFpga::LUsbConnFpga(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                           const std::shared_ptr<sys::usb::Device>& device,
                           std::uint32_t protocolVersion,
                           std::shared_ptr<const NazoConfigurationList> configurationList,
                           const std::string& describer)
    : Logged("LUsbConnFpga", "USB_" + name),
      LUsbConnImpl(name, std::move(handle), device, protocolVersion, 1, {0x01}, describer),
      configurationList_(std::move(configurationList)) {}

LUsbConnFpga::~LUsbConnFpga() {
    shutdown();
}

bool LUsbConnFpga::maskProtocolErrors() {
    // Evaluated once per process, so a changed setting takes effect after a restart. If the store
    // cannot be read, the result is true, the same as the option's default.
    static const bool mask = [] {
        try {
            sys::option::RegistryDataStore store("lusbconn", false);
            sys::option::Bool option("MaskProtocolErrors", true,
                                     "mask protocol errors while an FPGA loads");
            option.load(store);
            return option.get();
        } catch (const sys::ExceptionBase&) {
            return true;
        }
    }();
    return mask;
}

std::vector<std::uint8_t> LUsbConnFpga::readEdid() {
    std::vector<std::uint8_t> edid(128);
    static constexpr std::uint8_t request[] = {2, 0, 128};
    // Asks for 128 bytes from offset 0 and shrinks the vector to the number delivered, so a failed
    // query yields an empty EDID. Extension blocks are not read here.
    edid.resize(executeQuery(request, 3, edid.data(), edid.size()));
    return edid;
}

bool LUsbConnFpga::readMonitorByte(std::uint8_t& value) {
    static constexpr std::uint8_t request[] = {2, 127, 1};
    // Reads one byte at offset 127. The query stores it after a successful transfer, so value
    // keeps its old content on failure.
    return executeQuery(request, 3, &value, 1) != 0;
}

void LUsbConnFpga::writeRegister(std::uint32_t address, std::uint8_t value) {
    sys::ScopedLock lock(lock_);
    requireOpen("register write");
    try {
        // The value travels in the request itself, without data bytes. Just the low eight bits of
        // the address are sent, so 0x1C4 would reach register 0xC4.
        controlOut(0x03, value, static_cast<std::uint16_t>(address & 0xFF), nullptr, 0);
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error) << "register 0x" << std::hex << address << " not written";
        close();
        throw;
    }
}

// Handles opcode 2 here and leaves other requests to commonQuery. The second byte is the first
// offset and the third the count; left out, they mean 0 and the rest of the block, so {2, 100}
// asks for 28 bytes.
std::size_t LUsbConnFpga::executeQuery(const std::uint8_t* request, std::size_t requestLength,
                                       std::uint8_t* reply, std::size_t replyCapacity) {
    if (requestLength == 0 || request[0] != 2)
        return commonQuery(request, requestLength, reply, replyCapacity);
    const std::size_t first = requestLength > 1 ? request[1] : 0;
    // The inner minimum keeps the subtraction from wrapping when the offset is above 128; the
    // check below then rejects that offset.
    const std::size_t count =
        requestLength > 2 ? request[2] : 128 - std::min<std::size_t>(first, 128);
    if (first >= 128 || first + count > 128 || replyCapacity < count)
        throw sys::ErrorCodeException(3);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t pair[2] = {1, 0};
        // One transfer per byte, with the offset in the high byte of the value: 127 becomes
        // 0x7F00. A failure part way returns 0, although earlier bytes of reply have already been
        // overwritten.
        if (controlIn(0x02, static_cast<std::uint16_t>((first + i) * 256), 0x00A1, pair, 2) < 2 ||
            pair[0] != 0)
            return 0;
        reply[i] = pair[1];
    }
    return count;
}

void LUsbConnFpga::defaultCapabilities(NazoCapabilities& record) {
    nazo::defaultCapabilities(BoardIdentity{BoardKind::Fpga, productId_, 0, 1}, record);
}

void LUsbConnFpga::initialise() {
    sendInitialisationBlock(fpgaInitialisationBlock);
}

std::vector<NazoConfiguration> LUsbConnFpga::configurations() {
    sys::ScopedLock lock(lock_);
    // A configuration must list both the product id and the release value of the board. The result
    // is kept once something matches; an empty result is searched again on the next call, and
    // since matching_ is still empty then, no entry appears twice.
    if (!matched_ && configurationList_) {
        for (const NazoConfiguration& c : configurationList_->configurations)
            if (std::find(c.productIds.begin(), c.productIds.end(), productId_) !=
                    c.productIds.end() &&
                std::find(c.revisions.begin(), c.revisions.end(), releaseValue_) !=
                    c.revisions.end())
                matching_.push_back(c);
        matched_ = !matching_.empty();
    }
    return matching_;
}

bool LUsbConnFpga::bootIfNeeded() {
    const std::vector<NazoConfiguration> list = configurations();
    if (list.empty()) {
        VX_LOG(sys::Logger::Error) << "no configuration fits the board";
        throw sys::MessageException(usbcode::NoConfiguration);
    }
    // The first match in list order is loaded, so the order of the configuration list matters. The
    // method returns true or throws.
    selectConfiguration(list.front().index);
    return true;
}

void LUsbConnFpga::selectConfiguration(std::int32_t index) {
    // Held for the whole boot, including its waits, so other threads needing this lock can be
    // blocked for seconds. Both handlers close the link, so a board left half loaded is not used
    // further.
    sys::ScopedLock lock(lock_);
    try {
        boot(index);
    } catch (const sys::Exception& e) {
        VX_LOG(sys::Logger::Error) << "FPGA boot failed";
        close();
        throw sys::WrappedException(usbcode::BootFailed, e);
    } catch (const std::exception& e) {
        VX_LOG(sys::Logger::Error) << "FPGA boot failed: " << e.what();
        close();
        throw sys::MessageException(usbcode::BootFailedUnknown);
    }
}

// Resets the board, checks that it is ready for loading, sends the bit stream and checks the
// status again before initialising. selectConfiguration calls it with the lock held and translates
// its exceptions.
void LUsbConnFpga::boot(std::int32_t index) {
    requireOpen("FPGA boot");
    VX_LOG(sys::Logger::Info) << "loading configuration " << index;
    const NazoConfiguration* record =
        configurationList_ ? findConfiguration(*configurationList_, index) : nullptr;
    if (index < 0 || record == nullptr) {
        VX_LOG(sys::Logger::Error) << "no configuration " << index;
        close();
        throw sys::ErrorCodeException(3);
    }
    // The requested configuration is already running, so the reset and the transfer are skipped.
    if (index == bootedIndex_) {
        needsBoot_ = false;
        return;
    }
    // Forgotten before the reset; if a later step failed, a request for the old index would
    // otherwise take the shortcut above with nothing loaded.
    bootedIndex_ = -1;
    const std::int64_t start = sys::StopWatchClock::instance().now();
    controlOut(0x11, 0, 0, nullptr, 0);
    boardSleepMs(500);
    std::uint32_t word = 0;
    // Tries the status up to five times, 500 ms apart. Together with the wait after the reset that
    // is 2.5 seconds of sleeping before the fifth failure is passed on.
    for (int attempt = 1;; ++attempt) {
        try {
            word = readStatus();
            break;
        } catch (const sys::ExceptionBase&) {
            if (attempt == 5)
                throw;
            VX_LOG(sys::Logger::Info) << "status not read after the reset; trying again";
            boardSleepMs(500);
        }
    }
    VX_LOG(sys::Logger::Info) << "status " << usbStatusText(word);
    // Bit 30 must be set before loading. After the load the two top bits must read binary 10, so
    // the same bit has to be clear by then and bit 31 set.
    if ((word & 0x40000000) == 0)
        throw sys::MessageException(usbcode::NotConfigurationController);
    // Drops transfers still pending on the endpoint that carries the bit stream below.
    if (handle_->abortPipe(0x01) < 0)
        throw USBConnException(usbcode::TransferFailed, deviceText());
    if (maskProtocolErrors()) {
        VX_LOG(sys::Logger::Info) << "masking protocol errors";
        controlOut(0x07, 0x7F, 0, nullptr, 0);
    }
    // The count is for the log: high 1 and low 2 print as 258. A failure in this block does not
    // stop the boot.
    try {
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        controlIn(0x08, 0, 4, &low, 1);
        controlIn(0x08, 0, 5, &high, 1);
        VX_LOG(sys::Logger::Info) << "controller count " << (high * 256 + low);
        controlOut(0x07, 0, 4, nullptr, 0);
        controlOut(0x07, 0, 5, nullptr, 0);
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Debug) << "controller registers not read: " << e.what();
    }
    controlOut(0x0E, 11, 5, nullptr, 0);
    controlOut(0x0E, 5, 5, nullptr, 0);
    BitStream bits = patchedBitStream(*record);
    const std::int32_t moved =
        handle_->writeSync(0x01, bits.data(), static_cast<std::int32_t>(bits.size()), 10000);
    // A partial transfer counts as a failure, because the board would hold an incomplete
    // configuration.
    if (moved != static_cast<std::int32_t>(bits.size())) {
        VX_LOG(sys::Logger::Error) << "bit stream of " << bits.size() << " bytes moved " << moved;
        throw USBConnException(usbcode::TransferFailed, deviceText());
    }
    controlOut(0x10, 1, 0, nullptr, 0);
    word = readStatus();
    VX_LOG(sys::Logger::Info) << "status " << usbStatusText(word);
    if ((word >> 30) != 2)
        throw sys::MessageException(usbcode::NotConfigurationController);
    VX_LOG(sys::Logger::Info) << "configuration " << index << " loaded in " << boardMsSince(start)
                              << " ms";
    // Recorded after the status has confirmed the load, so an index stored here stands for a
    // configuration the board accepted.
    bootedIndex_ = index;
    needsBoot_ = false;
    initialise();
}

} // namespace vx::nazo
