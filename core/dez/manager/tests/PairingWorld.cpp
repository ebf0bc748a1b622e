/*
 * Implements the doubles around the connection manager. The provider doubles read the viewer's
 * name from the configuration that the store double made and ask HandOuts whether it may be handed
 * out, so a test steers acquisition by name alone. Records shared between threads sit behind a
 * mutex, and their getters return copies. EventRecord turns published events into texts and wakes
 * a waiting test.
 */
#include "core/dez/manager/tests/PairingWorld.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vx::dez::test {

namespace pairing_world {
// A configuration of another class gives "?", which is then handed out and recorded like any other
// name.
std::string nameOf(const Configuration& configuration) {
    const auto* named = dynamic_cast<const NamedConfiguration*>(&configuration);
    return named != nullptr ? named->name : std::string("?");
}
} // namespace pairing_world

bool HandOuts::take(const std::string& name) {
    std::lock_guard guard(lock_);
    // A refused name leaves no trace: made and live count successes only.
    if (refused_.count(name) != 0)
        return false;
    ++live_;
    made_.push_back(name);
    return true;
}

void HandOuts::refuse(const std::string& name) {
    std::lock_guard guard(lock_);
    refused_.insert(name);
}

std::vector<std::string> HandOuts::made() {
    std::lock_guard guard(lock_);
    return made_;
}

IConfigurableSource* SourcesDouble::acquireSource(Configuration& configuration) {
    const std::string name = pairing_world::nameOf(configuration);
    return handOuts_.take(name) ? new SourceDouble(name, log_) : nullptr;
}

// Lowers the count without looking at the pointer, so pass only what acquireSource returned, and
// once.
void SourcesDouble::releaseSource(IConfigurableSource* source) {
    handOuts_.giveBack();
    delete source;
}

// Refusal alone decides, not the available list: a withdrawn viewer is still handed out unless its
// name is refused too.
IConfigurableViewer* ViewersDouble::acquireViewer(const Configuration& configuration) {
    const std::string name = pairing_world::nameOf(configuration);
    return handOuts_.take(name) ? new ViewerDouble(name, log_) : nullptr;
}

void ViewersDouble::releaseViewer(IConfigurableViewer* viewer) {
    handOuts_.giveBack();
    delete viewer;
}

std::vector<std::string> ViewersDouble::availableViewers() {
    std::lock_guard guard(lock_);
    return available_;
}

void ViewersDouble::setAvailable(const std::string& name, bool available, bool announce) {
    {
        std::lock_guard guard(lock_);
        // Removing the name first prevents duplicates and moves a repeated name to the end: with
        // "A,B", making A available again gives "B,A".
        available_.erase(std::remove(available_.begin(), available_.end(), name), available_.end());
        if (available)
            available_.push_back(name);
    }
    // Outside the lock, so that a handler may call availableViewers, which takes the same
    // non-recursive mutex.
    if (announce)
        notify(ViewerProviderEvent{
            available ? ViewerProviderEvent::Available : ViewerProviderEvent::NotAvailable, name});
}

PairsDouble::PairsDouble(std::string label)
    : sys::Identity("PairsDouble", nullptr), label_(std::move(label)) {}

// The caller holds the lock; waiting releases it, so open and the getters can still get in.
void PairsDouble::passGate(std::unique_lock<std::mutex>& lock) {
    gateChanged_.wait(lock, [this] { return !closed_; });
}

void PairsDouble::loadConfiguration(const std::string& viewerName, ConfigurationPair& pair) {
    std::unique_lock lock(lock_);
    passGate(lock);
    // Recorded after the gate but before the throw: a failing load shows in loaded, one still
    // waiting does not.
    loaded_.push_back(label_ + ":" + viewerName);
    if (throwing_.count(viewerName) != 0)
        throw std::runtime_error("the store broke");
    // For a name without source the pair's source stays as the caller passed it; the viewer half
    // is filled in regardless.
    if (withoutSource_.count(viewerName) == 0)
        pair.source = std::make_unique<NamedConfiguration>("DesktopConfiguration", viewerName);
    pair.viewer = std::make_unique<NamedConfiguration>("NazoViewer", viewerName);
}

void PairsDouble::saveConfiguration(const ConfigurationPair& pair) {
    std::unique_lock lock(lock_);
    passGate(lock);
    // A full pair reads "store:DesktopConfiguration+NazoViewer"; a missing half is written as "-".
    saved_.push_back(label_ + ":" +
                     (pair.source ? ConfigurationTestAccess::typeName(*pair.source) : "-") + "+" +
                     (pair.viewer ? ConfigurationTestAccess::typeName(*pair.viewer) : "-"));
}

void PairsDouble::withoutSource(const std::string& name) {
    std::lock_guard guard(lock_);
    withoutSource_.insert(name);
}

void PairsDouble::throwing(const std::string& name) {
    std::lock_guard guard(lock_);
    throwing_.insert(name);
}

void PairsDouble::close() {
    std::lock_guard guard(lock_);
    closed_ = true;
}

void PairsDouble::open() {
    {
        std::lock_guard guard(lock_);
        closed_ = false;
    }
    gateChanged_.notify_all();
}

std::vector<std::string> PairsDouble::saved() {
    std::lock_guard guard(lock_);
    return saved_;
}

std::vector<std::string> PairsDouble::loaded() {
    std::lock_guard guard(lock_);
    return loaded_;
}

// Two associations A and B become "A,B" and an empty list the empty text. A failure carries its id
// only when the error is a MessageException; otherwise it is just "failed".
void EventRecord::handle(const sys::EventTemplate<connectionManager::Event>::Source*,
                         const connectionManager::Event& event) {
    std::string text;
    if (event.kind == connectionManager::Event::ConnectFailed) {
        const auto* message = dynamic_cast<const sys::MessageException*>(event.error.get());
        text = message != nullptr ? "failed " + std::to_string(message->getMessageId())
                                  : std::string("failed");
    } else {
        for (const auto& association : event.associations)
            text.append(text.empty() ? "" : ",").append(association->name());
    }
    {
        std::lock_guard guard(lock_);
        texts_.push_back(text);
    }
    changed_.notify_all();
}

std::vector<std::string> EventRecord::texts() {
    std::lock_guard guard(lock_);
    return texts_;
}

std::string EventRecord::last() {
    std::lock_guard guard(lock_);
    return texts_.empty() ? std::string("<none>") : texts_.back();
}

bool EventRecord::waitFor(const std::function<bool(const std::vector<std::string>&)>& condition) {
    std::unique_lock lock(lock_);
    // The condition is tested before waiting, so texts already recorded count. It runs under lock_
    // and must not call texts or last, which would lock it again.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return condition(texts_); });
}

} // namespace vx::dez::test
