/*
 * Serves option texts from in-memory snapshots of one settings group. Both constructors and reload
 * fill the snapshots through tree_; get tries the user side first when perUser_ is set and falls
 * back to the machine side, while set and remove change one side in both the tree and its
 * snapshot. Child stores are built on demand from the same tree and cached in children_.
 */
#include "core/sys/option/RegistryDataStore.h"

#include "core/sys/settings/PersistExceptions.h"

namespace vx::sys::option {

RegistryDataStore::RegistryDataStore(const std::string& groupPath, bool perUser, bool readNumbers)
    : perUser_(perUser), readNumbers_(readNumbers), tree_(groupPath, 0) {
    readSnapshots();
}

RegistryDataStore::RegistryDataStore(const PersistTree& parent, const std::string& name,
                                     bool perUser, bool readNumbers)
    : perUser_(perUser), readNumbers_(readNumbers), tree_(parent, name) {
    readSnapshots();
}

RegistryDataStore::~RegistryDataStore() = default;

void RegistryDataStore::readSnapshots() {
    tree_.read(machine_, PersistMachine, readNumbers_);
    if (perUser_)
        tree_.read(user_, PersistUser, readNumbers_);
    else
        user_.clear();
}

DataStore* RegistryDataStore::child(const std::string& name, bool create) {
    if (const auto found = children_.find(name); found != children_.end())
        return found->second.get();
    if (!create && !machine_.hasBranch(name) && !user_.hasBranch(name))
        return nullptr;
    PersistValues& writing = perUser_ ? user_ : machine_;
    // The new branch is entered in this snapshot alone, so childNames lists it at once, but
    // nothing is written to the tree here. An entry already under that name is left as it is.
    if (create && !writing.has(name))
        writing.set(name, {false, std::string()});
    auto store = std::make_unique<RegistryDataStore>(tree_, name, perUser_, readNumbers_);
    DataStore* result = store.get();
    children_[name] = std::move(store);
    return result;
}

void RegistryDataStore::reload() {
    // Cached children hold snapshots of their own, so they are dropped here and rebuilt by the
    // next child call.
    children_.clear();
    readSnapshots();
}

void RegistryDataStore::valueNames(std::vector<std::string>& names) {
    // A name present on both sides is appended twice, user side first, and names keeps what it
    // held before.
    for (const PersistValues* side : {&user_, &machine_}) {
        for (const auto& [name, entry] : side->entries()) {
            if (entry.isLeaf)
                names.push_back(name);
        }
    }
}

void RegistryDataStore::childNames(std::vector<std::string>& names) {
    for (const PersistValues* side : {&user_, &machine_}) {
        for (const auto& [name, entry] : side->entries()) {
            if (!entry.isLeaf)
                names.push_back(name);
        }
    }
}

DataStore::Value RegistryDataStore::get(const std::string& name, Scope scope) {
    if (perUser_ && scope == Scope::AnySide && user_.has(name)) {
        try {
            return {UserStore, user_.getString(name)};
        } catch (const PersistException&) {
            // A branch of that name: the machine side decides.
        }
    }
    if (machine_.has(name)) {
        try {
            return {MachineStore, machine_.getString(name)};
        } catch (const PersistException&) {
            return {None, std::string()};
        }
    }
    return {None, std::string()};
}

void RegistryDataStore::set(const std::string& name, const std::string& text, Origin origin,
                            Scope scope) {
    // An origin such as CommandLine is dropped here, so saving an option persists it just when the
    // program itself set it.
    if (origin != Program)
        return;
    const bool userSide = perUser_ && scope == Scope::AnySide;
    PersistValues& side = userSide ? user_ : machine_;
    side.setText(name, text);
    try {
        tree_.write(side, userSide ? PersistUser : PersistMachine);
    } catch (const PersistException&) {
        // The value stays in the snapshot; the tree logged why it was not persisted.
    }
}

void RegistryDataStore::remove(const std::string& name) {
    // With perUser_ set, a machine value of the same name survives, and get returns it from then
    // on.
    tree_.remove(name, perUser_ ? PersistUser : PersistMachine, true);
    (perUser_ ? user_ : machine_).erase(name);
    children_.erase(name);
}

} // namespace vx::sys::option
