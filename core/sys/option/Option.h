#pragma once
// A typed option: its name (the registry value or subkey name, and the command-line switch
// without its "-"), its help texts, its value and where that value came from.

#include "core/sys/option/DataStore.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace vx::sys::option {

class Option {
public:
    Option(std::string name, std::string help, std::string argText);
    Option(const Option&) = default;
    Option& operator=(const Option&) = default;
    virtual ~Option() = default;

    virtual std::unique_ptr<Option> clone() const = 0;
    // args[0] is the switch, already matched by the caller. On entry count is the number of
    // arguments left (the switch included), on return the number consumed; 0 parsed nothing.
    virtual void parseArgs(std::int32_t& count, const char* const* args) = 0;
    virtual std::string valueText() const = 0;
    virtual std::string commandLineText() const = 0;
    virtual void load(DataStore& store) { loadFrom(store, name_); }
    virtual void loadFrom(DataStore& store, const std::string& name) = 0;
    virtual void save(DataStore& store) const { saveTo(store, name_); }
    virtual void saveTo(DataStore& store, const std::string& name) const = 0;
    virtual void remove(DataStore& store) const = 0;
    // The switch, its placeholder, then the help text starting width + 1 columns after the
    // start of the line.
    virtual void printUsage(std::ostream& out, std::uint32_t depth, std::uint32_t width) const;
    virtual std::int32_t usageWidth() const;

    std::string getName() const { return name_; }
    const std::string& getHelp() const { return help_; }
    const std::string& getArgText() const { return argText_; }
    Origin getOrigin() const { return origin_; }

    // A machine-only option reads its value from the machine side of a store only and writes
    // it there.
    void setMachineOnly(bool machineOnly) { machineOnly_ = machineOnly; }
    bool isMachineOnly() const { return machineOnly_; }

protected:
    Scope scope() const { return machineOnly_ ? Scope::MachineOnly : Scope::AnySide; }
    std::string usageHead() const;

    std::string name_;
    std::string help_;
    std::string argText_;
    Origin origin_ = Default;
    bool machineOnly_ = false;
};

// An option with one value; every value kind derives from it.
class SingleOption : public Option {
public:
    using Option::Option;
    std::string commandLineText() const override { return "-" + name_ + " " + valueText(); }
    void remove(DataStore& store) const override { store.remove(name_); }

protected:
    // Hands the stored text to `take` and takes its origin when the store holds the value; a
    // value the store lacks keeps the option as it is.
    template <class Take> void loadStored(DataStore& store, const std::string& name, Take take) {
        const DataStore::Value value = store.get(name, scope());
        if (value.origin == None)
            return;
        origin_ = value.origin;
        take(value.text);
    }
};

} // namespace vx::sys::option
