#pragma once
// The registry values that the installer and the core product's own installer exchange under
// this build's versioned core key, HKLM\SOFTWARE\Vextrel\<core version>\Core, in the installer's
// own registry view. Each function answers 0 or the Windows error.

#include <cstdint>
#include <string>

namespace vx::tk::installer {

// The core package version this installer carries, which names its keys.
inline constexpr const wchar_t* CoreVersionText = L"8.0.644.0";
std::wstring coreKeyPath();
std::wstring volatileCoreKeyPath();

// A REG_SZ value of HKLM\subKey, up to its first zero; 13 for a value of another type.
std::uint32_t readRegistryString(const std::wstring& subKey, const std::wstring& name,
                                 std::wstring& value);
std::uint32_t readCoreValue(const std::wstring& name, std::wstring& value);
std::uint32_t readVolatileCoreValue(const std::wstring& name, std::wstring& value);
// Creates the volatile key below the core key when needed and writes the REG_SZ value.
std::uint32_t writeVolatileCoreValue(const std::wstring& name, const std::wstring& value);

} // namespace vx::tk::installer
