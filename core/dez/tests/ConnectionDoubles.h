/*
 * Declares doubles that the tests wire together so that joins, events and saved settings can be
 * checked by comparing strings. One object plays several roles: the source double is its own
 * ISource and its own connection half, and the viewer double is its own IViewer, so a test can
 * drive either side through one object.
 */
#pragma once
// A source and a viewer that record what reaches them, a store of configuration pairs and a
// settings store in memory.

#include "core/dez/IConfigurableViewer.h"
#include "core/dez/Viewer.h"
#include "core/dez/config/Configuration.h"
#include "core/dez/connection/SourceConnection.h"
#include "core/dez/source/ISource.h"
#include "core/sys/option/DataStore.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::dez {

// Lets tests read a record's type name. The result is a reference, so it must not be kept longer
// than the record.
struct ConfigurationTestAccess {
    static const std::string& typeName(const Configuration& record) { return record.typeName(); }
};

} // namespace vx::dez

namespace vx::dez::test {

using Log = std::vector<std::string>;

class SourceDouble : public IConfigurableSource, public ISource, public SourceConnection {
public:
    SourceDouble(const std::string& name, Log& log);

    ISource* asSource() override { return this; }
    SourceConnection* sourceConnection() override { return this; }
    std::unique_ptr<Configuration> configuration() const override;
    // The new settings are ignored, so configuration() goes on returning a fresh record of the
    // same fixed type.
    void setConfiguration(const Configuration&) override {}

    void notifyViewerCapabilities(std::shared_ptr<IViewerCapabilities> capabilities) override;
    void requestMode(std::shared_ptr<IViewerCapabilities> capabilities) override;
    void requestCanvas() override;
    void requestState() override;
    void requestRotation(sys::geometry::Rotation rotation) override;

private:
    // Not owned: the log must outlive the double, which writes to it on later calls.
    Log& log_;
};

class ViewerDouble : public IConfigurableViewer, public Viewer {
public:
    ViewerDouble(const std::string& name, Log& log);

    IViewer* asViewer() override { return this; }
    std::unique_ptr<Configuration> configuration() const override;
    void setConfiguration(const Configuration&) override {}

    // Records the source's event as its text.
    void handle(const sys::EventTemplate<SourceEvent>::Source* source,
                const SourceEvent& event) override;

private:
    Log& log_;
};

// Saved pairs as "<source type>+<viewer type>".
class PairStore : public IConfigurationStore {
public:
    // Identity is not a direct base, so it can be named here only because it is inherited
    // virtually. The most derived class has to initialise it.
    PairStore() : sys::Identity("PairStore", nullptr) {}
    void loadConfiguration(const std::string&, ConfigurationPair&) override {}
    void saveConfiguration(const ConfigurationPair& pair) override;
    Log saved;
};

// Values and children are kept in separate maps, so a value and a child may share a name, and
// remove takes away only the value. Both maps are sorted, so the names are listed in sorted order
// rather than in the order they were set. Destroying a store destroys its children.
class MemoryStore : public sys::option::DataStore {
public:
    DataStore* child(const std::string& name, bool create) override;
    void reload() override {}
    void valueNames(std::vector<std::string>& names) override;
    void childNames(std::vector<std::string>& names) override;
    Value get(const std::string& name, sys::option::Scope scope) override;
    void set(const std::string& name, const std::string& text, sys::option::Origin origin,
             sys::option::Scope scope) override;
    void remove(const std::string& name) override { values_.erase(name); }

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, std::unique_ptr<MemoryStore>> children_;
};

} // namespace vx::dez::test
