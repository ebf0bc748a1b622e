#include "os/Registry.h"

#include "RegistryNotifier.h"
#include "os/Error.h"

#include <windows.h>

namespace vx::os::registry {

namespace {
HKEY asKey(Key key) {
    return static_cast<HKEY>(key);
}

// The predefined handles stay open for the whole process; closing one does nothing.
bool isPredefined(Key key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS;
}

// The system takes DWORD counters; callers may leave out the ones they do not want.
class Counter {
public:
    explicit Counter(std::uint32_t* value) : value_(value), copy_(value ? *value : 0) {}
    ~Counter() {
        if (value_ != nullptr)
            *value_ = copy_;
    }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
    DWORD* get() { return value_ != nullptr ? &copy_ : nullptr; }

private:
    std::uint32_t* value_;
    DWORD copy_;
};
} // namespace

Key hiveKey(Hive hive) {
    switch (hive) {
    case Hive::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case Hive::CurrentUser:
        return HKEY_CURRENT_USER;
    case Hive::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Hive::Users:
        return HKEY_USERS;
    }
    return nullptr;
}

std::uint32_t openKey(Key parent, const std::string& subKey, std::uint32_t access, Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenKeyExA(asKey(parent), subKey.c_str(), 0, access, &key);
    if (error == ERROR_SUCCESS)
        result = key;
    return static_cast<std::uint32_t>(error);
}

std::uint32_t createKey(Key parent, const std::string& subKey, std::uint32_t access,
                        bool isVolatile, Key& result, bool* created) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG error = ::RegCreateKeyExA(asKey(parent), subKey.c_str(), 0, nullptr,
                                         isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                                         access, nullptr, &key, &disposition);
    if (error != ERROR_SUCCESS)
        return static_cast<std::uint32_t>(error);
    result = key;
    if (created != nullptr)
        *created = disposition == REG_CREATED_NEW_KEY;
    return ErrorSuccess;
}

std::uint32_t openCurrentUser(std::uint32_t access, Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenCurrentUser(access, &key);
    if (error == ERROR_SUCCESS)
        result = key;
    return static_cast<std::uint32_t>(error);
}

std::uint32_t closeKey(Key key) {
    win32_backend::RegistryNotifier::instance().cancel(key);
    if (isPredefined(key))
        return ErrorSuccess;
    return static_cast<std::uint32_t>(::RegCloseKey(asKey(key)));
}

std::uint32_t queryValue(Key key, const std::string& name, std::uint32_t* type, void* data,
                         std::uint32_t* size) {
    Counter typeOut(type);
    Counter sizeInOut(size);
    return static_cast<std::uint32_t>(::RegQueryValueExA(asKey(key), name.c_str(), nullptr,
                                                         typeOut.get(), static_cast<BYTE*>(data),
                                                         sizeInOut.get()));
}

std::uint32_t setValue(Key key, const std::string& name, std::uint32_t type, const void* data,
                       std::uint32_t size) {
    return static_cast<std::uint32_t>(
        ::RegSetValueExA(asKey(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

std::uint32_t enumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                        std::uint32_t* type, void* data, std::uint32_t* size) {
    Counter nameInOut(nameLength);
    Counter typeOut(type);
    Counter sizeInOut(size);
    return static_cast<std::uint32_t>(::RegEnumValueA(asKey(key), index, name, nameInOut.get(),
                                                      nullptr, typeOut.get(),
                                                      static_cast<BYTE*>(data), sizeInOut.get()));
}

std::uint32_t enumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength) {
    Counter nameInOut(nameLength);
    return static_cast<std::uint32_t>(::RegEnumKeyExA(asKey(key), index, name, nameInOut.get(),
                                                      nullptr, nullptr, nullptr, nullptr));
}

std::uint32_t deleteValue(Key key, const std::string& name) {
    return static_cast<std::uint32_t>(::RegDeleteValueA(asKey(key), name.c_str()));
}

std::uint32_t deleteKey(Key key, const std::string& subKey) {
    return static_cast<std::uint32_t>(::RegDeleteKeyA(asKey(key), subKey.c_str()));
}

std::uint32_t deleteTree(Key key, const std::string& subKey) {
    return static_cast<std::uint32_t>(::RegDeleteTreeA(asKey(key), subKey.c_str()));
}

std::uint32_t notifyChange(Key key, bool watchSubtree, std::uint32_t filter,
                           std::function<void()> onChange) {
    if (!onChange)
        return ErrorInvalidParameter;
    return win32_backend::RegistryNotifier::instance().add(key, watchSubtree, filter,
                                                           std::move(onChange));
}

std::uint32_t openKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                          Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenKeyExW(asKey(parent), subKey.c_str(), 0, access, &key);
    if (error == ERROR_SUCCESS)
        result = key;
    return static_cast<std::uint32_t>(error);
}

std::uint32_t openUserClassesRoot(security::Token token, std::uint32_t access, Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenUserClassesRoot(token, 0, access, &key);
    if (error == ERROR_SUCCESS)
        result = key;
    return static_cast<std::uint32_t>(error);
}

std::uint32_t queryValueWide(Key key, const std::wstring& name, std::uint32_t* type, void* data,
                             std::uint32_t* size) {
    Counter typeOut(type);
    Counter sizeInOut(size);
    return static_cast<std::uint32_t>(::RegQueryValueExW(asKey(key), name.c_str(), nullptr,
                                                         typeOut.get(), static_cast<BYTE*>(data),
                                                         sizeInOut.get()));
}

std::uint32_t setValueWide(Key key, const std::wstring& name, std::uint32_t type, const void* data,
                           std::uint32_t size) {
    return static_cast<std::uint32_t>(
        ::RegSetValueExW(asKey(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

} // namespace vx::os::registry
