#pragma once
// The registry model of the Linux backend: two hives (HKEY_LOCAL_MACHINE and HKEY_USERS; the
// current user is HKEY_USERS\<identifier>, the classes root HKEY_LOCAL_MACHINE\Software\Classes)
// as trees of keys and values, and the text helpers their names need. RegistryStore.h keeps them
// in files, RegistryHiveFile.h is their text, RegistryNotifier.h watches them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::os::linux_backend::registry {

struct RegValue {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// Levels of keys below a hive's root, as the platform allows them.
constexpr std::size_t MaxKeyDepth = 512;

struct RegNode {
    RegNode() = default;
    RegNode(RegNode&&) = default;
    // Both let go of the old subtree one node at a time, never by recursion, however deep.
    RegNode& operator=(RegNode&& other) noexcept;
    ~RegNode();

    std::u16string name;
    bool isVolatile = false;
    // In the order they were set, as the platform enumerates them.
    std::vector<RegValue> values;
    // Sorted by name without regard to case, as the platform enumerates them.
    std::vector<std::unique_ptr<RegNode>> children;

    RegNode* findChild(const std::u16string& childName) const;
    RegValue* findValue(const std::u16string& valueName);
    RegNode& addChild(const std::u16string& childName, bool childVolatile);
    bool removeChild(const std::u16string& childName);
    void dropVolatileChildren();
};

enum HiveId { MachineHive = 0, UsersHive = 1, HiveCount = 2 };
const char16_t* hiveName(HiveId hive);

// Text helpers. The ANSI code page of the model maps every byte to the code unit of the same
// value; units above 255 become "?".
std::u16string fromAnsi(const std::string& text);
std::string toAnsi(const std::u16string& text);
std::u16string fromWide(const std::wstring& text);
// The UTF-16 text as wide characters, a surrogate pair as one character.
std::wstring toWide(const std::u16string& text);
std::u16string fromUtf8(const std::string& text);
std::string toUtf8(const std::u16string& text);
std::u16string foldCase(const std::u16string& text);
bool sameName(const std::u16string& first, const std::u16string& second);
// Splits a key path at "\", dropping empty components.
std::vector<std::u16string> splitKeyPath(const std::u16string& path);

} // namespace vx::os::linux_backend::registry
