#pragma once
// A data store that holds nothing: it stands in for a settings group that does not exist, so
// that every read of it simply finds nothing.

#include "core/sys/option/DataStore.h"

namespace vx::sys::option {

class EmptyDataStore : public DataStore {
public:
    DataStore* child(const std::string&, bool) override { return nullptr; }
    void reload() override {}
    void valueNames(std::vector<std::string>&) override {}
    void childNames(std::vector<std::string>&) override {}
    Value get(const std::string&, Scope) override { return {}; }
    void set(const std::string&, const std::string&, Origin, Scope) override {}
    void remove(const std::string&) override {}
};

} // namespace vx::sys::option
