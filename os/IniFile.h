#pragma once
// Initialisation files ("[section]" lines and "key=value" lines), read and written by key as the
// platform's profile functions do: sections and keys matched without regard to case, a value
// without its surrounding blanks and one pair of surrounding quotation marks.
//
// The Linux backend keeps the files in the file-system model (os/FileSystem.h), in UTF-8.

#include <cstdint>
#include <string>

namespace vx::os::ini {

// GetPrivateProfileStringW: the value, or the default when the file, section or key is missing.
std::wstring readString(const std::wstring& file, const std::wstring& section,
                        const std::wstring& key, const std::wstring& defaultValue);

// GetPrivateProfileIntW: the decimal number the value begins with (0 when it begins with none),
// or the default when the key is missing.
std::uint32_t readInt(const std::wstring& file, const std::wstring& section,
                      const std::wstring& key, std::uint32_t defaultValue);

// WritePrivateProfileStringW: sets the key, making the file, the section and the key when they
// are missing; false with lastError() set when the file cannot be written.
bool writeString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                 const std::wstring& value);

} // namespace vx::os::ini
