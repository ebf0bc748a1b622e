#pragma once
// The link to a first-generation USB adapter as the rest of the stack sees it: opens the board
// by its device name, picks the board class from its status word and forwards every link
// operation to it. The process-wide USB lock serialises opening, the table of live links and
// enumeration; the board's own lock serialises its operations.

#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/links/NazoConn.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/threads/CriticalSection.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

class LUsbConnImpl;

class LUsbConn : public NazoConn, public sys::instrumentation::Instrumented {
public:
    // Throws USBConnException 0x40010001 when no candidate device has the name or it cannot be
    // opened, 0x40010002 when it cannot be set up.
    LUsbConn(const std::string& name, std::uint32_t protocolVersion,
             std::shared_ptr<const NazoConfigurationList> configurations, sys::usb::Bus& bus);
    ~LUsbConn() override;

    bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::int32_t read(std::int32_t channel, std::uint8_t* buffer, std::size_t length) override;
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity) override;
    std::vector<std::uint8_t> readEdid() override;
    bool readMonitorByte(std::uint8_t& value) override;
    std::vector<NazoConfiguration> configurations() override;
    void selectConfiguration(std::int32_t index) override;
    void readCapabilities(NazoCapabilities& capabilities) override;
    bool sync(bool endOfBatch) override;
    bool isIdle() override;
    bool closedByRemoval() const override;
    std::size_t maxPacketSize(std::int32_t channel) override;
    bool readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) override;
    std::uint8_t readRegister(std::uint32_t address) override;
    bool writeRegisters(std::uint32_t address, const std::uint8_t* data,
                        std::size_t count) override;
    void writeRegister(std::uint32_t address, std::uint8_t value) override;
    bool hasConfigurableClock(std::int32_t mode) override;
    std::int32_t videoClock(std::int32_t clock) override;

    LUsbConnImpl& board() { return *board_; }
    const std::string& deviceName() const { return name_; }

private:
    std::string name_;
    std::unique_ptr<LUsbConnImpl> board_;
    sys::instrumentation::Counter64 bytes_;
};

namespace usblinks {

// The process-wide USB lock.
sys::CriticalSection& lock();
// The name of the live link (not marked removed) whose board has the device ordinal; empty
// when none. Under the USB lock.
std::string liveNameOf(std::uint8_t deviceOrdinal);
// Closes the board of the live link of that name and marks it removed; false when there is
// none. Under the USB lock.
bool markRemoved(const std::string& name);

// The protocol of a candidate's first interface.
std::uint8_t protocolOf(const sys::usb::Device& device);
// The device name: a live link's name for its ordinal, else the location text of its serial;
// empty for a device without a serial number.
std::string deviceNameOf(const sys::usb::Device& device);

} // namespace usblinks

} // namespace vx::nazo
