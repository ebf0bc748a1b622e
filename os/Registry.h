#pragma once
// The registry, in Win32 terms: predefined hives, keys opened with access masks, typed values,
// enumeration with the platform's buffer-size rules, deletion, volatile keys and change
// notification. Every function returns 0 or the Win32 error (2 not found, 5 access denied,
// 234 more data, 259 no more items, 1018 key deleted, ...).
//
// Two function families, as the platform has them: the narrow one takes names and string data
// in the system's ANSI code page (the "A" functions); the wide one takes UTF-16 names and reads
// string data as the UTF-16 bytes stored (the "W" functions). Key names are compared without
// regard to case and kept with the case they were created with.

#include "os/CallingConvention.h"
#include "os/Security.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vx::os::registry {

struct KeyObject;
using Key = KeyObject*;

enum class Hive {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
};

// The predefined handle of a hive (HKEY_LOCAL_MACHINE, ...). HKEY_CURRENT_USER is the process's
// own user; openCurrentUser gives the hive of the user the calling thread acts as. Closing a
// predefined handle does nothing.
Key hiveKey(Hive hive);

// Access rights.
constexpr std::uint32_t KeyQueryValue = 0x0001;
constexpr std::uint32_t KeySetValue = 0x0002;
constexpr std::uint32_t KeyCreateSubKey = 0x0004;
constexpr std::uint32_t KeyEnumerateSubKeys = 0x0008;
constexpr std::uint32_t KeyNotify = 0x0010;
constexpr std::uint32_t DeleteAccess = 0x10000;
constexpr std::uint32_t KeyRead = 0x20019;
constexpr std::uint32_t KeyWrite = 0x20006;
constexpr std::uint32_t KeyAllAccess = 0xF003F;
// The view bits of an access mask: which registry a 32-bit program on 64-bit Windows reaches,
// the native one (64KEY) or its own redirected one (32KEY), where HKLM\SOFTWARE (its Classes
// key aside) lives under HKLM\SOFTWARE\WOW6432Node. Without a bit a program sees its own view.
constexpr std::uint32_t KeyWow64_64Key = 0x0100;
constexpr std::uint32_t KeyWow64_32Key = 0x0200;
constexpr std::uint32_t KeyWow64Views = 0x0300;

// Value types.
constexpr std::uint32_t RegNone = 0;
constexpr std::uint32_t RegSz = 1;
constexpr std::uint32_t RegExpandSz = 2;
constexpr std::uint32_t RegBinary = 3;
constexpr std::uint32_t RegDword = 4;
constexpr std::uint32_t RegMultiSz = 7;
constexpr std::uint32_t RegQword = 11;

// Change-notification filter bits (REG_NOTIFY_CHANGE_...).
constexpr std::uint32_t NotifyName = 0x1;
constexpr std::uint32_t NotifyAttributes = 0x2;
constexpr std::uint32_t NotifyLastSet = 0x4;
constexpr std::uint32_t NotifySecurity = 0x8;

// RegOpenKeyExA. An empty subKey opens a new handle to the parent key itself.
std::uint32_t openKey(Key parent, const std::string& subKey, std::uint32_t access, Key& result);
// RegCreateKeyExA: creates the missing keys of the path (volatile ones when isVolatile; a
// non-volatile key cannot be created below a volatile one, 1021). created tells whether the last
// key was new.
std::uint32_t createKey(Key parent, const std::string& subKey, std::uint32_t access,
                        bool isVolatile, Key& result, bool* created = nullptr);
// RegOpenCurrentUser: the root of the current-user hive of the calling thread's identity (the
// impersonated user's while the thread impersonates).
std::uint32_t openCurrentUser(std::uint32_t access, Key& result);
// Ends the key's pending change notifications without calling them: when closeKey returns, no
// notification callback of that key runs or will run.
std::uint32_t closeKey(Key key);

// RegQueryValueExA: data may be null to ask for the size; a buffer too small answers 234 with
// the size needed. type and size may be null when not wanted (size only with null data).
std::uint32_t queryValue(Key key, const std::string& name, std::uint32_t* type, void* data,
                         std::uint32_t* size);
// RegSetValueExA: string data is converted from the ANSI code page and stored as given, with or
// without a terminating zero.
std::uint32_t setValue(Key key, const std::string& name, std::uint32_t type, const void* data,
                       std::uint32_t size);
