/*
 * Opens, reads, writes, lists, deletes and watches registry keys, handing errors back as return
 * values instead of recording them. A Key is the native HKEY under another type, converted on the
 * way in and out. Reading, writing and creating share one template body each for ANSI and wide
 * names. A watch from notifyChange is kept in a process-wide table under its key, fires once on a
 * pool thread through deliver, and is ended by closeKey, so a watched key must be closed there.
 * The machine root can be exchanged through setMachineRoot, which hiveKey and closeKey both
 * follow.
 */
#include "os/Registry.h"

#include "os/Error.h"
#include "os/win32/NativeHandles.h"
#include "os/win32/RegistryRoot.h"

#include <windows.h>

#include <shlwapi.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vx::os::registry {

namespace {

HKEY asKey(Key key) {
    return win32_backend::nativeKey(key);
}

// REG_NOTIFY_THREAD_AGNOSTIC, Windows 8 and later: the registration is not ended (signalled) when
// the thread that armed it ends. Without it a watch armed on a short-lived thread fires as that
// thread exits; older systems refuse the bit and have only that kind.
constexpr DWORD NotifyThreadAgnostic = 0x10000000;

// A pending notification: the event the platform signals and the thread-pool wait that calls
// the callback. Kept per key until the key is closed.
struct Notification {
    // Must stay open until the wait on it has been unregistered.
    HANDLE event = nullptr;
    HANDLE wait = nullptr;
    // Runs on a thread-pool thread, at most once for each registration.
    std::function<void()> onChange;
    // Set when the callback closed the notification's own key: the callback's thread frees the
    // notification once the callback has returned.
    bool closedByCallback = false;
};

// The notification whose callback the calling thread is running.
thread_local Notification* delivering = nullptr;

// The process's watches by native key. It is a multimap because one key may be watched several
// times, and closing the key ends all of them. The lock covers only the table and is not held
// while a callback runs.
struct Notifications {
    std::mutex lock;
    std::multimap<HKEY, std::unique_ptr<Notification>> pending;

    static Notifications& instance() {
        static Notifications notifications;
        return notifications;
    }
};

bool isStringType(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A copy of string data followed by one non-zero character. RegSetValueEx counts a terminating
// zero that the given size leaves out when one follows in memory; with this copy the system
// stores exactly the bytes given, as every backend does, and reads nothing past the caller's.
std::vector<BYTE> withoutFollowingZero(const void* data, std::uint32_t size, std::size_t unit) {
    const auto* bytes = static_cast<const BYTE*>(data);
    std::vector<BYTE> copy(bytes, bytes + size);
    // For three wide characters the size is 6, the copy is 8 bytes long and byte 6 becomes 1, so
    // the character behind the data reads as 1 and not as a terminator.
    copy.resize(size + unit, 0);
    copy[size] = 1;
    return copy;
}

// Runs on a pool thread when the event is signalled. The notification stays valid during the
// callback: closeKey on another thread waits for it, and closeKey on this thread leaves the
// freeing to the code below.
void CALLBACK deliver(void* context, BOOLEAN) {
    auto* notification = static_cast<Notification*>(context);
    delivering = notification;
    notification->onChange();
    // Pool threads are reused, so a pointer left here could later be compared with an unrelated
    // notification.
    delivering = nullptr;
    // Without this flag the table, or a closeKey waiting on another thread, still owns the
    // notification, and deleting it here would free it twice.
    if (notification->closedByCallback) {
        ::CloseHandle(notification->event);
        delete notification;
    }
}

// The ANSI and wide calls below take the same arguments but for the characters of the names, so
// each pair goes through one body.
template <class Char, class Query>
std::uint32_t queryValueWith(Query query, Key key, const Char* name, std::uint32_t* type,
                             void* data, std::uint32_t* size) {
    DWORD valueType = 0;
    // Goes in as the capacity of the buffer in bytes and comes back as the size of the value. With
    // null data the call only reports the size needed.
    DWORD valueSize = size != nullptr ? *size : 0;
    const LONG error = query(asKey(key), name, nullptr, &valueType, static_cast<BYTE*>(data),
                             size != nullptr ? &valueSize : nullptr);
    // Both outputs are written whatever the error, so that after ERROR_MORE_DATA the caller can
    // read the size to allocate.
    if (type != nullptr)
        *type = valueType;
    if (size != nullptr)
        *size = valueSize;
    return static_cast<std::uint32_t>(error);
}

// Opens the key when it exists and creates it otherwise. The result and the created flag are
// written only on success, so a caller must not read them after an error.
template <class Char, class Create>
std::uint32_t createKeyWith(Create create, Key parent, const Char* subKey, std::uint32_t access,
                            bool isVolatile, Key& result, bool* created) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // The volatile option matters only for a key created here; an existing key keeps its kind.
    // Volatile keys are not written to disk and are lost when their hive is unloaded.
    const LONG error = create(asKey(parent), subKey, 0, nullptr,
                              isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, access,
                              nullptr, &key, &disposition);
    if (error == ERROR_SUCCESS) {
        result = win32_backend::keyOf(key);
        if (created != nullptr)
            *created = disposition == REG_CREATED_NEW_KEY;
    }
    return static_cast<std::uint32_t>(error);
}

// String data goes through withoutFollowingZero, so that exactly the bytes given are stored.
template <class Char, class Set>
std::uint32_t setValueWith(Set set, Key key, const Char* name, std::uint32_t type, const void* data,
                           std::uint32_t size) {
    // Null data, or data shorter than one character, goes to the system as it is; one byte given
    // for a wide string takes the path below.
    if (isStringType(type) && data != nullptr && size >= sizeof(Char)) {
        const std::vector<BYTE> exact = withoutFollowingZero(data, size, sizeof(Char));
        // The size stays that of the caller's data, so the extra character is seen by the system
        // but not stored.
        return static_cast<std::uint32_t>(set(asKey(key), name, 0, type, exact.data(), size));
    }
    return static_cast<std::uint32_t>(
        set(asKey(key), name, 0, type, static_cast<const BYTE*>(data), size));
}
} // namespace

