#pragma once
// Writing one value at a key path, in the machine's native registry view.

#include <cstdint>
#include <string>

namespace vx::sys::win32::registry {

// The key must exist (its opening exceptions propagate); the value is overwritten when it is
// there and created when it is not. A failed write raises CannotWriteValueException.
void writeDwordValue(const std::wstring& path, const std::wstring& name, std::uint32_t number);
void writeStringValue(const std::wstring& path, const std::wstring& name, const std::wstring& text);

} // namespace vx::sys::win32::registry
