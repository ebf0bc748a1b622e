/*
 * Lets tests add a product to the Windows Installer model, passing on its arguments and its result
 * unchanged.
 */
#include "os/Testing.h"
#include "os/linux/WindowsInstallerModel.h"

namespace vx::os::testing {

bool addModelMsiProduct(const std::wstring& upgradeCode, const std::wstring& productCode,
                        const std::wstring& version) {
    return linux_backend::msi::addProduct(upgradeCode, productCode, version);
}

} // namespace vx::os::testing