// These are shared roots, which the caller need not close; closeKey accepts them and does nothing.
// A value outside the enumeration gives null.
Key hiveKey(Hive hive) {
    switch (hive) {
    case Hive::ClassesRoot:
        return win32_backend::keyOf(HKEY_CLASSES_ROOT);
    case Hive::CurrentUser:
        return win32_backend::keyOf(HKEY_CURRENT_USER);
    case Hive::LocalMachine:
        // Goes through the replaceable root, so an override takes effect for callers that ask for
        // the hive afterwards.
        return win32_backend::keyOf(win32_backend::machineRoot());
    case Hive::Users:
        return win32_backend::keyOf(HKEY_USERS);
    }
    return nullptr;
}

// The result is left untouched on failure. On success the caller owns the key and closes it with
// closeKey.
std::uint32_t openKey(Key parent, const std::string& subKey, std::uint32_t access, Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenKeyExA(asKey(parent), subKey.c_str(), 0, access, &key);
    if (error == ERROR_SUCCESS)
        result = win32_backend::keyOf(key);
    return static_cast<std::uint32_t>(error);
}

std::uint32_t createKey(Key parent, const std::string& subKey, std::uint32_t access,
                        bool isVolatile, Key& result, bool* created) {
    return createKeyWith(::RegCreateKeyExA, parent, subKey.c_str(), access, isVolatile, result,
                         created);
}

// Opens the hive of the user the calling thread is acting as, whereas HKEY_CURRENT_USER is mapped
// once for the process. The result is a real handle and has to be closed.
std::uint32_t openCurrentUser(std::uint32_t access, Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenCurrentUser(access, &key);
    if (error == ERROR_SUCCESS)
        result = win32_backend::keyOf(key);
    return static_cast<std::uint32_t>(error);
}

