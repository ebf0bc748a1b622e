#pragma once
// The three forms of first-generation USB board: the two ASIC boards (Dunmo, Pirra) and the
// FPGA board, whose FPGA the host loads from a device configuration file. They differ in their
// endpoints, capability defaults and limits, their halt sequence after a stalled transfer,
// their initialisation block and, for the FPGA board, the read operations and the boot.

#include "core/legacy/links/LUsbConnImpl.h"

namespace vx::nazo {

class LUsbConnAsic : public LUsbConnImpl {
public:
    std::vector<std::uint8_t> readEdid() override;
    bool readMonitorByte(std::uint8_t& value) override;
    bool readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) override;
    bool writeRegisters(std::uint32_t address, const std::uint8_t* data,
                        std::size_t count) override;
    void writeRegister(std::uint32_t, std::uint8_t) override {}

protected:
    using LUsbConnImpl::LUsbConnImpl;
    std::size_t executeQuery(const std::uint8_t* request, std::size_t requestLength,
                             std::uint8_t* reply, std::size_t replyCapacity) override;
    void initialise() override;
    // Waits until 20 ms have passed since the board was made.
    void settle(std::int64_t sinceTicks);
};

class LUsbConnDunmo : public LUsbConnAsic {
public:
    LUsbConnDunmo(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                  const std::shared_ptr<sys::usb::Device>& device, std::uint32_t protocolVersion,
                  const std::string& describer);
    ~LUsbConnDunmo() override;

    std::uint64_t maxPacketSize() override;
    std::uint8_t variant() const { return variant_; }

protected:
    void defaultCapabilities(NazoCapabilities& record) override;
    void variantFromCapabilities(NazoCapabilities& record) override;
    void limitCapabilities(NazoCapabilities& record, bool fromDevice) override;
    void haltDevice() override;

private:
    std::uint8_t variant_ = 0;
};

class LUsbConnPirra : public LUsbConnAsic {
public:
    LUsbConnPirra(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                  const std::shared_ptr<sys::usb::Device>& device, std::uint32_t protocolVersion,
                  const std::string& describer);
    ~LUsbConnPirra() override;

    std::uint32_t variant() const { return variant_; }

protected:
    void defaultCapabilities(NazoCapabilities& record) override;
    void variantFromCapabilities(NazoCapabilities& record) override;
    void limitCapabilities(NazoCapabilities& record, bool fromDevice) override;
    void haltDevice() override;

private:
    std::uint32_t variant_ = 0;
};

class LUsbConnFpga : public LUsbConnImpl {
public:
    LUsbConnFpga(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                 const std::shared_ptr<sys::usb::Device>& device, std::uint32_t protocolVersion,
                 std::shared_ptr<const NazoConfigurationList> configurationList,
                 const std::string& describer);
    ~LUsbConnFpga() override;

    std::vector<std::uint8_t> readEdid() override;
    bool readMonitorByte(std::uint8_t& value) override;
    bool readRegisters(std::uint32_t, std::uint8_t*, std::size_t) override { return false; }
    bool writeRegisters(std::uint32_t, const std::uint8_t*, std::size_t) override { return false; }
    void writeRegister(std::uint32_t address, std::uint8_t value) override;
    // The configurations that name this board's product id and revision.
    std::vector<NazoConfiguration> configurations() override;
    // Loads the configuration with that number into the FPGA. Any failure closes the link and
    // throws sys::WrappedException 0x4001000A (0x40010009 for a failure outside the core's
    // exceptions).
    void selectConfiguration(std::int32_t index) override;
    std::int32_t bootedIndex() const { return bootedIndex_; }
    // The machine's "lusbconn" option "MaskProtocolErrors" (default true), read once.
    static bool maskProtocolErrors();

protected:
    void defaultCapabilities(NazoCapabilities& record) override;
    std::size_t executeQuery(const std::uint8_t* request, std::size_t requestLength,
                             std::uint8_t* reply, std::size_t replyCapacity) override;
    bool bootIfNeeded() override;
    void initialise() override;

private:
    void boot(std::int32_t index);

    std::shared_ptr<const NazoConfigurationList> configurationList_;
    std::vector<NazoConfiguration> matching_;
    bool matched_ = false;
    std::int32_t bootedIndex_ = -1;
};

// The first-generation board's 16-byte initialisation blocks. Our stand-ins: a real board needs
// the maker's values here.
extern const std::array<std::uint8_t, 16> asicInitialisationBlock;
extern const std::array<std::uint8_t, 16> fpgaInitialisationBlock;

} // namespace vx::nazo
