/*
 * Shows one HKLM key as a tree of data stores that can be read but not changed. Listings and value
 * reads open the key by its path each time, so what an operation has just written is seen at the
 * next read. Only the child store objects are kept, by name, in children_. A key or value that
 * cannot be read gives an empty list, a null child or a default Value, never an error code.
 */
#include "setup/app/products/MakerRegistry.h"

#include "core/sys/logger/Logged.h"
#include "os/Registry.h"
#include "setup/app/products/CabProduct.h"
#include "setup/support/win32/SystemFacts.h"

namespace vx::tk::installer {

namespace {

namespace reg = os::registry;

const sys::Logger::Logged& makerRegistryLog() {
    static const sys::Logger::Logged log("MakerRegistryStore");
    return log;
}

// The names the enumeration hands out, values (true) or subkeys.
std::vector<std::string> makerNames(const std::string& subKey, bool values) {
    std::vector<std::string> names;
    reg::OwnedKey key;
    if (reg::openKey(reg::hiveKey(reg::Hive::LocalMachine), subKey,
                     reg::KeyRead | sys::win32::nativeRegistryViewFlag(), key.receive()) != 0)
        return names;
    for (std::uint32_t index = 0;; ++index) {
        // Both are set afresh each turn, because the enumeration replaces length with the size of
        // the name it found; a leftover short length would make the next longer name look too long
        // and be skipped.
        char name[512];
        std::uint32_t length = sizeof name;
        const std::uint32_t error =
            values ? reg::enumValue(key.get(), index, name, &length, nullptr, nullptr, nullptr)
                   : reg::enumKey(key.get(), index, name, &length);
        if (error == 234)
            continue; // a name longer than any of the maker's; not one of its records
        // The normal end of the enumeration and a real error stop the loop alike, so the caller
        // gets the names gathered so far.
        if (error != 0)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

} // namespace

MakerRegistryStore::MakerRegistryStore(const std::string& subKey) : subKey_(subKey) {}

sys::option::DataStore* MakerRegistryStore::child(const std::string& name, bool create) {
    if (create)
        VX_LOG_AT(makerRegistryLog(), sys::Logger::Error)
            << "records are not made through the store: " << subKey_ << "\\" << name;
    // The map owns the child, so the pointer stays good until reload or the end of this store. A
    // cached child is returned without looking whether its key still exists.
    const auto found = children_.find(name);
    if (found != children_.end())
        return found->second.get();
    const std::string path = subKey_.empty() ? name : subKey_ + "\\" + name;
    // Opened only to learn that the key exists; the new store keeps the path, not this handle.
    reg::OwnedKey key;
    if (reg::openKey(reg::hiveKey(reg::Hive::LocalMachine), path,
                     reg::KeyRead | sys::win32::nativeRegistryViewFlag(), key.receive()) != 0)
        return nullptr;
    return children_.emplace(name, std::make_unique<MakerRegistryStore>(path)).first->second.get();
}

// Destroys the child stores with all their own children; pointers obtained from child before this
// call must not be used afterwards.
void MakerRegistryStore::reload() {
    children_.clear();
}

void MakerRegistryStore::valueNames(std::vector<std::string>& names) {
    for (std::string& name : makerNames(subKey_, true))
        names.push_back(std::move(name));
}

void MakerRegistryStore::childNames(std::vector<std::string>& names) {
    for (std::string& name : makerNames(subKey_, false))
        names.push_back(std::move(name));
}

sys::option::DataStore::Value MakerRegistryStore::get(const std::string& name, sys::option::Scope) {
    reg::OwnedKey key;
    if (reg::openKey(reg::hiveKey(reg::Hive::LocalMachine), subKey_,
                     reg::KeyRead | sys::win32::nativeRegistryViewFlag(), key.receive()) != 0)
        return {};
    // Data longer than 1024 bytes makes the query fail, and the value then reads as missing.
    std::string data(1024, '\0');
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    std::uint32_t type = 0;
    if (reg::queryValue(key.get(), name, &type, data.data(), &size) != 0)
        return {};
    data.resize(size);
    if (type == reg::RegDword && size == 4) {
        std::uint32_t number = 0;
        // Registry numbers are stored lowest byte first, so the bytes are taken from the last
        // down: 2C 01 00 00 becomes 0, 0, 1, then 1 * 256 + 44, giving "300".
        for (int index = 3; index >= 0; --index)
            number = number << 8 | static_cast<unsigned char>(data[index]);
        return {sys::option::MachineStore, std::to_string(number)};
    }
    if (type != reg::RegSz && type != reg::RegExpandSz)
        return {};
    // The stored size may count the terminating NUL, which must not end up in the text; without a
    // NUL, find gives npos and the whole data is kept.
    return {sys::option::MachineStore, data.substr(0, data.find('\0'))};
}

void MakerRegistryStore::set(const std::string& name, const std::string&, sys::option::Origin,
                             sys::option::Scope) {
    VX_LOG_AT(makerRegistryLog(), sys::Logger::Error)
        << "records are not written through the store: " << subKey_ << "\\" << name;
}

void MakerRegistryStore::remove(const std::string& name) {
    VX_LOG_AT(makerRegistryLog(), sys::Logger::Error)
        << "records are not removed through the store: " << subKey_ << "\\" << name;
}

} // namespace vx::tk::installer
