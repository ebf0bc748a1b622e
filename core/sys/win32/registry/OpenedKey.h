#pragma once
// One open registry key handle with what it was opened with: the key's path and name, the access
// mask, the user's token and whether writes are flushed. The key and value objects each hold one.
// The handle is closed with its holder; a copy holds a handle of its own, the key opened again
// (InvalidHandleException when that fails), and a moved-from holder holds none.

#include "core/sys/win32/RegistryExceptions.h"
#include "os/Registry.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vx::sys::win32::registry {

template <class Traits> class OpenedKey {
public:
    using String = std::basic_string<typename Traits::Char>;

protected:
    OpenedKey() = default;
    OpenedKey(String path, String name, os::registry::Key key, std::uint32_t access, void* token,
              bool flush)
        : path_(std::move(path)), name_(std::move(name)), key_(key), access_(access), token_(token),
          flush_(flush) {}
    // Holds the handle given for the other's key, with what the other was opened with.
    OpenedKey(const OpenedKey& other, os::registry::Key key)
        : OpenedKey(other.path_, other.name_, key, other.access_, other.token_, other.flush_) {}
    OpenedKey(const OpenedKey& other) : OpenedKey(other, reopen(other.key_, other.access_)) {}
    OpenedKey& operator=(const OpenedKey& other) {
        if (this != &other) {
            OpenedKey copy(other);
            swap(copy);
        }
        return *this;
    }
    OpenedKey(OpenedKey&& other) noexcept { swap(other); }
    OpenedKey& operator=(OpenedKey&& other) noexcept {
        swap(other);
        return *this;
    }
    ~OpenedKey() {
        if (key_ != nullptr)
            os::registry::closeKey(key_);
    }

    void swap(OpenedKey& other) noexcept {
        std::swap(path_, other.path_);
        std::swap(name_, other.name_);
        std::swap(key_, other.key_);
        std::swap(access_, other.access_);
        std::swap(token_, other.token_);
        std::swap(flush_, other.flush_);
    }

    String path_;
    String name_;
    os::registry::Key key_ = nullptr;
    std::uint32_t access_ = 0xF003F;
    void* token_ = nullptr;
    bool flush_ = false;

private:
    static os::registry::Key reopen(os::registry::Key key, std::uint32_t access) {
        if (key == nullptr)
            return nullptr;
        os::registry::Key copy = nullptr;
        if (const std::uint32_t error = Traits::open(key, String(), access, copy))
            throw InvalidHandleException(error);
        return copy;
    }
};

} // namespace vx::sys::win32::registry
