/*
 * Simulates a USB display board in memory: it answers control requests, takes bulk bytes and
 * decodes them into a picture held by a drawing model. The script hands the host two callbacks
 * into the board, one for control transfers and one for bulk OUT data; both take the same mutex as
 * the public readers, so tests can look at the board while a stream runs. The board's kind decides
 * what bulk bytes mean: ignored, counted as a bit stream while loading, or run as drawing
 * commands. An FPGA board draws only after request 0x0E, some bulk bytes and request 0x10, in that
 * order.
 */
#include "tools/nazosim/legacy/FirstGenerationBoard.h"

#include "core/legacy/device/TimingCodes.h"
#include "tools/vxhost/Descriptors.h"

#include <algorithm>
#include <cstring>

namespace vx::nazosim {

namespace {

// These values go unshifted into the top two bits of the status word, so a kind must stay within 0
// to 3.
constexpr std::uint32_t kindMicro = 1;
constexpr std::uint32_t kindFpga = 2;
constexpr std::uint32_t kindAsic = 3;

void boardAppend(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

} // namespace

// Takes each byte lowest bit first and shifts the remainder right, starting from zero, so the
// result stays below 0x1000 and an empty payload gives 0. The single byte 0x80 gives 0x80F: its
// seven zero bits leave the remainder at 0 and the last bit brings in the constant.
std::uint32_t boardDescriptorCrc(const std::vector<std::uint8_t>& payload) {
    std::uint32_t crc = 0;
    for (const std::uint8_t byte : payload)
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc ^ (byte >> bit)) & 1) ? (crc >> 1) ^ 0x80F : crc >> 1;
    return crc;
}

// The kind is chosen from setup_, not from the moved-from parameter, so setup_ has to be declared
// before kind_ in the class. An FPGA board starts without drawing ability; the other forms can
// draw at once.
FirstGenerationBoard::FirstGenerationBoard(BoardSetup setup)
    : setup_(std::move(setup)), i2c_(256, 0),
      kind_(setup_.form == BoardForm::Fpga ? kindMicro : kindAsic) {
    vendorRegisters_[setup_.form == BoardForm::Pirra ? 0xC403 : 0xC484] = setup_.variantRegister;
}

// The callbacks capture this, so the board must outlive the script and stay at its address.
host::DeviceScript FirstGenerationBoard::script() {
    host::DeviceScript script;
    // String index 0 tells the host that there is no serial; otherwise index 3 must match the
    // string stored below.
    host::fillDeviceDescriptor(script.deviceDescriptor, setup_.vendorId, setup_.productId,
                               setup_.revision, 1, 2, setup_.serial.empty() ? 0 : 3);
    const std::uint8_t second = setup_.form == BoardForm::Pirra ? 0x0A : 0x03;
    // The list is finished before the interface descriptor is built, because that descriptor
    // carries the endpoint count. Either setting gives four: a second OUT endpoint takes the place
    // of IN endpoint 0x83.
    std::vector<host::EndpointSpec> endpoints = {{0x01, 2, 512}};
    if (setup_.secondEndpoint)
        endpoints.push_back({second, 2, 512});
    endpoints.push_back({0x81, 2, 512});
    endpoints.push_back({0x82, 2, 512});
    if (!setup_.secondEndpoint)
        endpoints.push_back({0x83, 2, 512});
    std::vector<std::uint8_t> following =
        host::interfaceDescriptor(0, 0, static_cast<std::uint8_t>(endpoints.size()), 0xFF, 0, 0);
    boardAppend(following, setup_.descriptorsBefore);
    if (!setup_.capabilities.empty()) {
        // A descriptor's length counts its own length and type bytes, so 21 capability bytes give
        // 23. More than 253 would not fit in the byte.
        following.push_back(static_cast<std::uint8_t>(setup_.capabilities.size() + 2));
        following.push_back(0x5F);
        boardAppend(following, setup_.capabilities);
    }
    for (const host::EndpointSpec& endpoint : endpoints)
        boardAppend(following, host::endpointDescriptor(endpoint));
    script.configDescriptor = host::configurationDescriptor(1, 1, following);
    script.strings[1] = u"Vextrel";
    script.strings[2] = u"First-generation adapter";
    if (!setup_.serial.empty())
        script.strings[3] = setup_.serial;
    script.control = [this](const host::SetupPacket& packet, void* data, std::uint16_t& moved) {
        return control(packet, data, moved);
    };
    // Bulk data is accepted in every state, even when receive() drops it, so the host sees no
    // stall from a board that cannot draw.
    script.outSink = [this](std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
                            std::chrono::steady_clock::time_point) {
        receive(endpoint, bytes, size);
        return true;
    };
    return script;
}

