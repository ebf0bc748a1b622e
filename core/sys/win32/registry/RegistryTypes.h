#pragma once
// The payloads of a registry write: a type code and the bytes stored under it.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::win32::registry {

class RegistryType {
public:
    virtual ~RegistryType() = default;
    virtual std::uint32_t type() const = 0;
    virtual const void* data() const = 0;
    virtual std::uint32_t size() const = 0;
};

// REG_DWORD: the number's 4 bytes, least significant first.
class DWORDRegistryClass : public RegistryType {
public:
    explicit DWORDRegistryClass(std::uint32_t number);
    std::uint32_t type() const override { return 4; }
    const void* data() const override { return bytes_; }
    std::uint32_t size() const override { return 4; }

private:
    std::uint8_t bytes_[4];
};

// REG_SZ: the text's UTF-16 code units and a terminating zero.
class StringRegistryClass : public RegistryType {
public:
    explicit StringRegistryClass(const std::wstring& text);
    std::uint32_t type() const override { return 1; }
    const void* data() const override { return bytes_.data(); }
    std::uint32_t size() const override { return static_cast<std::uint32_t>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

// REG_MULTI_SZ: each string followed by a zero, and one zero more at the end ("a", "b" is
// a\0b\0\0). Empty strings are left out, since one would end the list where it stands.
class MultiStringRegistryClass : public RegistryType {
public:
    explicit MultiStringRegistryClass(const std::vector<std::string>& strings);
    std::uint32_t type() const override { return 7; }
    const void* data() const override { return buffer_.data(); }
    std::uint32_t size() const override { return static_cast<std::uint32_t>(buffer_.size() + 1); }

private:
    // Holds the final zero after its last character, which size counts.
    std::string buffer_;
};

} // namespace vx::sys::win32::registry
