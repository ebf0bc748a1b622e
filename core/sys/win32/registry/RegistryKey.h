#pragma once
// Registry keys named by paths written the way people write them: a hive name ("HKLM",
// "HKEY_LOCAL_MACHINE", "HKCU", "HKCR", "HKU" and their long forms, exact case), a backslash and
// the subkey path. A key owns its open handle and knows its full path; a value object is bound to
// one value of a key through a handle of its own. Every failure is one of the registry
// exceptions. The narrow instantiation uses the platform's narrow registry family, the wide one
// its wide family; the view bits of the access mask (KEY_WOW64_64KEY, KEY_WOW64_32KEY) choose
// the registry view for every open, create and delete.
//
// No locks: a key, value or list belongs to one thread at a time.

#include "core/sys/win32/Library.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "core/sys/win32/registry/OpenedKey.h"
#include "core/sys/win32/registry/RegistryTraits.h"
#include "core/sys/win32/registry/RegistryTypes.h"
#include "os/Error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vx::sys::win32::registry {

template <class Traits> class RegistryKey;
template <class Traits> class RegistryValue;

// Name and data buffers start small and double up to this many characters or bytes.
constexpr std::uint32_t MaxRegistryBuffer = 0x100000;

template <class String>
class RegistryKey<RegistryTraits<String>> : private OpenedKey<RegistryTraits<String>> {
    using Opened = OpenedKey<RegistryTraits<String>>;
    using Opened::access_;
    using Opened::flush_;
    using Opened::key_;
    using Opened::name_;
    using Opened::path_;
    using Opened::token_;

public:
    using Traits = RegistryTraits<String>;
    using Char = typename Traits::Char;
    using Value = RegistryValue<Traits>;

    static constexpr std::uint32_t DefaultAccess = 0xF003F;

    // Told of every key that deleteKeyTree deletes, right after its deletion.
    class DeleteObserver {
    public:
        virtual void keyDeleted(const String& path) = 0;
        virtual ~DeleteObserver() = default;
    };

    // The opened subkeys of a key, in enumeration order; releasing the list closes them.
    struct SubKeyList {
        String parentPath;
        std::vector<RegistryKey> keys;

        std::vector<String> names() const {
            std::vector<String> result;
            for (const RegistryKey& key : keys)
                result.push_back(key.name());
            return result;
        }
    };

    // No path, no handle.
    RegistryKey() = default;

    // Opens the key. With HKEY_CLASSES_ROOT and a token, the classes root of the token's user.
    explicit RegistryKey(const String& path, std::uint32_t access = DefaultAccess,
                         void* token = nullptr, bool flush = false)
        : Opened(path, {}, nullptr, access, token, flush) {
        const Split split = splitPath(path);
        os::registry::Key root = split.root;
        os::registry::OwnedKey userRoot;
        if (root == os::registry::hiveKey(os::registry::Hive::ClassesRoot) && token != nullptr) {
            if (const std::uint32_t error = os::registry::openUserClassesRoot(
                    static_cast<os::security::Token>(token), access, userRoot.receive()))
                throw CannotOpenKeyException(error);
            root = userRoot.get();
        }
        const std::uint32_t error = Traits::open(root, split.subKey, access, key_);
        userRoot.reset();
        throwIfOpenFailed(error);
        if (split.subKey.empty()) {
            name_ = path;
        } else {
            const std::size_t slash = split.subKey.rfind(Char('\\'));
            name_ = slash == String::npos ? split.subKey : split.subKey.substr(slash + 1);
        }
    }

    // A copy has a handle of its own, the source's opened again (InvalidHandleException when
    // that fails).
    RegistryKey(const RegistryKey&) = default;
    RegistryKey& operator=(const RegistryKey&) = default;
    RegistryKey(RegistryKey&&) noexcept = default;
    RegistryKey& operator=(RegistryKey&&) noexcept = default;

    const String& path() const { return path_; }
    const String& name() const { return name_; }
    os::registry::Key getHandle() const { return key_; }
    std::uint32_t getAccess() const { return access_; }
    void* getToken() const { return token_; }
    bool getFlush() const { return flush_; }

    // The key at this path joined with the name, with this key's access, token and flush flag.
    RegistryKey openSubKey(const String& subKeyName) const {
        return RegistryKey(joinKeyPath(path_, subKeyName), access_, token_, flush_);
    }

    // Never throws a registry failure: false for any of them.
    bool hasSubKey(const String& subKeyName) const {
        try {
            openSubKey(subKeyName);
            return true;
        } catch (const RegistryException&) {
            return false;
        }
    }

