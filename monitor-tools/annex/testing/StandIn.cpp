#include "monitor-tools/annex/testing/StandIn.h"

#include "monitor-tools/annex/LibraryLocation.h"
#include "os/DynamicLibrary.h"
#include "os/Signature.h"

#include <sstream>
#include <stdexcept>

namespace vx::annex::test {

std::string standInPath() {
    return productLibraryPath();
}

// The path is compared as exact text, so another spelling of the same file is refused. Zero means
// let in.
std::uint32_t TrustedFiles::check(const std::string& path) const {
    return paths_.count(path) != 0 ? 0 : os::signature::TrustNoSignature;
}

namespace {
// The cast takes its type from the field passed in. A missing name throws, but a signature that
// differs from the library's goes unnoticed here.
template <class Entry> void bindEntry(void* library, const char* name, Entry& entry) {
    entry = reinterpret_cast<Entry>(os::findLibraryEntry(library, name));
    if (entry == nullptr)
        throw std::runtime_error(std::string("the stand-in has no entry ").append(name));
}
} // namespace

StandIn::StandIn() {
    library_ = os::loadLibrary(standInPath());
    if (library_ == nullptr)
        throw std::runtime_error("the stand-in library is missing at " + standInPath());
    bindEntry(library_, "standInReset", reset_);
    bindEntry(library_, "standInAddDisplay", addDisplay_);
    bindEntry(library_, "standInSetExecutionState", setExecutionState_);
    bindEntry(library_, "standInSetAdapter", setAdapter_);
    bindEntry(library_, "standInSetUIString", setUIString_);
    bindEntry(library_, "standInSetPanelValue", setPanelValue_);
    bindEntry(library_, "standInPostNotification", postNotification_);
    bindEntry(library_, "standInPostPanelSettings", postPanelSettings_);
    bindEntry(library_, "standInSetResult", setResult_);
    bindEntry(library_, "standInCallLog", callLog_);
    reset_();
}

StandIn::~StandIn() {
    // The reset must come before the release, since reset_ points into the library.
    reset_();
    os::freeLibrary(library_);
}

NazoDisplay StandIn::addDisplay(std::uint32_t pid, const char* name, const char* serial,
                                std::uint32_t width, std::uint32_t height) {
    return addDisplay_(pid, name, serial, width, height);
}
void StandIn::setExecutionState(NazoDisplay display, std::uint32_t state) {
    setExecutionState_(display, state);
}
void StandIn::setAdapter(NazoDisplay display, std::int32_t label, std::uint32_t deviceIndex,
                         std::uint32_t flags) {
    setAdapter_(display, label, deviceIndex, flags);
}
void StandIn::setUIString(NazoDisplay display, std::uint32_t id, const char16_t* text) {
    setUIString_(display, id, text);
}
void StandIn::setPanelValue(NazoDisplay display, std::uint32_t property, std::uint32_t value) {
    setPanelValue_(display, property, value);
}
void StandIn::postNotification(std::uint32_t kind, NazoDisplay display, std::uint32_t extra) {
    postNotification_(kind, display, extra);
}
void StandIn::postPanelSettings(NazoDisplay display, std::uint32_t source, std::uint32_t state,
                                const std::vector<PanelSetting>& entries) {
    postPanelSettings_(display, source, state, entries.empty() ? nullptr : entries.data(),
                       static_cast<std::uint32_t>(entries.size()));
}
void StandIn::setResult(const char* entry, std::int32_t result) {
    setResult_(entry, result);
}

std::vector<std::string> StandIn::calls(const std::string& entry) const {
    // The first call only measures. With a 40-character log the buffer gets 41 bytes, room for the
    // NUL, and the resize then cuts it back to 40.
    std::string text(callLog_(nullptr, 0) + 1, '\0');
    text.resize(callLog_(text.data(), static_cast<std::uint32_t>(text.size())));
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // The added space keeps "vxGetUIString" from also matching "vxGetUIStringInfo" lines,
        // while the equality test catches calls logged without arguments.
        if (entry.empty() || line == entry || line.rfind(entry + " ", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

} // namespace vx::annex::test
