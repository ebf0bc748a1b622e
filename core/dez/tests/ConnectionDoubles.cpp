/*
 * Gives the test doubles their behaviour: requests and events that reach a source or viewer become
 * lines of text in a log, and settings live in maps. Several doubles may share one log, so the
 * order of its lines shows the order of calls across both halves of a connection. A line starts
 * with the context of the double that wrote it, as in "S canvas".
 */
#include "core/dez/tests/ConnectionDoubles.h"

#include <sstream>

namespace vx::dez::test {

SourceDouble::SourceDouble(const std::string& name, Log& log)
    : sys::Identity("SourceDouble", name, nullptr), sys::Logger::Logged("SourceDouble", name),
      log_(log) {}

std::unique_ptr<Configuration> SourceDouble::configuration() const {
    return std::make_unique<Configuration>("DesktopConfiguration");
}

// Null capabilities are logged as an empty name, which leaves the line ending in a space.
void SourceDouble::notifyViewerCapabilities(std::shared_ptr<IViewerCapabilities> capabilities) {
    log_.push_back(getContext() + " capabilities " + (capabilities ? capabilities->name() : ""));
}

void SourceDouble::requestMode(std::shared_ptr<IViewerCapabilities> capabilities) {
    log_.push_back(getContext() + " mode " + (capabilities ? capabilities->name() : ""));
}

void SourceDouble::requestCanvas() {
    log_.push_back(getContext() + " canvas");
}

void SourceDouble::requestState() {
    log_.push_back(getContext() + " state");
}

void SourceDouble::requestRotation(sys::geometry::Rotation rotation) {
    log_.push_back(getContext() + " rotation " + rotationName(rotation));
}

ViewerDouble::ViewerDouble(const std::string& name, Log& log)
    : sys::Identity("ViewerDouble", name, nullptr), sys::Logger::Logged("ViewerDouble", name),
      log_(log) {}

std::unique_ptr<Configuration> ViewerDouble::configuration() const {
    return std::make_unique<Configuration>("NazoViewer");
}

void ViewerDouble::handle(const sys::EventTemplate<SourceEvent>::Source*,
                          const SourceEvent& event) {
    std::ostringstream text;
    text << getContext() << " " << event;
    log_.push_back(text.str());
}

// A missing half is written as "-", so a pair with only a DesktopConfiguration source is saved as
// "DesktopConfiguration+-".
void PairStore::saveConfiguration(const ConfigurationPair& pair) {
    saved.push_back(
        (pair.source ? ConfigurationTestAccess::typeName(*pair.source) : std::string("-")) + "+" +
        (pair.viewer ? ConfigurationTestAccess::typeName(*pair.viewer) : std::string("-")));
}

// The map keeps ownership of the child it returns. Without create, an absent child gives null and
// the store stays unchanged.
sys::option::DataStore* MemoryStore::child(const std::string& name, bool create) {
    auto found = children_.find(name);
    if (found != children_.end())
        return found->second.get();
    if (!create)
        return nullptr;
    return (children_[name] = std::make_unique<MemoryStore>()).get();
}

void MemoryStore::valueNames(std::vector<std::string>& names) {
    for (const auto& [name, text] : values_)
        names.push_back(name);
}

void MemoryStore::childNames(std::vector<std::string>& names) {
    for (const auto& [name, child] : children_)
        names.push_back(name);
}

// A missing name gives a default Value. A found one is reported as coming from MachineStore,
// whatever scope was asked for and although it was set by Program.
sys::option::DataStore::Value MemoryStore::get(const std::string& name, sys::option::Scope) {
    const auto found = values_.find(name);
    if (found == values_.end())
        return {};
    return {sys::option::MachineStore, found->second};
}

// Text from an origin other than Program is dropped silently, so a later get still returns what
// was there before.
void MemoryStore::set(const std::string& name, const std::string& text, sys::option::Origin origin,
                      sys::option::Scope) {
    if (origin == sys::option::Program)
        values_[name] = text;
}

} // namespace vx::dez::test