    // Lists and opens every subkey. A subkey that cannot be opened ends the listing with its
    // exception; the keys opened so far are closed.
    std::unique_ptr<SubKeyList> subKeys() const {
        auto list = std::make_unique<SubKeyList>();
        list->parentPath = path_;
        for (std::uint32_t index = 0;; ++index) {
            std::basic_string<Char> buffer;
            const std::uint32_t error = subKeyNameAt(key_, index, buffer);
            if (error == os::ErrorNoMoreItems)
                break;
            if (error != os::ErrorSuccess)
                throw CannotEnumerateKeyException(error);
            list->keys.push_back(openSubKey(String(buffer.c_str())));
        }
        return list;
    }

    // The value of that name, which must exist (CannotReadValueException otherwise).
    Value value(const String& valueName) const { return Value(*this, valueName); }

    // Never throws a registry failure: false for any of them.
    bool hasValue(const String& valueName) const {
        try {
            value(valueName);
            return true;
        } catch (const RegistryException&) {
            return false;
        }
    }

    // One value object per value, in enumeration order. A listing failure other than the end
    // raises CannotEnumerateKeyException.
    std::unique_ptr<std::vector<Value>> values() const {
        auto list = std::make_unique<std::vector<Value>>();
        for (std::uint32_t index = 0;; ++index) {
            std::basic_string<Char> buffer(16, Char(0));
            std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
            std::uint32_t error = Traits::enumValue(key_, index, buffer.data(), &length);
            while (error == os::ErrorMoreData && buffer.size() < MaxRegistryBuffer) {
                buffer.assign(buffer.size() * 2, Char(0));
                length = static_cast<std::uint32_t>(buffer.size());
                error = Traits::enumValue(key_, index, buffer.data(), &length);
            }
            if (error == os::ErrorNoMoreItems)
                break;
            if (error != os::ErrorSuccess)
                throw CannotEnumerateKeyException(error);
            list->push_back(value(String(buffer.data(), length)));
        }
        return list;
    }

    // Writes the value, creating or overwriting it, and returns its value object; a failed write
    // raises CannotWriteValueException.
    Value createValue(const String& valueName, std::uint32_t number) const {
        Value created(*this, valueName, typename Value::Unchecked());
        created.set(number);
        return created;
    }
    Value
    createValue(const String& valueName,
                const std::wstring& text) const requires std::is_same_v<String, std::wstring> {
        Value created(*this, valueName, typename Value::Unchecked());
        created.set(text);
        return created;
    }

    // Deletes this key, which must have no subkeys, in the view of the access mask. The
    // deletion function is bound at run time; when it cannot be found, the library's exception
    // propagates. The key keeps its handle.
    void deleteKey() const {
        const Split split = splitPath(path_);
        const Library advapi("Advapi32.dll", Traits::DeleteKeyExName);
        const auto deleteKeyEx = advapi.entryAs<typename Traits::DeleteKeyEx>();
        const std::uint32_t error =
            deleteKeyEx(split.root, split.subKey.c_str(), access_ & os::registry::KeyWow64Views, 0);
        if (error != os::ErrorSuccess)
            throw CannotDeleteKeyException(error);
        flushOrThrow<CannotDeleteKeyException>(split.root);
    }

    // Deletes this key and everything below it, each key after all keys below it, siblings in
    // enumeration order; the observer (may be null) hears each path right after its deletion.
    // Every key of the walk, this one included, is opened as itself (REG_OPTION_OPEN_LINK) and
    // deleted through that handle: a symbolic link key goes as a link and is never entered, so
    // that whoever may write below the key cannot point the deletion at a key of someone else.
    // Any failure ends the walk: what was deleted stays deleted.
    void deleteKeyTree(DeleteObserver* observer) const {
        const Split split = splitPath(path_);
        os::registry::OwnedKey self;
        throwIfOpenFailed(
            Traits::openLink(split.root, split.subKey, deletionAccess(), self.receive()));
        deleteTreeAt(self.get(), path_, observer);
        flushOrThrow<CannotDeleteKeyException>(split.root);
    }

    // Copies every value and subkey of this key into the destination key.
    void copyTo(const RegistryKey& destination) const requires std::is_same_v<String, std::string> {
        const Split split = splitPath(path_);
        if (const std::uint32_t error =
                os::registry::copyKey(split.root, split.subKey, destination.getHandle()))
            throw CannotCopyKeyException(error);
        flushOrThrow<CannotCopyKeyException>(destination.getHandle());
    }

