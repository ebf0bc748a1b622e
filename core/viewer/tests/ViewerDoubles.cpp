/*
 * Implements the lookups of the in-memory store and the scripted answers of the fake control. The
 * store's methods share two maps, one for values and one for child stores, while the control's
 * answers about EDID, timings and modes depend first on its state field.
 */
#include "core/viewer/tests/ViewerDoubles.h"

#include <algorithm>

namespace vx::viewer::nazo::test {

// An existing child is returned whatever create says. The pointer stays owned by this store.
sys::option::DataStore* MemoryStore::child(const std::string& name, bool create) {
    const auto found = children_.find(name);
    if (found != children_.end())
        return found->second.get();
    if (!create)
        return nullptr;
    return children_.emplace(name, std::make_unique<MemoryStore>()).first->second.get();
}

// Names are appended in map order; what the caller's vector already holds is kept.
void MemoryStore::valueNames(std::vector<std::string>& names) {
    for (const auto& entry : values_)
        names.push_back(entry.first);
}

void MemoryStore::childNames(std::vector<std::string>& names) {
    for (const auto& entry : children_)
        names.push_back(entry.first);
}

sys::option::DataStore::Value MemoryStore::get(const std::string& name, sys::option::Scope) {
    const auto found = values_.find(name);
    return found == values_.end() ? Value{} : found->second;
}

// Replaces text and origin together and counts as a write even when nothing differs. The scope is
// ignored, as in get().
void MemoryStore::set(const std::string& name, const std::string& text, sys::option::Origin origin,
                      sys::option::Scope) {
    values_[name] = {origin, text};
    ++writes_;
}

// Drops a value and a child store of the same name, which ends the life of pointers obtained from
// child().
void MemoryStore::remove(const std::string& name) {
    values_.erase(name);
    children_.erase(name);
}

void MemoryStore::seed(const std::string& name, const std::string& text,
                       sys::option::Origin origin) {
    values_[name] = {origin, text};
}

// A missing value and an empty one look alike here; has() tells them apart.
std::string MemoryStore::text(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::string() : found->second.text;
}

bool FakeNazoControl::readEdid(sys::Edid& out) {
    ++edidReads;
    if (state != nazoState::NazoConnectedWithMonitorConnected || edidAnswers.empty())
        return false;
    // With two answers, reads 1, 2 and 3 give indexes 0, 1 and 1. The empty check above keeps the
    // subtraction from wrapping below zero.
    const std::size_t index = std::min(edidReads, edidAnswers.size()) - 1;
    // An Edid of length 0 scripts a failed read, and out is left untouched.
    if (edidAnswers[index].length() == 0)
        return false;
    out = edidAnswers[index];
    return true;
}

void FakeNazoControl::getTimingLists(TimingLists& lists) {
    ++timingListCalls;
    if (state == nazoState::NazoConnectedWithMonitorConnected)
        lists = timings;
}

bool FakeNazoControl::isModeSupported(const sys::VideoMode& mode) const {
    return state == nazoState::NazoConnectedWithMonitorConnected &&
           std::find(supportedDepths.begin(), supportedDepths.end(), mode.bitsPerPixel) !=
               supportedDepths.end();
}

void FakeNazoControl::setMode(const sys::VideoMode& mode, bool reportRestriction) {
    modesSet.emplace_back(mode, reportRestriction);
    currentMode = mode;
}

} // namespace vx::viewer::nazo::test
