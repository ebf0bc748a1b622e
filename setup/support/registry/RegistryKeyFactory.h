#pragma once
// The settings every key of one task is opened with (access mask with its view bits, user token,
// flush flag), and the opening, creating and testing of keys by full path with them.

#include "core/sys/win32/registry/RegistryKey.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace vx::sys::win32::registry {

template <class Traits> class RegistryKeyFactory {
public:
    using Key = RegistryKey<Traits>;
    using String = std::remove_cvref_t<decltype(std::declval<Key>().path())>;

    explicit RegistryKeyFactory(std::uint32_t access = Key::DefaultAccess, void* token = nullptr,
                                bool flush = false)
        : access_(access), token_(token), flush_(flush) {}

    Key open(const String& path) const { return Key(path, access_, token_, flush_); }
    // With the given access and token and the factory's flush flag.
    Key open(const String& path, std::uint32_t access, void* token) const {
        return Key(path, access, token, flush_);
    }

    // Creates the key (and the missing keys above it) directly under its hive when it is
    // missing, then opens it. The token plays no part in the creation. isNew, when given, tells
    // whether this call made the key: the system's own answer, which no other creator can race.
    Key create(const String& path, bool* isNew = nullptr) const {
        const typename Key::Split split = Key::splitPath(path);
        os::registry::Key created = nullptr;
        const std::uint32_t error =
            Traits::create(split.root, split.subKey, access_, created, isNew);
        if (error == os::ErrorAccessDenied)
            throw AccessDeniedException(error);
        if (error != os::ErrorSuccess)
            throw CannotCreateKeyException(error);
        const os::registry::OwnedKey owner(created);
        if (flush_) {
            if (const std::uint32_t flushError = os::registry::flushKey(created))
                throw CannotCreateKeyException(flushError);
        }
        return open(path);
    }

    // Never throws a registry failure: false for any of them.
    bool exists(const String& path) const {
        try {
            open(path);
            return true;
        } catch (const RegistryException&) {
            return false;
        }
    }

private:
    std::uint32_t access_;
    void* token_;
    bool flush_;
};

using WideRegistryKey = RegistryKey<RegistryTraits<std::wstring>>;
using NarrowRegistryKey = RegistryKey<RegistryTraits<std::string>>;
using WideRegistryKeyFactory = RegistryKeyFactory<RegistryTraits<std::wstring>>;
using NarrowRegistryKeyFactory = RegistryKeyFactory<RegistryTraits<std::string>>;
using WideRegistryValue = RegistryValue<RegistryTraits<std::wstring>>;
using NarrowRegistryValue = RegistryValue<RegistryTraits<std::string>>;

} // namespace vx::sys::win32::registry
