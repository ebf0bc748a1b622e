#pragma once
// Names the functions of every attached adapter: the display function after the product's
// branding, its network and audio functions after the adapter's own interface names. Its tables
// grow for the life of the core, as removals are not observed. It keeps no lock: the brander's
// lock serialises its passes.

#include "core/platform/branding/BrandingInterfaces.h"
#include "core/sys/logger/Logged.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vx::tk::branding {

// The network adapter and audio interface classes.
inline constexpr GUID networkAdapterGuid = {
    0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};
inline constexpr GUID audioInterfaceGuid = {
    0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// The interface number of a hardware identifier's "&MI_xx" (hexadecimal, as the system writes
// it); 0xFFFF without one.
std::uint32_t interfaceNumberOf(const std::string& hardwareId);

class BrandingEngine : public IBrandingEngine, public sys::Logger::Logged {
public:
    // The bus is borrowed and may be null (then adapters are described by the settings alone).
    BrandingEngine(std::unique_ptr<IBrandingProvider> provider,
                   std::unique_ptr<IDevicePropertySetter> setter,
                   std::unique_ptr<IDevicePropertyGetter> getter,
                   std::unique_ptr<IInterfaceNameGetter> names, sys::usb::Bus* bus);

    void brand(const GUID& interfaceGuid, const std::vector<std::string>& devicePaths) override;

private:
    bool brandInterface(const std::string& path, const GUID& interfaceGuid,
                        const std::string& parent);
    bool isMakersDevice();

    std::unique_ptr<IBrandingProvider> provider_;
    std::unique_ptr<IDevicePropertySetter> setter_;
    std::unique_ptr<IDevicePropertyGetter> getter_;
    std::unique_ptr<IInterfaceNameGetter> names_;
    sys::usb::Bus* bus_;
    std::map<std::string, InterfaceNames> adapters_;
    std::multimap<std::string, std::pair<std::string, GUID>> deferred_;
};

} // namespace vx::tk::branding
