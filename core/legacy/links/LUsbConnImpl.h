#pragma once
// The device work of a first-generation USB link: the opened board, its bulk OUT endpoints fed
// through six 64 KiB buffers with two transfers in flight per endpoint, its vendor control
// requests and the read side (status word, queries, EDID, I2C, registers, capability
// descriptor). The board classes fill in what differs per board. A transfer or request failure
// closes the link for good. Every operation holds the link's recursive lock for its whole run,
// waits included.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/platform/usb/Device.h"
#include "core/platform/usb/descriptors/ConfigurationQueries.h"
#include "core/platform/usb/handles/Handle.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

class LUsbConnImpl : public virtual sys::Logger::Logged {
public:
    static constexpr std::size_t bufferSize = 65536;
    static constexpr std::uint32_t controlTimeoutMs = 5500;
    static constexpr std::uint32_t transferTimeoutMs = 5500;

    ~LUsbConnImpl() override;
    LUsbConnImpl(const LUsbConnImpl&) = delete;
    LUsbConnImpl& operator=(const LUsbConnImpl&) = delete;

    bool sync(bool force);
    bool isIdle();
    // Bytes accepted; 0 on a closed link or one whose capabilities were refused.
    std::uint64_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length);
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) { return 0; }
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity);
    virtual std::vector<std::uint8_t> readEdid() = 0;
    virtual bool readMonitorByte(std::uint8_t& value) = 0;
    bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer);
    bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer);
    virtual std::vector<NazoConfiguration> configurations() { return {}; }
    virtual void selectConfiguration(std::int32_t) {}
    virtual std::uint64_t maxPacketSize() { return maxPacket_; }
    bool hasEndpoint(std::uint8_t address) const;
    void readCapabilities(NazoCapabilities& record);
    virtual bool readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) = 0;
    std::uint8_t readRegister(std::uint32_t address);
    virtual bool writeRegisters(std::uint32_t address, const std::uint8_t* data,
                                std::size_t count) = 0;
    virtual void writeRegister(std::uint32_t address, std::uint8_t value) = 0;
    bool hasConfigurableClock() const { return clockConfigurable_; }
    std::int32_t videoClock(std::int32_t clock);
    // Releases the board: abandons the transfers in flight, releases interface 0 and the handle.
    void close();
    // The same, because the device has left: later uses of the link are no fault.
    void closeForRemoval();
    bool closedByRemoval() const;

    bool isOpen() const { return isOpen_; }
    std::uint8_t deviceOrdinal() const { return deviceOrdinal_; }
    std::uint32_t protocolVersion() const { return protocolVersion_; }
    std::uint32_t endpointsInUse() const { return endpointsInUse_; }
    bool capabilitiesRejected() const { return capabilitiesRejected_; }
    bool needsBoot() const { return needsBoot_; }
    std::uint32_t status() const { return status_; }
    // The status word read now.
    std::uint32_t readStatus();
    bool needsReconfigure();
    // The USB bus's name: the text of every exception the link throws.
    const std::string& deviceText() const { return describer_; }

protected:
    // handle: opened, configuration 1 set and interface 0 claimed. Throws USBConnException
    // 0x40010002 when a transfer context cannot be made or the status word cannot be read.
    LUsbConnImpl(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                 const std::shared_ptr<sys::usb::Device>& device, std::uint32_t protocolVersion,
                 std::uint32_t endpointCount, const std::vector<std::uint8_t>& endpointTable,
                 const std::string& describer);

    // Leaf destructors call it while their halt sequence still exists.
    void shutdown();

    std::int32_t controlIn(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           std::uint8_t* buffer, std::uint16_t length);
    std::int32_t controlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                            const std::uint8_t* data, std::uint16_t length);
    void requireOpen(const char* operation) const;
    // Logs a use of the closed link, at usualLevel unless the device's removal closed it.
    void reportClosed(const std::string& operation, int usualLevel) const;

    virtual void defaultCapabilities(NazoCapabilities& record) = 0;
    virtual void variantFromCapabilities(NazoCapabilities&) {}
    virtual void limitCapabilities(NazoCapabilities&, bool) {}
    bool isSoftwareSupported(const NazoCapabilities& record);
    // After a transfer time-out; the common one closes.
    virtual void haltDevice() { close(); }
    virtual std::size_t executeQuery(const std::uint8_t* request, std::size_t requestLength,
                                     std::uint8_t* reply, std::size_t replyCapacity) = 0;
    virtual bool bootIfNeeded() { return true; }
    virtual void initialise() = 0;
    // Sends the board family's 16-byte initialisation block; a refusal closes the link.
    void sendInitialisationBlock(const std::array<std::uint8_t, 16>& block);
    // What both forms answer to request 0 and the generic pass-through.
    std::size_t commonQuery(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* reply, std::size_t replyCapacity);
    bool checkDescriptorCrc(const std::uint8_t* payload, std::size_t length);

    mutable sys::CriticalSection lock_;
    std::string name_;
    std::uint32_t protocolVersion_;
    std::uint32_t endpointsInUse_ = 1;
    std::uint16_t productId_ = 0;
    std::uint16_t releaseValue_ = 0;
    std::uint32_t status_ = 0;
    bool needsBoot_ = false;
    bool initialised_ = false;
    bool capabilitiesRejected_ = false;
    bool clockConfigurable_ = false;
    std::shared_ptr<sys::usb::Handle> handle_;
    sys::usb::EndpointFlags endpointMap_;

private:
    // Logs a control transfer that failed with result and throws USBConnException with code.
    [[noreturn]] void failControl(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                  std::int32_t result, std::uint32_t code) const;

    struct TransferBuffer {
        std::vector<std::uint8_t> data;
        std::uint64_t length = 0;
        std::int32_t state = 0; // 0 free, 1 being filled, 2 submitted
    };
    struct EndpointState {
        std::int32_t currentBuffer = 0;
        std::int32_t pending = 0;
        std::int32_t bufferOfContext[2] = {-1, -1};
        std::int32_t nextContext = 0;
    };

    void releaseContexts();
    void flushBuffer(std::uint32_t endpoint);
    bool waitTransfer(std::uint32_t endpoint, std::int32_t context, std::uint32_t milliseconds);
    bool waitEndpoint(std::uint32_t endpoint, std::uint32_t milliseconds);
    std::int32_t waitAnyTransfer(std::uint32_t milliseconds);
    std::uint32_t chooseEndpoint(std::int32_t channel);

    std::array<TransferBuffer, 6> buffers_;
    std::array<EndpointState, 2> endpoints_;
    std::uint32_t contextCount_;
    std::uint32_t roundRobin_ = 0;
    std::uint32_t lastEndpoint_ = 0;
    std::array<std::shared_ptr<sys::usb::AsyncContext>, 4> contexts_;
    std::uint64_t maxPacket_ = 512;
    std::uint8_t deviceOrdinal_ = 0;
    sys::usb::InterfaceExtras extraDescriptors_;
    bool isOpen_ = false;
    // Closed because the device left, not by a failure.
    bool removed_ = false;
    bool idle_ = true;
    std::string describer_;
};

} // namespace vx::nazo
