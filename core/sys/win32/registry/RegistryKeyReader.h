#pragma once
// The registry key reader: every call opens and closes its own key. A key or value that is not
// there answers false quietly; any other failure answers the same and logs one warning with the
// path, the value's name and the platform's error.

#include "core/sys/win32/registry/IRegistryKeyReader.h"

namespace vx::sys::win32::registry {

class RegistryKeyReader : public IRegistryKeyReader {
public:
    RegistryKeyReader(std::wstring path, std::uint32_t access = 0xF003F, void* token = nullptr,
                      bool flush = false);

    void setPath(const std::wstring& path) override;
    bool readDword(const std::wstring& name, std::uint32_t& value) override;
    bool readString(const std::wstring& name, std::wstring& value) override;
    bool readBool(const std::wstring& name, bool& value) override;
    bool keyExists(const std::wstring& path) override;

private:
    // Opens the key and hands the named value to `read`; false when the key or the value cannot
    // be read.
    template <class Read> bool readValue(const std::wstring& name, Read read);

    std::wstring path_;
    std::uint32_t access_;
    void* token_;
    bool flush_;
};

} // namespace vx::sys::win32::registry
