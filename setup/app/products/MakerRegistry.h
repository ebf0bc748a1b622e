#pragma once
// Setup's one rule for the registry: every key it reads or writes under HKEY_LOCAL_MACHINE (the
// maker's keys, the uninstall records of Windows Installer products, the volatile uninstall
// result) is reached in the machine's native view, KEY_WOW64_64KEY for the 32-bit Setup on
// 64-bit Windows. The 64-bit core product, the registry scripts Setup imports (REG IMPORT
// /reg:64) and Setup itself so meet in one view, and a record one of them writes is the record
// the others read.

#include "core/sys/option/DataStore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::tk::installer {

// A read-only snapshot-free view of one HKLM key and its subkeys as a data store: REG_SZ values
// as their text, REG_DWORD values as decimal text. Each read goes to the registry; set and
// remove change nothing (logged), since Setup writes its records through its operations.
class MakerRegistryStore final : public sys::option::DataStore {
public:
    // subKey below HKLM, e.g. "Software\\Vextrel".
    explicit MakerRegistryStore(const std::string& subKey);

    DataStore* child(const std::string& name, bool create) override;
    void reload() override;
    void valueNames(std::vector<std::string>& names) override;
    void childNames(std::vector<std::string>& names) override;
    Value get(const std::string& name,
              sys::option::Scope scope = sys::option::Scope::AnySide) override;
    void set(const std::string& name, const std::string& text, sys::option::Origin origin,
             sys::option::Scope scope = sys::option::Scope::AnySide) override;
    void remove(const std::string& name) override;

private:
    std::string subKey_;
    std::map<std::string, std::unique_ptr<MakerRegistryStore>> children_;
};

} // namespace vx::tk::installer