// RegEnumValueA: nameLength is the name buffer's size in characters on entry (the terminating
// zero included) and the name's length on return; a name that does not fit answers 234. 259
// after the last value.
std::uint32_t enumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                        std::uint32_t* type, void* data, std::uint32_t* size);
// RegEnumKeyExA, with the same buffer rules as enumValue.
std::uint32_t enumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength);
std::uint32_t deleteValue(Key key, const std::string& name);
// RegDeleteKeyA: fails (5) while the key has subkeys.
std::uint32_t deleteKey(Key key, const std::string& subKey);
// RegDeleteTreeA: the key with all its subkeys and values.
std::uint32_t deleteTree(Key key, const std::string& subKey);

// RegNotifyChangeKeyValue, asynchronous: onChange runs once, on a thread of the platform layer,
// after the first change that the filter selects in the key (or its whole subtree), or when the
// key itself is deleted. A new registration is needed for the next change.
std::uint32_t notifyChange(Key key, bool watchSubtree, std::uint32_t filter,
                           std::function<void()> onChange);

// RegOpenKeyExW.
std::uint32_t openKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                          Key& result);
// RegOpenUserClassesRoot of the token's user.
std::uint32_t openUserClassesRoot(security::Token token, std::uint32_t access, Key& result);
// RegQueryValueExW: the data as stored (UTF-16 bytes for strings).
std::uint32_t queryValueWide(Key key, const std::wstring& name, std::uint32_t* type, void* data,
                             std::uint32_t* size);
// RegSetValueExW: the data is stored as given.
std::uint32_t setValueWide(Key key, const std::wstring& name, std::uint32_t type, const void* data,
                           std::uint32_t size);

// RegCreateKeyExW.
std::uint32_t createKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                            bool isVolatile, Key& result, bool* created = nullptr);
// RegEnumKeyExW and RegEnumValueW, with the buffer rules of enumKey and enumValue.
std::uint32_t enumKeyWide(Key key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength);
std::uint32_t enumValueWide(Key key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength,
                            std::uint32_t* type, void* data, std::uint32_t* size);
std::uint32_t deleteValueWide(Key key, const std::wstring& name);

// A symbolic link key holds its target, "\REGISTRY\MACHINE\..." or "\REGISTRY\USER\...", in
// this value of type RegLink (UTF-16 without terminator); every open through it opens the target.
constexpr std::uint32_t RegLink = 6;
constexpr wchar_t SymbolicLinkValueName[] = L"SymbolicLinkValue";
// RegOpenKeyExA and RegOpenKeyExW with REG_OPTION_OPEN_LINK: a link key itself, not its target
// (links on the way to it are still followed); any other key as an ordinary open gives it.
std::uint32_t openLinkKey(Key parent, const std::string& subKey, std::uint32_t access, Key& result);
std::uint32_t openLinkKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                              Key& result);
// NtDeleteKey of the key the handle names (the handle stays to be closed): its NTSTATUS, 0 on
// success, 0xC0000008 for a handle that names no key, 0xC0000121 while it has subkeys.
std::uint32_t deleteKeyObject(Key key);
// RegFlushKey: what the key holds is written to the hive before this returns.
std::uint32_t flushKey(Key key);
// SHCopyKeyA: every value and subkey below parent\subKey (the parent itself for an empty
// subKey) is copied into destination, merged with what is there.
std::uint32_t copyKey(Key parent, const std::string& subKey, Key destination);

// RegDeleteKeyExA and RegDeleteKeyExW of "Advapi32.dll", which callers bind at run time by these
// names (os/DynamicLibrary.h): the key parent\subKey, which must have no subkeys, is deleted in
// the view that the view bits of viewAccess choose; reserved is 0.
using DeleteKeyExEntryA = std::uint32_t(VX_OS_WINAPI*)(Key parent, const char* subKey,
                                                       std::uint32_t viewAccess,
                                                       std::uint32_t reserved);
using DeleteKeyExEntryW = std::uint32_t(VX_OS_WINAPI*)(Key parent, const wchar_t* subKey,
                                                       std::uint32_t viewAccess,
                                                       std::uint32_t reserved);

struct KeyTraits {
    using Value = Key;
    static Value none() { return nullptr; }
    static bool isOpen(Value key) { return key != nullptr; }
    static void close(Value key) { closeKey(key); }
};
using OwnedKey = ScopedOwner<KeyTraits>;

} // namespace vx::os::registry
