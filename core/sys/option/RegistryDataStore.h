#pragma once
// The data store of the driver core: one group of the persistent settings tree, read for the
// machine and, when asked, for the logged-on user, whose values win. The snapshots are taken at
// construction (and at reload); lookups never read the registry. Used by one thread at a time.

#include "core/sys/option/DataStore.h"
#include "core/sys/settings/PersistTree.h"

#include <map>
#include <memory>
#include <string>

namespace vx::sys::option {

class RegistryDataStore : public DataStore {
public:
    // The group Software\Vextrel\<groupPath>. Reading the user side impersonates the logged-on
    // user, and fails with MessageException 48 when that impersonation fails.
    RegistryDataStore(const std::string& groupPath, bool perUser, bool readNumbers = false);
    RegistryDataStore(const PersistTree& parent, const std::string& name, bool perUser,
                      bool readNumbers);
    ~RegistryDataStore() override;

    // Valid until this store is destroyed, reloaded or removes the name.
    DataStore* child(const std::string& name, bool create) override;
    void reload() override;
    void valueNames(std::vector<std::string>& names) override;
    void childNames(std::vector<std::string>& names) override;
    Value get(const std::string& name, Scope scope = Scope::AnySide) override;
    // Writes the whole snapshot of the side again; a failure to persist is not reported and the
    // snapshot keeps the new text.
    void set(const std::string& name, const std::string& text, Origin origin,
             Scope scope = Scope::AnySide) override;
    void remove(const std::string& name) override;

    const PersistValues& machineValues() const { return machine_; }
    const PersistValues& userValues() const { return user_; }

private:
    void readSnapshots();

    bool perUser_;
    bool readNumbers_;
    PersistTree tree_;
    PersistValues machine_;
    PersistValues user_;
    std::map<std::string, std::unique_ptr<RegistryDataStore>> children_;
};

} // namespace vx::sys::option
