#pragma once
// The link to one first-generation or network display device: moves draw-command bytes to the
// device on numbered channels, answers request/reply exchanges, reads the monitor's EDID and the
// chip's capabilities and, on boards whose FPGA the host loads, its configurations and clock.
// The register layer and its command writers are its only users, on the device manager's
// thread; a link is a single-owner object destroyed through its virtual destructor.

#include "core/legacy/links/IDeviceI2c.h"
#include "core/sys/logger/Logged.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo {

struct NazoCapabilities;
struct NazoConfiguration;

class NazoConn : public IDeviceI2c, public virtual sys::Logger::Logged {
public:
    ~NazoConn() override = default;

    // No DDC access unless a link has one.
    bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;

    // Size in bytes of the command writer's transfer buffer.
    virtual std::size_t maxTransferSize();
    // Sends bytes on a numbered stream of the device (0 carries the draw commands).
    virtual std::int32_t write(std::int32_t channel, const std::uint8_t* data,
                               std::size_t length) = 0;
    // Reads bytes the device sent back on the channel; the count read.
    virtual std::int32_t read(std::int32_t channel, std::uint8_t* buffer, std::size_t length) = 0;
    // One request/reply exchange; the reply length, 0 when the link has no answer.
    virtual std::size_t query(const std::uint8_t* request, std::size_t requestLength,
                              std::uint8_t* reply, std::size_t replyCapacity) = 0;
    // The attached monitor's EDID; empty when there is none.
    virtual std::vector<std::uint8_t> readEdid() = 0;
    // The EDID byte at offset 0x7F read alone.
    virtual bool readMonitorByte(std::uint8_t& value) = 0;
    // The device configurations that fit this board; empty when it is not configurable.
    virtual std::vector<NazoConfiguration> configurations() = 0;
    // Loads the configuration with that index from the list of configurations().
    virtual void selectConfiguration(std::int32_t index) = 0;
    // Fills the record with what the chip supports.
    virtual void readCapabilities(NazoCapabilities& capabilities) = 0;
    // Pushes every buffered byte out and waits until it has left; with endOfBatch also marks
    // the end of the batch to the device.
    virtual bool sync(bool endOfBatch) = 0;
    // True when everything written has left the host.
    virtual bool isIdle();
    // True when the link was closed because its device left: what fails on it since then is
    // expected, not a fault. False while open and for a link closed by a failure or its owner.
    virtual bool closedByRemoval() const;
    // Transfer unit of the medium in bytes; 0 when it has none.
    virtual std::size_t maxPacketSize(std::int32_t channel);
    virtual bool readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count);
    virtual std::uint8_t readRegister(std::uint32_t address);
    virtual bool writeRegisters(std::uint32_t address, const std::uint8_t* data, std::size_t count);
    virtual void writeRegister(std::uint32_t address, std::uint8_t value);
    // True when the video clock must be set through configurations before the mode (in
    // pixels per second) is programmed.
    virtual bool hasConfigurableClock(std::int32_t mode);
    // Sets the video clock, or with -1 only asks; the clock now in effect, -1 when unknown.
    virtual std::int32_t videoClock(std::int32_t clock);
};

// The 30-byte device descriptor that every link answers to the one-byte request 0.
constexpr std::size_t deviceDescriptorSize = 30;

} // namespace vx::nazo
