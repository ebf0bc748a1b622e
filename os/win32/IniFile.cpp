/*
 * Reads and writes single values of an INI file through the Win32 profile calls, which open the
 * file anew for each request, so nothing is kept between calls. A file name without a folder is
 * looked up in the Windows folder.
 */
#include "os/IniFile.h"

#include <windows.h>

#include <vector>

namespace vx::os::ini {

std::wstring readString(const std::wstring& file, const std::wstring& section,
                        const std::wstring& key, const std::wstring& defaultValue) {
    // The call cuts a value that does not fit and answers the size less one: grow and ask again.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD length = ::GetPrivateProfileStringW(
            section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
            static_cast<DWORD>(buffer.size()), file.c_str());
        // A cut value answers 255 for a buffer of 256, so 255 + 1 is not below 256 and the buffer
        // doubles. At 65536 the growth stops and a longer value is returned cut.
        if (length + 1 < buffer.size() || buffer.size() >= 0x10000)
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t readInt(const std::wstring& file, const std::wstring& section,
                      const std::wstring& key, std::uint32_t defaultValue) {
    return ::GetPrivateProfileIntW(section.c_str(), key.c_str(), static_cast<INT>(defaultValue),
                                   file.c_str());
}

bool writeString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                 const std::wstring& value) {
    return ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(),
                                        file.c_str()) != FALSE;
}

} // namespace vx::os::ini
