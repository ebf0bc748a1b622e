#pragma once
// What the fuzz targets share: a system root of their own, assertion reports that only log (a
// malformed input may break a contract that the code reports and then handles), and a data
// store held in memory.

#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/option/DataStore.h"
#include "os/Testing.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx::sys::fuzz {

// Call at the start of every input: the first call sets the process up, every call forgets the
// failures reported for the previous input.
inline void prepareInput() {
    static const os::testing::ScopedSystemRoot root;
    static assertion::AssertRecorder asserts;
    asserts.clear();
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at NUL bytes and line breaks: the arguments of a command line, or the lines of
// a settings text.
inline std::vector<std::string> piecesOf(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == '\0' || c == '\n')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// A data store tree in memory: values with their origin, and child stores.
class MemoryDataStore : public option::DataStore {
public:
    DataStore* child(const std::string& name, bool create) override {
        const auto found = children_.find(name);
        if (found != children_.end())
            return found->second.get();
        if (!create)
            return nullptr;
        return children_.emplace(name, std::make_unique<MemoryDataStore>()).first->second.get();
    }
    void reload() override {}
    void valueNames(std::vector<std::string>& names) override {
        for (const auto& entry : values_)
            names.push_back(entry.first);
    }
    void childNames(std::vector<std::string>& names) override {
        for (const auto& entry : children_)
            names.push_back(entry.first);
    }
    Value get(const std::string& name, option::Scope) override {
        const auto found = values_.find(name);
        return found == values_.end() ? Value{} : found->second;
    }
    void set(const std::string& name, const std::string& text, option::Origin origin,
             option::Scope) override {
        if (origin == option::Program)
            values_[name] = {origin, text};
    }
    void remove(const std::string& name) override { values_.erase(name); }

    // Seeds a value as if read from the machine's side.
    void seed(const std::string& name, const std::string& text) {
        values_[name] = {option::MachineStore, text};
    }

private:
    std::map<std::string, Value> values_;
    std::map<std::string, std::unique_ptr<MemoryDataStore>> children_;
};

} // namespace vx::sys::fuzz
