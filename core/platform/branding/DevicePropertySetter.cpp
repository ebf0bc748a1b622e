/*
 * Writes the friendly name, description and manufacturer of one device into its registry
 * properties. Each call looks the device up itself through findInterfaceDevice, so it neither
 * needs nor changes the selection held by a property getter. The texts are sanitised before they
 * are logged and written, and a failed write is logged without stopping the ones after it.
 */
#include "core/platform/branding/DevicePropertySetter.h"

#include "core/platform/branding/DevicePropertyGetter.h"
#include "core/platform/branding/DeviceText.h"
#include "core/platform/devinfo/DeviceInfoSet.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::tk::branding {

namespace device = sys::win32::device;

DevicePropertySetter::DevicePropertySetter() : sys::Logger::Logged("DevicePropertySetter") {}

bool DevicePropertySetter::setProperties(const std::string& interfacePath,
                                         const GUID& interfaceGuid, const BrandingInfo& info) {
    const auto set = device::DeviceInfoSet::getClassDevices(true, interfaceGuid);
    const device::DeviceInfo target = findInterfaceDevice(set, interfacePath, interfaceGuid);
    const std::string manufacturer = sanitizedDeviceText(info.manufacturer);
    const std::string friendlyName = sanitizedDeviceText(info.friendlyName);
    const std::string description = sanitizedDeviceText(info.description);
    VX_LOG(sys::Logger::Info) << interfacePath << ": Manufacturer: '" << manufacturer
                              << "' Friendly name: '" << friendlyName << "' Device description: '"
                              << description << "' ";
    bool done = true;
    // Reports failure through done, so one failed property makes the whole result false while the
    // others are still attempted.
    const auto write = [&](std::uint32_t property, const std::string& text) {
        const std::uint32_t error =
            os::devices::setRegistryProperty(target.set(), target.record(), property,
                                             reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                             static_cast<std::uint32_t>(text.size() + 1));
        if (error != 0) {
            done = false;
            std::ostringstream reason;
            sys::win32::appendErrorText(reason, error);
            VX_LOG(sys::Logger::Warn) << "writing property " << property << " of " << interfacePath
                                      << " failed: " << reason.str();
        }
    };
    write(os::devices::PropertyFriendlyName, friendlyName);
    // An empty description leaves the existing one untouched; BrandingProvider's result has none,
    // while the engine passes one for network and audio functions.
    if (!description.empty()) {
        write(os::devices::PropertyDeviceDescription, description);
    }
    write(os::devices::PropertyManufacturer, manufacturer);
    return done;
}

} // namespace vx::tk::branding
