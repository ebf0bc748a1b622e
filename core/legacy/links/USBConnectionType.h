#pragma once
// The "USB" connection type: finds the first-generation adapters on a USB bus, names them,
// answers presence and description queries, opens LUsbConn links and turns Plug and Play
// arrivals and removals into device notifications for the device manager.

#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/links/DeviceConnectionStatus.h"
#include "core/legacy/links/LinkConnectionType.h"
#include "core/platform/usb/Bus.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::nazo {

class USBConnectionType : public LinkConnectionTypeCommon,
                          public DeviceNotificationHandler,
                          public virtual sys::Logger::Logged {
public:
    // Reads the device configuration files of the folder (the "ConfigRoot" setting when empty);
    // a file that cannot be read makes the constructor throw its reader's exception.
    explicit USBConnectionType(std::shared_ptr<sys::usb::Bus> bus,
                               const std::string& configurationFolder = {});
    ~USBConnectionType() override;

    void firstHandlerAdded() override;
    std::unique_ptr<Nazo> createNazo(const std::string& name, std::uint32_t protocolVersion,
                                     std::uint8_t option, RemovalCallback removalCallback) override;
    void findDevice(const std::string& name) override;
    void listDevices(std::vector<LinkAdapterInfo>& list) override;
    bool isPresent(const std::string& name) override;
    std::unique_ptr<NazoConn> createConn(const std::string& name, std::uint32_t protocolVersion,
                                         std::uint8_t option) override;
    std::size_t deviceControl(const std::string& name, const std::uint8_t* request,
                              std::size_t requestLength, std::uint8_t* reply,
                              std::size_t replyCapacity, std::uint32_t* deviceCode) override;
    // On the Plug and Play thread: a removal closes the device's live link; every event is
    // passed on with the devices-changed flag.
    void handle(const DeviceNotificationSource* source,
                const LinkNotificationEvent& event) override;

    DeviceConnectionStatusImpl& status() { return *status_; }
    const NazoConfigurationList& configurationSet() const { return *configurations_; }

private:
    std::vector<LinkAdapterInfo> enumerate();
    std::size_t describeOpened(sys::usb::Device& device, const std::uint8_t* request,
                               std::size_t requestLength, std::uint8_t* reply,
                               std::size_t replyCapacity);

    // Set when a device the bus reports attached failed to open, so that its presence is probed.
    // Opening runs on the device-manager thread and presence tests may run elsewhere.
    std::uint8_t failureMark(const std::string& name);
    void setFailureMark(const std::string& name, std::uint8_t mark);
    std::mutex failureMarksLock_;
    std::map<std::string, std::uint8_t> failureMarks_;
    std::unique_ptr<DeviceConnectionStatusImpl> status_;
    std::vector<LinkAdapterInfo> cached_;
    std::shared_ptr<sys::Flag> devicesChanged_;
    std::shared_ptr<sys::usb::Bus> bus_;
    std::shared_ptr<NazoConfigurationList> configurations_;
};

} // namespace vx::nazo
