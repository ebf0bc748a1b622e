#pragma once
// Queries of Windows Installer's installed products. The Linux backend models the installed
// products per system root (os/Testing.h adds them). Results are Win32 numbers: 0 success, 259
// no more items, 234 more data, 87 an invalid argument, 1605 an unknown product, 1608 an
// unknown property.

#include <cstdint>
#include <string>

namespace vx::os::msi {

inline constexpr std::uint32_t ErrorUnknownProduct = 1605;
inline constexpr std::uint32_t ErrorUnknownProperty = 1608;

// MsiEnumRelatedProductsW: the index-th installed product (a braced GUID text of 38
// characters) of the upgrade code.
std::uint32_t enumRelatedProducts(const std::wstring& upgradeCode, std::uint32_t index,
                                  std::wstring& productCode);

// MsiGetProductInfoW of an installed product's property ("VersionString", ...), its buffer
// enlarged as often as the answer needs.
std::uint32_t productInfo(const std::wstring& productCode, const std::wstring& property,
                          std::wstring& value);

} // namespace vx::os::msi
