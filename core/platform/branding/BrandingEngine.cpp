/*
 * Joins USB devices with their network and audio functions by parent instance id, and hands the
 * resulting names to the property setter. A path of the USB device class stores its interface
 * names in adapters_ under the parent, then brands the functions parked in deferred_ under that
 * same id. A function path is branded at once when its parent is already in adapters_ and is
 * parked otherwise, so the classes may arrive in either order, even in separate passes. The getter
 * holds one selected device, so selectDevice has to run before its properties are read.
 */
#include "core/platform/branding/BrandingEngine.h"

#include "core/platform/branding/DevicePropertyGetter.h"
#include "core/platform/usb/DeviceInterfaceGuid.h"
#include "core/sys/text/HexText.h"
#include "core/sys/text/StringUtils.h"

namespace vx::tk::branding {

namespace {
constexpr std::uint32_t noInterfaceNumber = 0xFFFF;
constexpr std::size_t maxInterfaceDigits = 4;
} // namespace

// The search runs on an upper-case copy, so "&mi_0a" is found too: the digits start four
// characters after the match and give 10.
std::uint32_t interfaceNumberOf(const std::string& hardwareId) {
    const std::string upper = sys::toUpper(hardwareId);
    const auto at = upper.find("&MI_");
    if (at == std::string::npos) {
        return noInterfaceNumber;
    }
    std::size_t digits = at + 4;
    std::uint64_t number = 0;
    sys::readHexNumber(upper, digits, number, maxInterfaceDigits);
    return static_cast<std::uint32_t>(number);
}

BrandingEngine::BrandingEngine(std::unique_ptr<IBrandingProvider> provider,
                               std::unique_ptr<IDevicePropertySetter> setter,
                               std::unique_ptr<IDevicePropertyGetter> getter,
                               std::unique_ptr<IInterfaceNameGetter> names, sys::usb::Bus* bus)
    : sys::Logger::Logged("BrandingEngine"), provider_(std::move(provider)),
      setter_(std::move(setter)), getter_(std::move(getter)), names_(std::move(names)), bus_(bus) {}

// Answers for the device getter_ has selected at the moment, not for a path of its own.
bool BrandingEngine::isMakersDevice() {
    return sys::toUpper(getter_->hardwareId())
               .find("VID_" + sys::U16ToHexString(makerUsbVendorId)) != std::string::npos;
}

void BrandingEngine::brand(const GUID& interfaceGuid, const std::vector<std::string>& paths) {
    std::uint32_t branded = 0;
    for (const auto& path : paths) {
        getter_->selectDevice(path, interfaceGuid);
        const std::string parent = getter_->parentInstanceId();
        // Either value would become one key shared by unrelated devices, mixing up their interface
        // names.
        if (parent == "Unknown" || parent.empty()) {
            VX_LOG(sys::Logger::Debug) << "no parent known for " << path;
            continue;
        }
        if (interfaceGuid == sys::usb::deviceInterfaceGuid) {
            UsbDeviceDescription description;
            // The result is not checked: without a match the description keeps its defaults, and
            // the empty name table leaves this parent's functions unbranded.
            provider_->describeDevice(bus_, *names_, path, description);
            adapters_[parent] = description.interfaceNames;
            const BrandingInfo info = provider_->brandingFor(description);
            if (!info.manufacturer.empty() && !info.friendlyName.empty()) {
                setter_->setProperties(path, interfaceGuid, info);
            }
            // Copied first: brandInterface may add entries to the tables.
            std::vector<std::pair<std::string, GUID>> waiting;
            const auto range = deferred_.equal_range(parent);
            for (auto it = range.first; it != range.second; ++it) {
                waiting.push_back(it->second);
            }
            // Dropped whether or not the branding below succeeds; a function is not parked again
            // from here.
            deferred_.erase(parent);
            for (const auto& [waitingPath, waitingGuid] : waiting) {
                if (brandInterface(waitingPath, waitingGuid, parent)) {
                    ++branded;
                }
            }
            continue;
        }
        const bool function =
            interfaceGuid == networkAdapterGuid || interfaceGuid == audioInterfaceGuid;
        if (!function || !isMakersDevice()) {
            continue;
        }
        // Looked up with find, because indexing would create the entry and make an unseen adapter
        // look known.
        if (adapters_.find(parent) == adapters_.end()) {
            VX_LOG(sys::Logger::Debug) << path << " waits for its adapter " << parent;
            deferred_.emplace(parent, std::make_pair(path, interfaceGuid));
        } else {
            VX_LOG(sys::Logger::Debug) << "branding " << path << " of adapter " << parent;
            if (brandInterface(path, interfaceGuid, parent)) {
                ++branded;
            }
        }
    }
    VX_LOG(sys::Logger::Debug) << branded << " functions branded";
}

bool BrandingEngine::brandInterface(const std::string& path, const GUID& interfaceGuid,
                                    const std::string& parent) {
    // Selected anew, since for a parked function the getter still points at the USB device.
    getter_->selectDevice(path, interfaceGuid);
    const std::uint32_t number = interfaceNumberOf(getter_->hardwareId());
    // Indexing adds an empty name for an unknown number, 0xFFFF included, and the check below
    // turns that into false.
    const std::string name = adapters_[parent][number];
    if (name.empty()) {
        return false;
    }
    return setter_->setProperties(path, interfaceGuid, BrandingInfo{name, "Vextrel", name});
}

} // namespace vx::tk::branding
