/*
 * Lets a test prepare a tree of settings and then look at what the code under test did to it. The
 * test walks to a node with at() and fills it with seed(), while the code under test goes through
 * the DataStore overrides; both work on the same children and values. Scopes are ignored
 * throughout.
 */
#pragma once
// A data store held in memory, for the branding tables' cases: values carry the origin they were
// set with; child names come back in the order the children were made.

#include "core/sys/option/DataStore.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::tk::branding::test {

class MemoryStore : public sys::option::DataStore {
public:
    // Names are compared exactly, case included. Without `create` a missing name gives null and
    // leaves the tree as it was.
    DataStore* child(const std::string& name, bool create) override {
        for (auto& [childName, store] : children_) {
            if (childName == name) {
                return store.get();
            }
        }
        if (!create) {
            return nullptr;
        }
        children_.emplace_back(name, std::make_unique<MemoryStore>());
        return children_.back().second.get();
    }
    void reload() override { ++reloads; }
    void valueNames(std::vector<std::string>& names) override {
        for (const auto& [name, value] : values_) {
            names.push_back(name);
        }
    }
    void childNames(std::vector<std::string>& names) override {
        for (const auto& [name, store] : children_) {
            names.push_back(name);
        }
    }
    Value get(const std::string& name, sys::option::Scope = sys::option::Scope::AnySide) override {
        const auto found = values_.find(name);
        return found == values_.end() ? Value{} : found->second;
    }
    void set(const std::string& name, const std::string& text, sys::option::Origin origin,
             sys::option::Scope = sys::option::Scope::AnySide) override {
        // A write with another origin is dropped silently, and the value already held under that
        // name stays.
        if (origin == sys::option::Program) {
            values_[name] = Value{origin, text};
        }
    }
    void remove(const std::string& name) override { values_.erase(name); }

    // Seeds a value as the machine's settings would hold it; the path's groups are made.
    MemoryStore& at(const std::string& path) {
        MemoryStore* node = this;
        std::size_t start = 0;
        while (start < path.size()) {
            const auto end = path.find('\\', start);
            // For "A\B" the first round takes "A" and moves start to 2; the second finds no
            // separator, and substr clips the huge count to the rest, "B". An empty path gives
            // this store itself.
            const std::string part = path.substr(start, end - start);
            node = static_cast<MemoryStore*>(node->child(part, true));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return *node;
    }
    // Writes to the map directly, because set() would drop a value of machine origin.
    MemoryStore& seed(const std::string& name, const std::string& text) {
        values_[name] = Value{sys::option::MachineStore, text};
        return *this;
    }

    int reloads = 0;

private:
    // The unique_ptr keeps each child at a fixed address while the vector grows, so pointers from
    // child() stay usable.
    std::vector<std::pair<std::string, std::unique_ptr<MemoryStore>>> children_;
    std::map<std::string, Value> values_;
};

} // namespace vx::tk::branding::test
