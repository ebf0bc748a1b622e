#pragma once
// Reading single values of registry keys without exceptions.

#include <cstdint>
#include <string>

namespace vx::sys::win32::registry {

class IRegistryKeyReader {
public:
    virtual ~IRegistryKeyReader() = default;
    virtual void setPath(const std::wstring& path) = 0;
    // Each answers false and leaves its output unchanged on any registry failure.
    virtual bool readDword(const std::wstring& name, std::uint32_t& value) = 0;
    virtual bool readString(const std::wstring& name, std::wstring& value) = 0;
    // True for any number but 0.
    virtual bool readBool(const std::wstring& name, bool& value) = 0;
    virtual bool keyExists(const std::wstring& path) = 0;
};

} // namespace vx::sys::win32::registry