// Ends the key's watches before closing it. Unless called from a watch's own callback, it returns
// only when that watch's callback has finished, so the caller must not hold a lock that the
// callback needs.
std::uint32_t closeKey(Key key) {
    // Shared roots stay open, the current override included, because other callers may still be
    // using what hiveKey gave them.
    if (asKey(key) == HKEY_CLASSES_ROOT || asKey(key) == HKEY_CURRENT_USER ||
        asKey(key) == HKEY_LOCAL_MACHINE || asKey(key) == HKEY_USERS ||
        asKey(key) == win32_backend::machineRoot())
        return ErrorSuccess;
    // The watches are moved out under the lock but waited for after it is released. A callback in
    // progress may itself call notifyChange or closeKey, and would deadlock if the lock were held
    // during the wait.
    std::vector<std::unique_ptr<Notification>> ended;
    {
        auto& notifications = Notifications::instance();
        std::lock_guard guard(notifications.lock);
        const auto [first, last] = notifications.pending.equal_range(asKey(key));
        for (auto it = first; it != last; ++it)
            ended.push_back(std::move(it->second));
        notifications.pending.erase(first, last);
    }
    for (auto& notification : ended) {
        if (notification.get() == delivering) {
            // Closed from inside its own callback, which cannot wait for itself to end.
            ::UnregisterWaitEx(notification->wait, nullptr);
            // deliver reads this on the same thread once the callback returns; releasing the
            // pointer hands it the ownership.
            notification->closedByCallback = true;
            notification.release();
            continue;
        }
        // Waits for a callback in progress, so that none runs after this call.
        ::UnregisterWaitEx(notification->wait, INVALID_HANDLE_VALUE);
        ::CloseHandle(notification->event);
    }
    // Comes last because closing a key signals the event of a pending notification, which would
    // run callbacks for a change that never happened.
    return static_cast<std::uint32_t>(::RegCloseKey(asKey(key)));
}

std::uint32_t queryValue(Key key, const std::string& name, std::uint32_t* type, void* data,
                         std::uint32_t* size) {
    return queryValueWith(::RegQueryValueExA, key, name.c_str(), type, data, size);
}

std::uint32_t setValue(Key key, const std::string& name, std::uint32_t type, const void* data,
                       std::uint32_t size) {
    return setValueWith(::RegSetValueExA, key, name.c_str(), type, data, size);
}

// Indexes start at 0 and run until the system reports ERROR_NO_MORE_ITEMS. The name length goes in
// as the buffer's size in characters, terminator included, and comes back without it: a
// 260-character buffer receiving Path gives 4.
std::uint32_t enumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                        std::uint32_t* type, void* data, std::uint32_t* size) {
    DWORD length = nameLength != nullptr ? *nameLength : 0;
    DWORD valueType = 0;
    DWORD valueSize = size != nullptr ? *size : 0;
    const LONG error =
        ::RegEnumValueA(asKey(key), index, name, &length, nullptr, &valueType,
                        static_cast<BYTE*>(data), size != nullptr ? &valueSize : nullptr);
    // Kept on failure, so it still holds the buffer's capacity for another attempt, while type and
    // size are written regardless.
    if (nameLength != nullptr && error == ERROR_SUCCESS)
        *nameLength = length;
    if (type != nullptr)
        *type = valueType;
    if (size != nullptr)
        *size = valueSize;
    return static_cast<std::uint32_t>(error);
}

