/*
 * Presents a device of the platform's UPnP search as narrow strings and flags. Each getter picks
 * one property and leaves the work to text() or flag(), which ask device_ and turn a refusal into
 * an empty string or false. Names of added and removed devices go through the same narrowOf(), so
 * subscribers can match them.
 */
#include "core/platform/upnp/Win32Device.h"

namespace vx::sys::upnp {

std::string Win32Device::narrowOf(const std::u16string& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

std::string Win32Device::text(os::upnp::Text which) const {
    std::u16string value;
    return device_->text(which, value) ? narrowOf(value) : std::string();
}

bool Win32Device::flag(os::upnp::Flag which) const {
    bool value = false;
    // True needs both a successful query and a set value.
    return device_->flag(which, value) && value;
}

std::string Win32Device::getUniqueDeviceName() const {
    return text(os::upnp::Text::UniqueDeviceName);
}
std::string Win32Device::getDocumentUrl() const {
    return text(os::upnp::Text::DocumentUrl);
}
std::string Win32Device::getFriendlyName() const {
    return text(os::upnp::Text::FriendlyName);
}
bool Win32Device::isRootDevice() const {
    return flag(os::upnp::Flag::IsRootDevice);
}
bool Win32Device::hasChildren() const {
    return flag(os::upnp::Flag::HasChildren);
}
std::string Win32Device::getDescription() const {
    return text(os::upnp::Text::Description);
}
std::string Win32Device::getType() const {
    return text(os::upnp::Text::Type);
}
std::string Win32Device::getManufacturerName() const {
    return text(os::upnp::Text::ManufacturerName);
}
std::string Win32Device::getManufacturerUrl() const {
    return text(os::upnp::Text::ManufacturerUrl);
}
std::string Win32Device::getUpc() const {
    return text(os::upnp::Text::Upc);
}
std::string Win32Device::getModelName() const {
    return text(os::upnp::Text::ModelName);
}
std::string Win32Device::getModelNumber() const {
    return text(os::upnp::Text::ModelNumber);
}
std::string Win32Device::getModelUrl() const {
    return text(os::upnp::Text::ModelUrl);
}
std::string Win32Device::getSerialNumber() const {
    return text(os::upnp::Text::SerialNumber);
}
std::string Win32Device::getPresentationUrl() const {
    return text(os::upnp::Text::PresentationUrl);
}

} // namespace vx::sys::upnp
