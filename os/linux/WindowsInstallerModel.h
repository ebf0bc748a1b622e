#pragma once
// The model's installed Windows Installer products, which tests add through os/Testing.h.

#include <string>

namespace vx::os::linux_backend::msi {

// Records an installed product of the upgrade code with its "VersionString".
bool addProduct(const std::wstring& upgradeCode, const std::wstring& productCode,
                const std::wstring& version);

} // namespace vx::os::linux_backend::msi
