#pragma once
// The stored description of a source or viewer. Its one setting, "Type", names the kind of
// record; a record refuses settings written by a record of another type. Derived records call
// this part first in save and load, then handle their own options.

#include "core/sys/errors/Exceptions.h"
#include "core/sys/object/Identity.h"
#include "core/sys/option/DataStore.h"
#include "core/sys/option/ValueOptions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::dez {

// A stored configuration that cannot be taken over; the code says why, the message is empty.
class ConfigurationLoadError : public sys::MessageException {
public:
    static constexpr std::uint32_t TypeMismatch = 0x40000005;
    static constexpr std::uint32_t ChecksumMismatch = 0xC00C0003;

    explicit ConfigurationLoadError(std::uint32_t code) : sys::MessageException(code) {}
    VX_EXCEPTION_COPY_OPERATIONS(ConfigurationLoadError)

    std::uint32_t getCode() const { return getMessageId(); }
};

class Configuration : public virtual sys::Identity {
public:
    // The record's "Type" is set by the program, so that save writes it.
    explicit Configuration(const std::string& typeName);
    ~Configuration() override = default;

    virtual void save(sys::option::DataStore& store) const;
    // Throws ConfigurationLoadError TypeMismatch when the stored "Type" differs from this
    // record's (a missing one reads as empty), and changes nothing.
    virtual void load(sys::option::DataStore& store);

private:
    // The tests' view of the record's type.
    friend struct ConfigurationTestAccess;

    const std::string& typeName() const { return type_.get(); }
    sys::option::String type_;
};

// The configurations of one pairing, source first; either may be absent.
struct ConfigurationPair {
    std::unique_ptr<Configuration> source;
    std::unique_ptr<Configuration> viewer;
};

// The store of configuration pairs, keyed by viewer name.
class IConfigurationStore : public virtual sys::Identity {
public:
    ~IConfigurationStore() override = default;
    // Fills the pair with the stored (or a new) pair for that viewer.
    virtual void loadConfiguration(const std::string& viewerName, ConfigurationPair& pair) = 0;
    virtual void saveConfiguration(const ConfigurationPair& pair) = 0;
};

} // namespace vx::dez
