#pragma once
// An open registry key named by a path written the way people write it: a hive name
// ("HKLM", "HKEY_LOCAL_MACHINE", "HKCU", "HKCR", "HKU" and their long forms, exact case), a
// backslash and the subkey path. Every failure is one of the registry exceptions.

#include "core/sys/win32/RegistryExceptions.h"
#include "core/sys/win32/registry/RegistryTraits.h"
#include "os/Error.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32::registry {

template <class Traits> class RegistryKey;

template <class String> class RegistryKey<RegistryTraits<String>> {
public:
    using Traits = RegistryTraits<String>;
    using Char = typename Traits::Char;

    static constexpr std::uint32_t DefaultAccess = 0xF003F;

    // Opens the key. With HKEY_CLASSES_ROOT and a token, the classes root of the token's user.
    RegistryKey(const String& path, std::uint32_t access = DefaultAccess, void* token = nullptr,
                bool flush = false)
        : path_(path), access_(access), token_(token), flush_(flush) {
        const std::size_t slash = path.find(Char('\\'));
        const String hive = path.substr(0, slash);
        const String subKey = slash == String::npos ? String() : path.substr(slash + 1);
        os::registry::Key root = nullptr;
        if (!rootOf(hive, root))
            throw InvalidKeyNameException(os::ErrorPathNotFound);
        os::registry::OwnedKey userRoot;
        if (root == os::registry::hiveKey(os::registry::Hive::ClassesRoot) && token != nullptr) {
            if (const std::uint32_t error = os::registry::openUserClassesRoot(
                    static_cast<os::security::Token>(token), access, userRoot.receive()))
                throw CannotOpenKeyException(error);
            root = userRoot.get();
        }
        const std::uint32_t error = Traits::open(root, subKey, access, key_);
        userRoot.reset();
        if (error == os::ErrorFileNotFound)
            throw KeyDoesNotExistException(error);
        if (error == os::ErrorAccessDenied)
            throw AccessDeniedException(error);
        if (error != os::ErrorSuccess)
            throw CannotOpenKeyException(error);
        if (subKey.empty())
            name_ = path;
        else
            name_ = subKey.substr(
                subKey.rfind(Char('\\')) == String::npos ? 0 : subKey.rfind(Char('\\')) + 1);
    }
    ~RegistryKey() { os::registry::closeKey(key_); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    const String& getPath() const { return path_; }
    const String& getName() const { return name_; }
    os::registry::Key getHandle() const { return key_; }
    std::uint32_t getAccess() const { return access_; }
    void* getToken() const { return token_; }
    bool getFlush() const { return flush_; }

private:
    static bool rootOf(const String& hive, os::registry::Key& root) {
        using os::registry::Hive;
        std::string text;
        for (const Char c : hive) {
            if (static_cast<std::uint32_t>(c) > 127)
                return false;
            text.push_back(static_cast<char>(c));
        }
        const struct {
            const char* shortName;
            const char* longName;
            Hive hive;
        } hives[] = {
            {"HKCR", "HKEY_CLASSES_ROOT", Hive::ClassesRoot},
            {"HKCU", "HKEY_CURRENT_USER", Hive::CurrentUser},
            {"HKLM", "HKEY_LOCAL_MACHINE", Hive::LocalMachine},
            {"HKU", "HKEY_USERS", Hive::Users},
        };
        for (const auto& entry : hives) {
            if (text == entry.shortName || text == entry.longName) {
                root = os::registry::hiveKey(entry.hive);
                return true;
            }
        }
        return false;
    }

    String path_;
    String name_;
    os::registry::Key key_ = nullptr;
    std::uint32_t access_;
    void* token_;
    bool flush_;
};

} // namespace vx::sys::win32::registry
