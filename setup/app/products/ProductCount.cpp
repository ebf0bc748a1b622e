/*
 * Reads the product count straight from the registry, where a result of 0 can mean either no
 * products or no readable count.
 */
#include "setup/app/products/ProductCount.h"

#include "core/sys/memory/LittleEndian.h"
#include "os/Registry.h"
#include "setup/app/products/MakerRegistry.h"
#include "setup/support/win32/SystemFacts.h"

namespace vx::tk::installer {

std::uint32_t readProductCount() {
    namespace reg = os::registry;
    reg::Key key = nullptr;
    if (reg::openKey(reg::hiveKey(reg::Hive::LocalMachine), ProductsKeyPath,
                     reg::KeyQueryValue | sys::win32::nativeRegistryViewFlag(), key) != 0)
        return 0;
    const reg::OwnedKey owner(key);
    std::uint8_t data[4] = {};
    std::uint32_t size = sizeof data;
    // The type is not asked for, so any four bytes are taken as a little-endian number: 05 00 00
    // 00 gives 5.
    if (reg::queryValue(key, "ProductCount", nullptr, data, &size) != 0 || size != sizeof data)
        return 0;
    return sys::readU32(data);
}

} // namespace vx::tk::installer
