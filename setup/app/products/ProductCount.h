#pragma once
// The count of installed cabinet products: "ProductCount" (REG_DWORD) of
// HKLM\Software\Vextrel\Products, in the view the product records are read in.

#include <cstdint>

namespace vx::tk::installer {

inline constexpr const char* ProductsKeyPath = "Software\\Vextrel\\Products";

// 0 when the value cannot be read or its data is not four bytes long.
std::uint32_t readProductCount();

} // namespace vx::tk::installer
