#pragma once
// The branding tables under a settings root:
//   PIDS\<PID as 8 upper-case hex digits>, PIDS\DefaultPID   (ProductCode, option children)
//   Products\<any name>                                      (ProductCode, option children)
//   FirmwareBranding\<firmware branding key>\Branding
// A missing part is logged and left absent; lookups fall back along the node order.

#include "core/platform/branding/DeviceBranding.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/DataStore.h"

#include <cstdint>
#include <string>

namespace vx::sys::devices {

// The PID's eight digits, "_", and the part of the firmware text strictly between its first "-"
// and its last "^" when both are there (everything after the first "-" when the "^" comes
// before it), else the whole text; the text is sanitised first, as the key names a registry key.
std::string firmwareBrandingKey(std::uint32_t pid, const std::string& firmwareText);

class DeviceBrandingImpl : public DeviceBranding, public Logger::Logged {
public:
    // The root is borrowed and must outlive the object.
    DeviceBrandingImpl(std::uint32_t pid, option::DataStore& root, const std::string& firmwareText);

    std::string getText(std::int32_t kind) override;
    bool loadOption(const std::string& childName, option::Option& option) override;
    std::string getProductCode() override { return productCode_; }
    bool setFirmwareBranding(const std::string& manufacturer,
                             const std::string& deviceName) override;

private:
    void resolveNodes();

    option::DataStore& root_;
    option::DataStore* pidNode_ = nullptr;
    option::DataStore* productNode_ = nullptr;
    option::DataStore* firmwareNode_ = nullptr;
    option::DataStore* defaultNode_ = nullptr;
    std::string productCode_;
    std::uint32_t pid_;
    std::string firmwareKey_;
};

} // namespace vx::sys::devices
