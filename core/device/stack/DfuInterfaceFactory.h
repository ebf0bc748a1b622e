#pragma once
// Makes the DFU interface of a connection name for the firmware check that precedes every
// device stack. Called on the device manager's thread.

#include "core/device/firmware/IDfuInterface.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/time/Clock.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::libfirmwareupdater {

class DfuInterfaceFactory {
public:
    // Null when no interface could be made; an interface whose adapter is not in DFU-capable
    // state is made all the same and answers isPresent false.
    virtual std::unique_ptr<IDfuInterface> create(const std::string& connectionName) = 0;
    virtual ~DfuInterfaceFactory() = default;
};

// Over the USB bus; bus and clock are not owned and outlive the factory.
class RealDfuInterfaceFactory : public DfuInterfaceFactory {
public:
    RealDfuInterfaceFactory(sys::usb::Bus& bus, const sys::Clock& clock)
        : bus_(bus), clock_(clock) {}

    std::unique_ptr<IDfuInterface> create(const std::string& connectionName) override;

private:
    sys::usb::Bus& bus_;
    const sys::Clock& clock_;
};

// The interface of an adapter that has none: not present, empty identity, every download
// refused. Stands in when the factory made nothing, so that the firmware check still runs.
class AbsentDfuInterface : public IDfuInterface {
public:
    bool download(const std::vector<std::uint8_t>&, std::ostream&, ProgressTracker&) override {
        return false;
    }
    bool isPresent() override { return false; }
    FirmwareIdentity firmwareIdentity() override {
        FirmwareIdentity none;
        none.status = -1;
        return none;
    }
    std::wstring productName() override { return {}; }
    void setPowerFlag(bool) override {}
    void setSelectiveSuspend(bool) override {}
};

} // namespace vx::nazo::vx3::libfirmwareupdater