void FirstGenerationBoard::setFrameObserver(FrameObserver observer) {
    std::lock_guard<std::mutex> guard(lock_);
    frameObserver_ = std::move(observer);
}

// Reads shared state without locking; control() already holds the mutex, which is not recursive.
// An ASIC with chip bits 1, an EDID and blanking 0 gives 0xC1100000: kind 3 in bits 30 and 31, the
// chip bits from bit 24 and the monitor in bit 20.
std::uint32_t FirstGenerationBoard::statusWord() const {
    const std::uint32_t blanking = model_.registerValue(0x1F, 1) & 7;
    std::uint32_t word = kind_ << 30 | blanking << 16;
    if (kind_ == kindAsic)
        word |= std::uint32_t{setup_.chipBits & 0x0Fu} << 24;
    if (kind_ == kindFpga)
        word |= 0x100;
    if (!setup_.edid.empty())
        word |= 1u << 20;
    return word;
}

std::int32_t FirstGenerationBoard::control(const host::SetupPacket& setup, void* data,
                                           std::uint16_t& moved) {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted before the request is judged, so refused requests show up in requestCount() and
    // requestLengths() too. Both directions share one entry per request number.
    ++requests_[setup.request];
    lengths_[setup.request].push_back(setup.length);
    moved = 0;
    if (setup.requestType & 0x80)
        return controlIn(setup, static_cast<std::uint8_t*>(data), moved);
    return controlOut(setup, static_cast<const std::uint8_t*>(data));
}

std::int32_t FirstGenerationBoard::controlIn(const host::SetupPacket& setup, std::uint8_t* data,
                                             std::uint16_t& moved) {
    std::vector<std::uint8_t> reply;
    switch (setup.request) {
    case 0x02: {
        // The last byte of the first EDID block is refused when the EDID is shorter than 128
        // bytes, where the general read below would fill in a zero.
        if (setup.index == 0x10A1 && setup.value == 0x7F00) {
            if (setup_.edid.size() < 128)
                return -1;
            reply = {0, setup_.edid[127]};
        } else if (setup.index == 0x10A1) {
            // The offset arrives with its bytes swapped: value 0x8001 means offset 0x180, or 384.
            // The reply starts with a zero status byte, so a length of 65 carries 64 EDID bytes,
            // with zeros past the end.
            const std::size_t offset = (setup.value >> 8) | ((setup.value & 0xFF) << 8);
            if (setup_.edid.empty() || setup.length == 0)
                return -1;
            reply.push_back(0);
            for (std::size_t i = 0; i + 1 < setup.length; ++i)
                reply.push_back(offset + i < setup_.edid.size() ? setup_.edid[offset + i] : 0);
        } else if (setup.index == 0x00A1) {
            // This form reads a single byte at an offset of at most 255; past the end of the EDID,
            // the first reply byte is 1 and the transfer itself still succeeds.
            const std::size_t offset = setup.value >> 8;
            reply = {static_cast<std::uint8_t>(offset < setup_.edid.size() ? 0 : 1),
                     offset < setup_.edid.size() ? setup_.edid[offset] : std::uint8_t{0}};
        } else if ((setup.index & 0xFF00) == 0x2C00) {
            const std::size_t offset = setup.value >> 8;
            reply.push_back(0);
            for (std::size_t i = 0; i + 1 < setup.length; ++i)
                reply.push_back(i2c_[(offset + i) & 0xFF]);
        } else {
            return -1;
        }
        break;
    }
    case 0x04:
        for (std::size_t i = 0; i < setup.length; ++i)
            reply.push_back(vendorRegisters_[static_cast<std::uint16_t>(setup.index + i)]);
        break;
    case 0x05: {
        std::uint32_t value = 0;
        // Index 2 asks for the checksum of the capability bytes, and wrongCrc flips its lowest bit
        // to make a mismatch certain. Index 1 selects the 24-bit picture checksum, any other index
        // the 16-bit one.
        if (setup.index == 2)
            value = boardDescriptorCrc(setup_.capabilities) ^ (setup_.wrongCrc ? 1u : 0u);
        else
            value = frameChecksum(setup.index == 1);
        reply = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        break;
    }
    case 0x06: {
        // Request 0x11 sets this countdown: with 2, the next two status reads fail and the third
        // answers.
        if (statusRefusals_ > 0) {
            --statusRefusals_;
            return -1;
        }
        const std::uint32_t word = statusWord();
        reply = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                 static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
        break;
    }
    case 0x08:
        reply = {0};
        break;
    case 0x00: {
        // The board's own view of its mode, for the generic pass-through of request 0.
        const auto descriptor = nazo::emulatedDescriptor(0x300);
        reply.assign(descriptor.begin(), descriptor.end());
        break;
    }
    case 0x13: {
        // The 32-bit clock comes in the setup packet, its low half in value and its high half in
        // index. All ones only reads it; any other number is stored first and then echoed.
        const std::uint32_t asked = std::uint32_t{setup.value} | std::uint32_t{setup.index} << 16;
        if (asked != 0xFFFFFFFFu)
            videoClock_ = asked;
        reply = {static_cast<std::uint8_t>(videoClock_),
                 static_cast<std::uint8_t>(videoClock_ >> 8),
                 static_cast<std::uint8_t>(videoClock_ >> 16),
                 static_cast<std::uint8_t>(videoClock_ >> 24)};
        break;
    }
    default:
        return -1;
    }
    // A reply longer than the host asked for is cut to the requested length, so the copy stays
    // within its buffer.
    const std::size_t n = std::min<std::size_t>(reply.size(), setup.length);
    if (n > 0)
        std::memcpy(data, reply.data(), n);
    moved = static_cast<std::uint16_t>(n);
    return 0;
}

