#pragma once
// A first-generation USB board in the simulator: answers the board's vendor requests 0x01-0x15
// (status word, EDID and I2C, registers, capability-descriptor CRC, frame checksum, video clock,
// the FPGA load sequence) for a scripted USB device of the test host, and executes the draw
// commands its bulk endpoints receive in a model of its memory as they arrive, a command cut
// between two transfers once it is whole. Any thread may call it.

#include "core/legacy/tests/decoder/AdapterModel.h"
#include "tools/vxhost/ScriptedDevice.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vx::nazosim {

enum class BoardForm { Dunmo, Pirra, Fpga };

struct BoardSetup {
    BoardForm form = BoardForm::Dunmo;
    std::uint16_t vendorId = 0x2E7A;
    std::uint16_t productId = 0x0120;
    // The device descriptor's bcdUSB field, which the link reads as the board revision.
    std::uint16_t revision = 0x0003;
    std::u16string serial = u"FG1";
    // Bits 27-24 of an ASIC status word (nonzero on Pirra boards).
    std::uint8_t chipBits = 0;
    // The EDID of the attached monitor; empty: none.
    std::vector<std::uint8_t> edid;
    // A capability descriptor payload (format version, a byte, entries); empty: none.
    std::vector<std::uint8_t> capabilities;
    // Whole descriptors placed on interface 0 before the capability descriptor, as they stand.
    std::vector<std::uint8_t> descriptorsBefore;
    // Value of register 0xC403 (Pirra) or 0xC484 (Dunmo).
    std::uint8_t variantRegister = 0;
    // Answer a CRC that does not match the capability descriptor.
    bool wrongCrc = false;
    // Leave out the second bulk OUT endpoint.
    bool secondEndpoint = true;
    // Status reads (request 0x06) refused after each FPGA reset (request 0x11), as a board that
    // is still restarting refuses them.
    int statusRefusalsAfterReset = 0;
};

class FirstGenerationBoard {
public:
    explicit FirstGenerationBoard(BoardSetup setup);

    // The script of a scripted device that this board answers: its OUT transfers reach the
    // board as they end. The board must outlive the device made from it.
    host::DeviceScript script();

    // Called after commands that ended a frame were executed, with the memory, under the
    // board's lock and the device's: it must call neither back.
    using FrameObserver = std::function<void(const nazo::test::AdapterModel&)>;
    void setFrameObserver(FrameObserver observer);

    // The number of decode failures so far: malformed commands, and commands that an end of
    // batch (request 0x14) or the start of an FPGA load cut short.
    std::size_t drain();

    std::uint32_t statusWord() const;
    const nazo::test::AdapterModel& memory() const { return model_; }
    // The registers written by draw commands (AF 20 rr vv).
    std::map<std::uint8_t, std::uint8_t> commandRegisters() const;
    std::uint8_t vendorRegister(std::uint16_t address) const;
    std::uint64_t bitStreamBytes() const;
    std::size_t requestCount(std::uint8_t request) const;
    // The data lengths of every request of that number, in order.
    std::vector<std::uint16_t> requestLengths(std::uint8_t request) const;
    // The displayed picture's 16-bit samples (scan-out start, active size from the registers).
    std::vector<std::uint16_t> displayed16() const;
    // The displayed picture in red, green and blue, with its size.
    std::vector<std::uint8_t> displayedRgb(int& width, int& height) const;

private:
    std::int32_t control(const host::SetupPacket& setup, void* data, std::uint16_t& moved);
    std::int32_t controlIn(const host::SetupPacket& setup, std::uint8_t* data,
                           std::uint16_t& moved);
    std::int32_t controlOut(const host::SetupPacket& setup, const std::uint8_t* data);
    void receive(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size);
    void endBatchLocked();
    std::uint32_t frameChecksum(bool wide) const;

    BoardSetup setup_;
    mutable std::mutex lock_;
    nazo::test::AdapterModel model_;
    std::map<std::uint16_t, std::uint8_t> vendorRegisters_;
    std::map<std::uint8_t, std::size_t> requests_;
    std::map<std::uint8_t, std::vector<std::uint16_t>> lengths_;
    // The start of a command of each endpoint whose rest is still to come.
    std::map<std::uint8_t, std::vector<std::uint8_t>> pending_;
    std::vector<std::uint8_t> i2c_;
    std::uint32_t kind_;
    bool loading_ = false;
    std::uint64_t bitStreamBytes_ = 0;
    std::size_t decodeErrors_ = 0;
    std::uint32_t videoClock_ = 0;
    int statusRefusals_ = 0;
    FrameObserver frameObserver_;
};

// The CRC a capability descriptor payload carries.
std::uint32_t boardDescriptorCrc(const std::vector<std::uint8_t>& payload);

} // namespace vx::nazosim
