/*
 * Keeps a group of options whose entries are discovered from a store. The inherited children own
 * the entries and index_ points to them by name, so the two must change together.
 */
#include "core/sys/option/Map.h"

#include "core/sys/assert/Assert.h"

namespace vx::sys::option {

// The base copy has cloned the children; the index is rebuilt because other's pointers lead to
// other's entries.
MapImpl::MapImpl(const MapImpl& other) : MultiOption(other) {
    for (const auto& child : children_)
        index_.emplace(child->getName(), child.get());
}

Option* MapImpl::indexed(const std::string& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : found->second;
}

Option& MapImpl::addEntry(const std::string& key) {
    children_.push_back(makeEntry(key));
    // The entry lives on the heap, so this address stays valid when children_ grows and moves its
    // pointers.
    Option& entry = *children_.back();
    index_.emplace(key, &entry);
    return entry;
}

void MapImpl::loadFrom(DataStore& store, const std::string& name) {
    DataStore* group = store.child(name, false);
    if (group == nullptr)
        return;
    std::vector<std::string> names;
    keys(*group, names);
    // Both containers are built aside and moved in at the end, so an exception while loading
    // leaves the present entries usable.
    std::vector<std::unique_ptr<Option>> entries;
    std::map<std::string, Option*> index;
    for (const std::string& key : names) {
        std::unique_ptr<Option> entry = makeEntry(key);
        entry->load(*group);
        index.emplace(key, entry.get());
        entries.push_back(std::move(entry));
    }
    children_ = std::move(entries);
    index_ = std::move(index);
}

void MapImpl::saveTo(DataStore& store, const std::string& name) const {
    // Removed first so that stored names without an entry here disappear.
    store.remove(name);
    DataStore* group = store.child(name, true);
    // A store that cannot make the group has nothing to write into.
    if (group == nullptr) {
        VX_ASSERT_FAILED("the store gives the map's group");
        return;
    }
    // Goes through the index, so of two entries with one name the first added is saved.
    for (const auto& [key, entry] : index_)
        entry->save(*group);
}

template <> std::unique_ptr<Bool> makeEmptyEntry<Bool>(const std::string& key) {
    return std::make_unique<Bool>(key, false, "");
}

template <> std::unique_ptr<Int> makeEmptyEntry<Int>(const std::string& key) {
    return std::make_unique<Int>(key, 0, "", "");
}

template <> std::unique_ptr<String> makeEmptyEntry<String>(const std::string& key) {
    return std::make_unique<String>(key, "", "", "");
}

} // namespace vx::sys::option