// Deleting a subkey shifts the indexes behind it, so a loop that deletes as it goes should not
// also advance its index.
std::uint32_t enumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength) {
    DWORD length = nameLength != nullptr ? *nameLength : 0;
    const LONG error =
        ::RegEnumKeyExA(asKey(key), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (nameLength != nullptr && error == ERROR_SUCCESS)
        *nameLength = length;
    return static_cast<std::uint32_t>(error);
}

std::uint32_t deleteValue(Key key, const std::string& name) {
    return static_cast<std::uint32_t>(::RegDeleteValueA(asKey(key), name.c_str()));
}

// Fails when the subkey has subkeys of its own; deleteTree removes those too.
std::uint32_t deleteKey(Key key, const std::string& subKey) {
    return static_cast<std::uint32_t>(::RegDeleteKeyA(asKey(key), subKey.c_str()));
}

// With a name, the subkey goes together with its contents. With an empty name, null is passed,
// which empties the key but keeps the key itself.
std::uint32_t deleteTree(Key key, const std::string& subKey) {
    return static_cast<std::uint32_t>(
        ::RegDeleteTreeA(asKey(key), subKey.empty() ? nullptr : subKey.c_str()));
}

// Arms a single notification: after the callback has run, a further change is reported only if the
// caller calls this again. The key must have been opened with KEY_NOTIFY access.
std::uint32_t notifyChange(Key key, bool watchSubtree, std::uint32_t filter,
                           std::function<void()> onChange) {
    auto notification = std::make_unique<Notification>();
    notification->onChange = std::move(onChange);
    notification->event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (notification->event == nullptr)
        return static_cast<std::uint32_t>(::GetLastError());
    const BOOL subtree = watchSubtree ? TRUE : FALSE;
    // The last argument makes the call return at once and signal the event later. A change that
    // arrives before the wait is registered leaves the event set, so it is not lost.
    LONG error = ::RegNotifyChangeKeyValue(asKey(key), subtree, filter | NotifyThreadAgnostic,
                                           notification->event, TRUE);
    // Systems that do not know the thread-agnostic bit refuse it with this error, so the plain
    // filter is tried.
    if (error == ERROR_INVALID_PARAMETER)
        error = ::RegNotifyChangeKeyValue(asKey(key), subtree, filter, notification->event, TRUE);
    if (error != ERROR_SUCCESS) {
        ::CloseHandle(notification->event);
        return static_cast<std::uint32_t>(error);
    }
    if (!::RegisterWaitForSingleObject(&notification->wait, notification->event, deliver,
                                       notification.get(), INFINITE, WT_EXECUTEONLYONCE)) {
        const DWORD waitError = ::GetLastError();
        ::CloseHandle(notification->event);
        return static_cast<std::uint32_t>(waitError);
    }
    auto& notifications = Notifications::instance();
    std::lock_guard guard(notifications.lock);
    // Moving the pointer does not move the notification itself, so the address already given to
    // the pool stays valid. The entry remains after the callback has run, until the key is closed.
    notifications.pending.emplace(asKey(key), std::move(notification));
    return ErrorSuccess;
}

std::uint32_t openKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                          Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenKeyExW(asKey(parent), subKey.c_str(), 0, access, &key);
    if (error == ERROR_SUCCESS)
        result = win32_backend::keyOf(key);
    return static_cast<std::uint32_t>(error);
}

// Opens the classes of the token's user merged with those of the machine, which a process running
// under another account would not get from HKEY_CLASSES_ROOT.
std::uint32_t openUserClassesRoot(security::Token token, std::uint32_t access, Key& result) {
    HKEY key = nullptr;
    const LONG error = ::RegOpenUserClassesRoot(static_cast<HANDLE>(token), 0, access, &key);
    if (error == ERROR_SUCCESS)
        result = win32_backend::keyOf(key);
    return static_cast<std::uint32_t>(error);
}

std::uint32_t queryValueWide(Key key, const std::wstring& name, std::uint32_t* type, void* data,
                             std::uint32_t* size) {
    return queryValueWith(::RegQueryValueExW, key, name.c_str(), type, data, size);
}

std::uint32_t setValueWide(Key key, const std::wstring& name, std::uint32_t type, const void* data,
                           std::uint32_t size) {
    return setValueWith(::RegSetValueExW, key, name.c_str(), type, data, size);
}

std::uint32_t createKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                            bool isVolatile, Key& result, bool* created) {
    return createKeyWith(::RegCreateKeyExW, parent, subKey.c_str(), access, isVolatile, result,
                         created);
}

std::uint32_t enumKeyWide(Key key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength) {
    // The length is read unconditionally below; the ANSI version accepts null and passes a length
    // of 0 instead.
    if (nameLength == nullptr)
        return ErrorInvalidParameter;
    DWORD length = *nameLength;
    const LONG error =
        ::RegEnumKeyExW(asKey(key), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_SUCCESS)
        *nameLength = length;
    return static_cast<std::uint32_t>(error);
}

