#pragma once
// One value of an open registry key, read through a handle of its own.

#include "core/sys/win32/registry/RegistryKey.h"

#include <cstdint>
#include <vector>

namespace vx::sys::win32::registry {

template <class Traits> class RegistryValue;

template <class String> class RegistryValue<RegistryTraits<String>> {
public:
    using Traits = RegistryTraits<String>;

    // Checks that the value exists (CannotReadValueException otherwise) and opens a second
    // handle to the key (InvalidHandleException when that fails).
    RegistryValue(const RegistryKey<Traits>& key, const String& name)
        : path_(key.getPath()), name_(name), access_(key.getAccess()), token_(key.getToken()),
          flush_(key.getFlush()) {
        std::uint32_t type = 0;
        if (const std::uint32_t error =
                Traits::query(key.getHandle(), name, &type, nullptr, nullptr))
            throw CannotReadValueException(error);
        if (const std::uint32_t error = Traits::open(key.getHandle(), String(), access_, key_))
            throw InvalidHandleException(error);
    }
    ~RegistryValue() { os::registry::closeKey(key_); }
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

    // The data must be exactly 4 bytes (1359 otherwise); its type is not looked at.
    std::uint32_t readDword() const {
        const std::vector<std::uint8_t> data = readData();
        if (data.size() != 4)
            throw CannotReadValueException(os::ErrorInternalError);
        return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
               (static_cast<std::uint32_t>(data[2]) << 16) |
               (static_cast<std::uint32_t>(data[3]) << 24);
    }

    String readString() const { return Traits::text(readData()); }

    const String& getName() const { return name_; }

private:
    // Values of 1 MiB or more are not read: the platform's "more data" stays the answer.
    static constexpr std::uint32_t MaxDataSize = 0x100000;

    std::vector<std::uint8_t> readData() const {
        std::vector<std::uint8_t> buffer(16);
        auto size = static_cast<std::uint32_t>(buffer.size());
        std::uint32_t error = Traits::query(key_, name_, nullptr, buffer.data(), &size);
        while (error == os::ErrorMoreData && size < MaxDataSize) {
            buffer.resize(static_cast<std::size_t>(size) * 2);
            size = static_cast<std::uint32_t>(buffer.size());
            error = Traits::query(key_, name_, nullptr, buffer.data(), &size);
        }
        if (error != os::ErrorSuccess)
            throw CannotReadValueException(error);
        buffer.resize(size);
        return buffer;
    }

    String path_;
    String name_;
    os::registry::Key key_ = nullptr;
    std::uint32_t access_;
    void* token_;
    bool flush_;
};

} // namespace vx::sys::win32::registry