std::int32_t FirstGenerationBoard::controlOut(const host::SetupPacket& setup,
                                              const std::uint8_t* data) {
    switch (setup.request) {
    case 0x01: {
        const std::size_t at = setup.value & 0xFF;
        // The first data byte lands one slot past the address in value, and slots wrap at 256:
        // address 0xFF puts data[0] in slot 0.
        for (std::size_t i = 0; i < setup.length; ++i)
            i2c_[(at + 1 + i) & 0xFF] = data[i];
        return 0;
    }
    case 0x03:
        // Without data, the byte comes in value and only registers 0 to 0xFF can be reached. The
        // form with data uses the full 16-bit index, which registers such as 0xC484 need.
        if (setup.length == 0)
            vendorRegisters_[setup.index & 0xFF] = static_cast<std::uint8_t>(setup.value);
        for (std::size_t i = 0; i < setup.length; ++i)
            vendorRegisters_[static_cast<std::uint16_t>(setup.index + i)] = data[i];
        return 0;
    case 0x14:
        endBatchLocked();
        return 0;
    case 0x07:
    case 0x12:
    case 0x15:
        return 0;
    case 0x0E:
        if (setup_.form != BoardForm::Fpga || kind_ != kindMicro)
            return -1;
        // Request 0x11 leaves partial commands pending, so they are counted and dropped here;
        // otherwise they would run together with the first commands sent after loading.
        endBatchLocked();
        loading_ = true;
        return 0;
    case 0x10:
        if (setup_.form != BoardForm::Fpga || !loading_)
            return -1;
        loading_ = false;
        // Ending a load that brought no bytes leaves the board unable to draw.
        kind_ = bitStreamBytes_ > 0 ? kindFpga : kindMicro;
        return 0;
    case 0x11:
        if (setup_.form != BoardForm::Fpga)
            return -1;
        kind_ = kindMicro;
        bitStreamBytes_ = 0;
        statusRefusals_ = setup_.statusRefusalsAfterReset;
        return 0;
    default:
        return -1;
    }
}

std::size_t FirstGenerationBoard::drain() {
    std::lock_guard<std::mutex> guard(lock_);
    return decodeErrors_;
}