    // Stores the bytes under the name with the caller's own type code.
    void setRawValue(const String& valueName, std::uint32_t type, const void* data,
                     std::uint32_t size) const requires std::is_same_v<String, std::string> {
        if (const std::uint32_t error = Traits::set(key_, valueName, type, data, size))
            throw CannotWriteValueException(error);
        flushOrThrow<CannotWriteValueException>(key_);
    }

    // The path joined with a name: a backslash between them unless the path is empty or ends
    // with one.
    static String joinKeyPath(const String& path, const String& subKeyName) {
        if (path.empty())
            return subKeyName;
        if (path.back() == Char('\\'))
            return path + subKeyName;
        return path + Char('\\') + subKeyName;
    }

    struct Split {
        os::registry::Key root = nullptr;
        String subKey;
    };

    // The hive before the first backslash and the subkey after it; a hive not in the table
    // raises InvalidKeyNameException (3).
    static Split splitPath(const String& path) {
        const std::size_t slash = path.find(Char('\\'));
        Split split;
        if (!rootOf(path.substr(0, slash), split.root))
            throw InvalidKeyNameException(os::ErrorPathNotFound);
        if (slash != String::npos)
            split.subKey = path.substr(slash + 1);
        return split;
    }

    // When the key was opened with the flush flag, waits for the key's changes to be written.
    template <class Failure> void flushOrThrow(os::registry::Key key) const {
        if (!flush_)
            return;
        if (const std::uint32_t error = os::registry::flushKey(key))
            throw Failure(error);
    }

private:
    // Lists the name of the key's subkey at the index into the buffer, which starts small and
    // doubles while the name does not fit.
    static std::uint32_t subKeyNameAt(os::registry::Key key, std::uint32_t index,
                                      std::basic_string<Char>& buffer) {
        buffer.assign(16, Char(0));
        std::uint32_t error = enumKeyNameOf(key, index, buffer);
        while (error == os::ErrorMoreData && buffer.size() < MaxRegistryBuffer) {
            buffer.assign(buffer.size() * 2, Char(0));
            error = enumKeyNameOf(key, index, buffer);
        }
        return error;
    }
    static std::uint32_t enumKeyNameOf(os::registry::Key key, std::uint32_t index,
                                       std::basic_string<Char>& buffer) {
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        return Traits::enumKey(key, index, buffer.data(), &length);
    }

    static void throwIfOpenFailed(std::uint32_t error) {
        if (error == os::ErrorFileNotFound)
            throw KeyDoesNotExistException(error);
        if (error == os::ErrorAccessDenied)
            throw AccessDeniedException(error);
        if (error != os::ErrorSuccess)
            throw CannotOpenKeyException(error);
    }

    // What deleting a key through its own handle needs (DELETE, listing and the link test), in
    // this key's view.
    std::uint32_t deletionAccess() const {
        constexpr std::uint32_t Delete = 0x10000;
        return Delete | os::registry::KeyQueryValue | os::registry::KeyEnumerateSubKeys |
               (access_ & os::registry::KeyWow64Views);
    }

    static bool isLinkKey(os::registry::Key key) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        return os::registry::queryValueWide(key, os::registry::SymbolicLinkValueName, &type,
                                            nullptr, &size) == os::ErrorSuccess &&
               type == os::registry::RegLink;
    }

    void deleteTreeAt(os::registry::Key key, const String& path, DeleteObserver* observer) const {
        if (!isLinkKey(key)) {
            std::vector<String> names;
            for (std::uint32_t index = 0;; ++index) {
                std::basic_string<Char> buffer;
                const std::uint32_t error = subKeyNameAt(key, index, buffer);
                if (error == os::ErrorNoMoreItems)
                    break;
                if (error != os::ErrorSuccess)
                    throw CannotEnumerateKeyException(error);
                names.emplace_back(buffer.c_str());
            }
            for (const String& name : names) {
                os::registry::OwnedKey child;
                throwIfOpenFailed(Traits::openLink(key, name, deletionAccess(), child.receive()));
                deleteTreeAt(child.get(), joinKeyPath(path, name), observer);
            }
        }
        if (const std::uint32_t status = os::registry::deleteKeyObject(key))
            throw CannotDeleteKeyException(status);
        if (observer != nullptr)
            observer->keyDeleted(path);
    }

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
};

} // namespace vx::sys::win32::registry

#include "core/sys/win32/registry/RegistryValue.h"
