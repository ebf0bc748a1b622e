#pragma once
// Where options are read from and written to: a tree of named groups whose leaves are texts.
// A store writes a value only when the program itself set it (origin Program).

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::option {

// Where an option's current value came from.
enum Origin : std::int32_t {
    None = 0, // only in a store's answer: no value for that name
    Default = 1,
    MachineStore = 2,
    UserStore = 3,
    CommandLine = 4,
    Program = 5,
};

// Which sides of a store a value may come from. Settings that choose a file path the core
// writes, a program it runs or a peer it connects to are read from the machine only, so that a
// user's values cannot redirect them.
enum class Scope {
    AnySide,
    MachineOnly,
};

class DataStore {
public:
    struct Value {
        Origin origin = None;
        std::string text;
    };

    // The child store of that name, owned by this store, or null.
    virtual DataStore* child(const std::string& name, bool create) = 0;
    virtual ~DataStore() = default;
    virtual void reload() = 0;
    // Appends the names of the values, or of the child groups.
    virtual void valueNames(std::vector<std::string>& names) = 0;
    virtual void childNames(std::vector<std::string>& names) = 0;
    virtual Value get(const std::string& name, Scope scope = Scope::AnySide) = 0;
    // Nothing happens unless origin is Program.
    virtual void set(const std::string& name, const std::string& text, Origin origin,
                     Scope scope = Scope::AnySide) = 0;
    virtual void remove(const std::string& name) = 0;
};

} // namespace vx::sys::option