void FirstGenerationBoard::receive(std::uint8_t endpoint, const std::uint8_t* bytes,
                                   std::size_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (loading_) {
        bitStreamBytes_ += size;
        return;
    }
    // A board running its micro-controller's code alone draws nothing.
    if (kind_ == kindMicro)
        return;
    // Each endpoint has its own buffer, so a command split over two transfers is joined again
    // without bytes of another endpoint getting in between.
    std::vector<std::uint8_t>& pending = pending_[endpoint];
    pending.insert(pending.end(), bytes, bytes + size);
    const std::size_t framesBefore = model_.endOfFrames();
    try {
        // The stride is set before the new bytes run, from the registers as earlier transfers left
        // them.
        model_.setRowStride(model_.registerValue(0x23, 3));
        // Only whole commands are run and erased; an incomplete tail waits for the next transfer
        // or is counted as an error when the batch ends.
        const std::size_t whole = model_.executeWhole(pending.data(), pending.size());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
    } catch (const nazo::test::DecodeError&) {
        // The buffer is dropped whole, since the bad command would otherwise be decoded again with
        // every later transfer.
        ++decodeErrors_;
        pending.clear();
    }
    // Called at most once per transfer, however many frames ended in it, and with the mutex held:
    // an observer must use the model it is given and not call the board's locking methods.
    if (frameObserver_ && model_.endOfFrames() != framesBefore)
        frameObserver_(model_);
}

// The caller must hold the mutex. An endpoint with leftover bytes adds one error, whatever their
// number.
void FirstGenerationBoard::endBatchLocked() {
    // Every command of a batch has arrived by its end: what is left was cut short.
    for (auto& [endpoint, pending] : pending_) {
        if (!pending.empty())
            ++decodeErrors_;
        pending.clear();
    }
}

std::vector<std::uint16_t> FirstGenerationBoard::displayed16() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.displayed16();
}

// Size and pixels are read under one lock, so a transfer cannot change the mode between them.
std::vector<std::uint8_t> FirstGenerationBoard::displayedRgb(int& width, int& height) const {
    std::lock_guard<std::mutex> guard(lock_);
    const nazo::test::AdapterModel::ScanOut scan = model_.scanOut();
    width = static_cast<int>(scan.width);
    height = static_cast<int>(scan.height);
    return model_.displayedRgb();
}

// Combines the 24-bit colours of the scanned-out picture by XOR, so pixel order does not matter
// and equal pairs cancel. Colours 0x123456 and 0x000001 give 0x123457, or 0x3457 when not wide.
// The caller holds the mutex.
std::uint32_t FirstGenerationBoard::frameChecksum(bool wide) const {
    const nazo::test::AdapterModel::ScanOut scan = model_.scanOut();
    const std::uint32_t count = scan.width * scan.height;
    std::uint32_t sum = 0;
    // Pixels are read as one unbroken run, two bytes each from the 16-bit plane and one from the
    // 8-bit plane.
    for (std::uint32_t i = 0; i < count; ++i)
        sum ^= nazo::test::AdapterModel::colour24(model_.sampleAt(scan.start16 + 2 * i),
                                                  model_.byteAt(scan.start8 + i));
    return sum & (wide ? 0xFFFFFFu : 0xFFFFu);
}

std::map<std::uint8_t, std::uint8_t> FirstGenerationBoard::commandRegisters() const {
    std::lock_guard<std::mutex> guard(lock_);
    return model_.registers();
}

std::uint8_t FirstGenerationBoard::vendorRegister(std::uint16_t address) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Looks the register up without creating it; one never written reads as 0, as it does over
    // request 0x04.
    const auto found = vendorRegisters_.find(address);
    return found != vendorRegisters_.end() ? found->second : 0;
}

std::uint64_t FirstGenerationBoard::bitStreamBytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bitStreamBytes_;
}

std::size_t FirstGenerationBoard::requestCount(std::uint8_t request) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = requests_.find(request);
    return found != requests_.end() ? found->second : 0;
}

std::vector<std::uint16_t> FirstGenerationBoard::requestLengths(std::uint8_t request) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = lengths_.find(request);
    return found != lengths_.end() ? found->second : std::vector<std::uint16_t>{};
}

} // namespace vx::nazosim
