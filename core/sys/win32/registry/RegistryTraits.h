/*
 * Maps one set of static calls onto the platform's wide or narrow registry functions, chosen at
 * compile time by string type. RegistryValue opens, queries, sets and deletes through these names,
 * so its code is the same for both families. The calls hold no state and pass the platform's error
 * code straight back; RegistryValue takes 0 as success and turns anything else into an exception.
 */
#pragma once
// What the registry key classes need of their string type: the platform's narrow or wide
// registry family, and how value data becomes text.

#include "os/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::win32::registry {

// Declared without a body, so that a string type other than the two specialised below fails to
// compile when used.
template <class String> struct RegistryTraits;

template <> struct RegistryTraits<std::wstring> {
    using Char = wchar_t;
    using DeleteKeyEx = os::registry::DeleteKeyExEntryW;
    // Belongs with the DeleteKeyEx type above: both are of the wide family, and a change to one
    // needs the same change to the other.
    static constexpr const char* DeleteKeyExName = "RegDeleteKeyExW";

    // RegistryValue passes an empty subKey here to get a second handle to the key it already has.
    static std::uint32_t open(os::registry::Key parent, const std::wstring& subKey,
                              std::uint32_t access, os::registry::Key& result) {
        return os::registry::openKeyWide(parent, subKey, access, result);
    }
    static std::uint32_t openLink(os::registry::Key parent, const std::wstring& subKey,
                                  std::uint32_t access, os::registry::Key& result) {
        return os::registry::openLinkKeyWide(parent, subKey, access, result);
    }
    static std::uint32_t create(os::registry::Key parent, const std::wstring& subKey,
                                std::uint32_t access, os::registry::Key& result,
                                bool* created = nullptr) {
        return os::registry::createKeyWide(parent, subKey, access, false, result, created);
    }
    // size goes both ways: the buffer's capacity in bytes on entry, the data's size on return.
    // With a 16-byte buffer and 40 bytes stored, RegistryValue gets the "more data" error with
    // size 40 and retries with 80. Its existence check passes null for data and size.
    static std::uint32_t query(os::registry::Key key, const std::wstring& name, std::uint32_t* type,
                               void* data, std::uint32_t* size) {
        return os::registry::queryValueWide(key, name, type, data, size);
    }
    // size counts bytes, terminator included: StringRegistryClass reports 6 for the text "ab".
    static std::uint32_t set(os::registry::Key key, const std::wstring& name, std::uint32_t type,
                             const void* data, std::uint32_t size) {
        return os::registry::setValueWide(key, name, type, data, size);
    }
    static std::uint32_t enumKey(os::registry::Key key, std::uint32_t index, wchar_t* name,
                                 std::uint32_t* length) {
        return os::registry::enumKeyWide(key, index, name, length);
    }
    static std::uint32_t enumValue(os::registry::Key key, std::uint32_t index, wchar_t* name,
                                   std::uint32_t* length) {
        // The three nulls leave out the further outputs, so a listing gets names alone and the
        // data needs a query by name.
        return os::registry::enumValueWide(key, index, name, length, nullptr, nullptr, nullptr);
    }
    static std::uint32_t deleteValue(os::registry::Key key, const std::wstring& name) {
        return os::registry::deleteValueWide(key, name);
    }
    // The UTF-16 characters of the data up to the first zero character, or to its end.
    static std::wstring text(const std::vector<std::uint8_t>& data);
};

// Has to offer the same members as the wide specialisation, since templates pick either one by
// string type. RegistryValue's asMultiString is available with this one only.
template <> struct RegistryTraits<std::string> {
    using Char = char;
    using DeleteKeyEx = os::registry::DeleteKeyExEntryA;
    static constexpr const char* DeleteKeyExName = "RegDeleteKeyExA";

    static std::uint32_t open(os::registry::Key parent, const std::string& subKey,
                              std::uint32_t access, os::registry::Key& result) {
        return os::registry::openKey(parent, subKey, access, result);
    }
    static std::uint32_t openLink(os::registry::Key parent, const std::string& subKey,
                                  std::uint32_t access, os::registry::Key& result) {
        return os::registry::openLinkKey(parent, subKey, access, result);
    }
    static std::uint32_t create(os::registry::Key parent, const std::string& subKey,
                                std::uint32_t access, os::registry::Key& result,
                                bool* created = nullptr) {
        return os::registry::createKey(parent, subKey, access, false, result, created);
    }
    static std::uint32_t query(os::registry::Key key, const std::string& name, std::uint32_t* type,
                               void* data, std::uint32_t* size) {
        return os::registry::queryValue(key, name, type, data, size);
    }
    static std::uint32_t set(os::registry::Key key, const std::string& name, std::uint32_t type,
                             const void* data, std::uint32_t size) {
        return os::registry::setValue(key, name, type, data, size);
    }
    static std::uint32_t enumKey(os::registry::Key key, std::uint32_t index, char* name,
                                 std::uint32_t* length) {
        return os::registry::enumKey(key, index, name, length);
    }
    static std::uint32_t enumValue(os::registry::Key key, std::uint32_t index, char* name,
                                   std::uint32_t* length) {
        return os::registry::enumValue(key, index, name, length, nullptr, nullptr, nullptr);
    }
    static std::uint32_t deleteValue(os::registry::Key key, const std::string& name) {
        return os::registry::deleteValue(key, name);
    }
    // The bytes of the data up to the first zero byte, or to its end.
    static std::string text(const std::vector<std::uint8_t>& data);
};

} // namespace vx::sys::win32::registry
