#pragma once
// The connection manager's neighbours as doubles: a source provider, a viewer provider whose
// viewers come and go at the test's command, and a store whose answers a test chooses per
// viewer name. Every double may be called from the manager's thread and the test's at once.

#include "core/dez/IViewerProvider.h"
#include "core/dez/config/Configuration.h"
#include "core/dez/manager/ConnectionManager.h"
#include "core/dez/source/SourceProvider.h"
#include "core/dez/tests/ConnectionDoubles.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vx::dez::test {

// A record that names the viewer it was made for.
class NamedConfiguration : public Configuration {
public:
    NamedConfiguration(const std::string& type, std::string viewerName)
        : sys::Identity("NamedConfiguration", nullptr), Configuration(type),
          name(std::move(viewerName)) {}
    std::string name;
};

// What a provider double hands out, by name: the names it refuses, every name it made in order
// (those given back since included), and how many are still out.
class HandOuts {
public:
    // False for a refused name; otherwise the name is recorded as made and counted out.
    bool take(const std::string& name);
    void giveBack() { --live_; }
    void refuse(const std::string& name);
    int live() const { return live_.load(); }
    std::vector<std::string> made();

private:
    std::mutex lock_;
    std::set<std::string> refused_;
    std::vector<std::string> made_;
    std::atomic<int> live_{0};
};

class SourcesDouble : public ISourceProvider {
public:
    IConfigurableSource* acquireSource(Configuration& configuration) override;
    void releaseSource(IConfigurableSource* source) override;
    IConfigurableSource* sourceHandle(IConfigurableSource* source) override { return source; }

    void refuse(const std::string& name) { handOuts_.refuse(name); }
    int live() const { return handOuts_.live(); }
    // The names of every source made, in order, including those given back since.
    std::vector<std::string> made() { return handOuts_.made(); }

private:
    HandOuts handOuts_;
    Log log_;
};

class ViewersDouble : public IViewerProvider {
public:
    IConfigurableViewer* acquireViewer(const Configuration& configuration) override;
    void releaseViewer(IConfigurableViewer* viewer) override;
    std::vector<std::string> availableViewers() override;
    const void* viewerHandle(IConfigurableViewer* viewer) override { return viewer; }

    void setAvailable(const std::string& name, bool available, bool announce);
    void refuse(const std::string& name) { handOuts_.refuse(name); }
    int live() const { return handOuts_.live(); }
    // The names of every viewer handed out, in order, including those given back since.
    std::vector<std::string> made() { return handOuts_.made(); }

private:
    HandOuts handOuts_;
    std::mutex lock_;
    std::vector<std::string> available_;
    Log log_;
};

// The configurations it hands out name their viewer ("Source:<name>", "Viewer:<name>").
class PairsDouble : public IConfigurationStore {
public:
    explicit PairsDouble(std::string label = "store");
    void loadConfiguration(const std::string& viewerName, ConfigurationPair& pair) override;
    void saveConfiguration(const ConfigurationPair& pair) override;

    void withoutSource(const std::string& name);
    void throwing(const std::string& name);
    // While closed, loads and saves wait for open().
    void close();
    void open();
    std::vector<std::string> saved();
    std::vector<std::string> loaded();

private:
    void passGate(std::unique_lock<std::mutex>& lock);

    std::string label_;
    std::mutex lock_;
    std::condition_variable gateChanged_;
    bool closed_ = false;
    std::set<std::string> withoutSource_;
    std::set<std::string> throwing_;
    std::vector<std::string> saved_;
    std::vector<std::string> loaded_;
};

// The manager's events as texts, in order: the association names joined by ",", or
// "failed" for a failed connect.
class EventRecord : public sys::EventTemplate<connectionManager::Event>::Handler {
public:
    void handle(const sys::EventTemplate<connectionManager::Event>::Source* source,
                const connectionManager::Event& event) override;
    std::vector<std::string> texts();
    std::string last();
    // True when the condition on the texts held within several seconds.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& condition);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
};

} // namespace vx::dez::test
