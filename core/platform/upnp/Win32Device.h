/*
 * Adapts one device found by the platform's UPnP search to the Device interface. The overrides
 * take no argument and hand back their text or flag by value, while the private text and flag
 * helpers pick the property by an enumerator. The shared pointer keeps the platform's device alive
 * as long as this object lives.
 */
#pragma once
// A device as the platform's search found it; holds one reference to the platform's device.

#include "core/platform/upnp/Device.h"
#include "os/UpnpSearch.h"

#include <memory>

namespace vx::sys::upnp {

class Win32Device : public Device {
public:
    // Takes the pointer by value and moves it in, so a caller that passes a temporary adds no
    // further count.
    explicit Win32Device(std::shared_ptr<os::upnp::Device> device) : device_(std::move(device)) {}

    std::string getUniqueDeviceName() const override;
    std::string getDocumentUrl() const override;
    std::string getFriendlyName() const override;
    bool isRootDevice() const override;
    bool hasChildren() const override;
    std::string getDescription() const override;
    std::string getType() const override;
    std::string getManufacturerName() const override;
    std::string getManufacturerUrl() const override;
    std::string getUpc() const override;
    std::string getModelName() const override;
    std::string getModelNumber() const override;
    std::string getModelUrl() const override;
    std::string getSerialNumber() const override;
    std::string getPresentationUrl() const override;

    // Characters beyond ASCII become "?".
    static std::string narrowOf(const std::u16string& text);

private:
    std::string text(os::upnp::Text which) const;
    bool flag(os::upnp::Flag which) const;

    std::shared_ptr<os::upnp::Device> device_;
};

} // namespace vx::sys::upnp
