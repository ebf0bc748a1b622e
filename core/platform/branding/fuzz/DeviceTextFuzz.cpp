// Device-supplied texts from arbitrary bytes: the firmware text that names a registry key, the
// hardware identifier whose interface number is read, and the device path whose ids are read.
// A sanitised text must never hold a key separator or a byte outside printable ASCII.
#include "core/platform/branding/BrandingEngine.h"
#include "core/platform/branding/BrandingProvider.h"
#include "core/platform/branding/DeviceBrandingImpl.h"
#include "core/platform/branding/DeviceText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void requireClean(const std::string& text) {
    if (text.size() > vx::tk::branding::maxDeviceTextLength + 9) {
        std::abort();
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || byte < 0x20 || byte > 0x7E) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    requireClean(vx::tk::branding::sanitizedDeviceText(text));
    requireClean(vx::sys::devices::firmwareBrandingKey(0x0100ABCD, text));
    if (vx::tk::branding::interfaceNumberOf(text) > 0xFFFF) {
        std::abort();
    }
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    vx::tk::branding::idsFromDevicePath(text, vendorId, productId);
    return 0;
}
