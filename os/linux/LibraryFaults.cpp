/*
 * Keeps one process-wide set of injected failures, which the query functions look up and the fail
 * and hide functions change. Names match as exact strings, case included. Each public function
 * holds the same mutex while it touches the state, so calls may come from several threads.
 */
#include "os/linux/LibraryFaults.h"

#include <mutex>
#include <set>

namespace vx::os::linux_backend {
namespace {

struct Faults {
    std::mutex lock;
    std::set<std::string> failingLibraries;
    std::set<std::string> hiddenEntries;
    bool executablePathFails = false;
};

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
Faults& faults() {
    static Faults instance;
    return instance;
}

} // namespace

bool libraryLoadFails(const std::string& fileName) {
    std::lock_guard guard(faults().lock);
    return faults().failingLibraries.count(fileName) != 0;
}

bool libraryEntryHidden(const std::string& entryName) {
    std::lock_guard guard(faults().lock);
    return faults().hiddenEntries.count(entryName) != 0;
}

bool executablePathFails() {
    std::lock_guard guard(faults().lock);
    return faults().executablePathFails;
}

void failExecutablePath(bool fail) {
    std::lock_guard guard(faults().lock);
    faults().executablePathFails = fail;
}

void failLibraryLoad(const std::string& fileName) {
    std::lock_guard guard(faults().lock);
    faults().failingLibraries.insert(fileName);
}

void hideLibraryEntry(const std::string& entryName) {
    std::lock_guard guard(faults().lock);
    faults().hiddenEntries.insert(entryName);
}

// One hold of the lock covers all three resets, so no query sees them half done.
void clearLibraryFaults() {
    std::lock_guard guard(faults().lock);
    faults().failingLibraries.clear();
    faults().hiddenEntries.clear();
    faults().executablePathFails = false;
}

} // namespace vx::os::linux_backend
