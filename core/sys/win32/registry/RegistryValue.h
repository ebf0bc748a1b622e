#pragma once
// One value of an open registry key, read and written through a handle of its own, so that it
// outlives the key object it came from.

#include "core/sys/memory/LittleEndian.h"
#include "core/sys/win32/registry/RegistryKey.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vx::sys::win32::registry {

template <class String>
class RegistryValue<RegistryTraits<String>> : private OpenedKey<RegistryTraits<String>> {
    using Opened = OpenedKey<RegistryTraits<String>>;
    using Opened::flush_;
    using Opened::key_;
    using Opened::name_;
    using Opened::path_;

public:
    using Traits = RegistryTraits<String>;
    using Key = RegistryKey<Traits>;
    using RegistryType = registry::RegistryType;

    // Marks the making of a value object without the existence query (for a value about to be
    // written).
    struct Unchecked {};

    // Checks that the value exists (CannotReadValueException otherwise) and opens a second
    // handle to the key (InvalidHandleException when that fails).
    RegistryValue(const Key& key, const String& name) : RegistryValue(key, name, Unchecked()) {
        checkExists();
    }
    RegistryValue(const Key& key, const String& name, Unchecked)
        : Opened(key.path(), name, openOwnHandle(key.getHandle(), key.getAccess()), key.getAccess(),
                 key.getToken(), key.getFlush()) {}

    // A copy queries the value again and has a handle of its own.
    RegistryValue(const RegistryValue& other)
        : Opened(other, openOwnHandle(other.key_, other.access_)) {
        checkExists();
    }
    RegistryValue& operator=(const RegistryValue& other) {
        if (this != &other) {
            RegistryValue copy(other);
            Opened::swap(copy);
        }
        return *this;
    }
    RegistryValue(RegistryValue&&) noexcept = default;
    RegistryValue& operator=(RegistryValue&&) noexcept = default;

    const String& name() const { return name_; }
    const String& path() const { return path_; }

    // The data must be exactly 4 bytes (1359 otherwise); its type is not looked at.
    std::uint32_t asDword() const {
        const std::vector<std::uint8_t> data = readData();
        if (data.size() != 4)
            throw CannotReadValueException(os::ErrorInternalError);
        return readU32(data.data());
    }

    // The characters up to the first zero or the end of the data; the type is not looked at.
    String asString() const { return Traits::text(readData()); }

    // The strings of the data in order, split at each zero byte; the list ends at an empty string
    // or the end of the data (a last string without its zero counts once). No empty strings.
    std::vector<std::string> asMultiString() const requires std::is_same_v<String, std::string> {
        const std::vector<std::uint8_t> data = readData();
        std::vector<std::string> strings;
        std::string current;
        for (const std::uint8_t byte : data) {
            if (byte != 0) {
                current.push_back(static_cast<char>(byte));
                continue;
            }
            if (current.empty())
                return strings;
            strings.push_back(current);
            current.clear();
        }
        if (!current.empty())
            strings.push_back(current);
        return strings;
    }

    // Writes the content under the value's name; a failed write or flush raises
    // CannotWriteValueException.
    void set(std::uint32_t number) const { write(DWORDRegistryClass(number)); }
    void set(const std::wstring& text) const requires std::is_same_v<String, std::wstring> {
        write(StringRegistryClass(text));
    }
    void set(const std::vector<std::string>& strings)
        const requires std::is_same_v<String, std::string> {
        write(MultiStringRegistryClass(strings));
    }

    // Deletes the value (CannotDeleteValueException when that fails).
    void remove() const {
        if (const std::uint32_t error = Traits::deleteValue(key_, name_))
            throw CannotDeleteValueException(error);
        flushOrThrow<CannotDeleteValueException>();
    }

private:
    static os::registry::Key openOwnHandle(os::registry::Key key, std::uint32_t access) {
        os::registry::Key own = nullptr;
        if (const std::uint32_t error = Traits::open(key, String(), access, own))
            throw InvalidHandleException(error);
        return own;
    }

    void checkExists() const {
        std::uint32_t type = 0;
        if (const std::uint32_t error = Traits::query(key_, name_, &type, nullptr, nullptr))
            throw CannotReadValueException(error);
    }

    void write(const RegistryType& payload) const {
        if (const std::uint32_t error =
                Traits::set(key_, name_, payload.type(), payload.data(), payload.size()))
            throw CannotWriteValueException(error);
        flushOrThrow<CannotWriteValueException>();
    }

    template <class Failure> void flushOrThrow() const {
        if (!flush_)
            return;
        if (const std::uint32_t error = os::registry::flushKey(key_))
            throw Failure(error);
    }

    // Values of 1 MiB or more are not read: the platform's "more data" stays the answer.
    std::vector<std::uint8_t> readData() const {
        std::vector<std::uint8_t> buffer(16);
        auto size = static_cast<std::uint32_t>(buffer.size());
        std::uint32_t error = Traits::query(key_, name_, nullptr, buffer.data(), &size);
        while (error == os::ErrorMoreData && size < MaxRegistryBuffer) {
            buffer.resize(static_cast<std::size_t>(size) * 2);
            size = static_cast<std::uint32_t>(buffer.size());
            error = Traits::query(key_, name_, nullptr, buffer.data(), &size);
        }
        if (error != os::ErrorSuccess)
            throw CannotReadValueException(error);
        buffer.resize(size);
        return buffer;
    }
};

} // namespace vx::sys::win32::registry