std::uint32_t enumValueWide(Key key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength,
                            std::uint32_t* type, void* data, std::uint32_t* size) {
    if (nameLength == nullptr)
        return ErrorInvalidParameter;
    DWORD length = *nameLength;
    DWORD valueType = 0;
    DWORD dataSize = size != nullptr ? *size : 0;
    const LONG error =
        ::RegEnumValueW(asKey(key), index, name, &length, nullptr, &valueType,
                        static_cast<BYTE*>(data), size != nullptr ? &dataSize : nullptr);
    // Unlike in enumValue, the outputs are also written together on ERROR_MORE_DATA, and on other
    // errors none of them is touched. A caller retrying must therefore set the name length to its
    // buffer's capacity again.
    if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
        *nameLength = length;
        if (type != nullptr)
            *type = valueType;
        if (size != nullptr)
            *size = dataSize;
    }
    return static_cast<std::uint32_t>(error);
}

std::uint32_t deleteValueWide(Key key, const std::wstring& name) {
    return static_cast<std::uint32_t>(::RegDeleteValueW(asKey(key), name.c_str()));
}

// Opens a symbolic link key itself, where openKey would follow it to its target.
std::uint32_t openLinkKey(Key parent, const std::string& subKey, std::uint32_t access,
                          Key& result) {
    HKEY key = nullptr;
    const LONG error =
        ::RegOpenKeyExA(asKey(parent), subKey.c_str(), REG_OPTION_OPEN_LINK, access, &key);
    if (error == ERROR_SUCCESS)
        result = win32_backend::keyOf(key);
    return static_cast<std::uint32_t>(error);
}

std::uint32_t openLinkKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                              Key& result) {
    HKEY key = nullptr;
    const LONG error =
        ::RegOpenKeyExW(asKey(parent), subKey.c_str(), REG_OPTION_OPEN_LINK, access, &key);
    if (error == ERROR_SUCCESS)
        result = win32_backend::keyOf(key);
    return static_cast<std::uint32_t>(error);
}

// Deletes the key behind an open handle rather than by name, so a link opened with openLinkKey is
// removed and its target is left alone. The result is an NTSTATUS, not a Win32 error code, and the
// handle still has to be closed.
std::uint32_t deleteKeyObject(Key key) {
    // A native call of ntdll, bound when used.
    using NtDeleteKey = LONG(NTAPI*)(HANDLE);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto entry = ntdll == nullptr
                           ? nullptr
                           : reinterpret_cast<NtDeleteKey>(reinterpret_cast<void (*)()>(
                                 ::GetProcAddress(ntdll, "NtDeleteKey")));
    if (entry == nullptr)
        return 0xC0000002; // STATUS_NOT_IMPLEMENTED
    return static_cast<std::uint32_t>(entry(asKey(key)));
}

// Blocks until the changes are on disk; ordinary writes are flushed by the system in its own time.
std::uint32_t flushKey(Key key) {
    return static_cast<std::uint32_t>(::RegFlushKey(asKey(key)));
}

// Copies the values and the subkeys below the source into the destination, which must already be
// open; the source's own name is not created there.
std::uint32_t copyKey(Key parent, const std::string& subKey, Key destination) {
    return static_cast<std::uint32_t>(
        ::SHCopyKeyA(asKey(parent), subKey.c_str(), asKey(destination), 0));
}

} // namespace vx::os::registry

namespace vx::os::win32_backend {

namespace {
// Null means that no override is set and the real HKEY_LOCAL_MACHINE applies.
std::atomic<HKEY> machineOverride{nullptr};
} // namespace

HKEY machineRoot() {
    const HKEY key = machineOverride.load(std::memory_order_acquire);
    return key != nullptr ? key : HKEY_LOCAL_MACHINE;
}

// Null restores the system's root. Neither the old nor the new key is closed here, and closeKey
// spares only the current override, so a former one can be closed normally. The release store
// pairs with the acquire load in machineRoot, which makes work done before the switch visible to
// threads that see the new key.
void setMachineRoot(HKEY key) {
    machineOverride.store(key, std::memory_order_release);
}

} // namespace vx::os::win32_backend
