/*
 * Keeps one identity object per display device and brings it up to date from each new enumeration.
 * Incoming identities are sorted into known, changed and new ones; new ones are appended and
 * changed ones overwritten in place. The public methods take the lock, and applyUpdates relies on
 * update holding it.
 */
#include "setup/support/display/DisplayIdManager.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/text/StringUtils.h"

#include <algorithm>
#include <stdexcept>

namespace vx::sys::display {

DisplayIdManager::DisplayIdManager() : Logged("DisplayIdManager") {}

DisplayIdManager::~DisplayIdManager() = default;

// The pointer stays good after the lock is released, since appending to a std::list does not move
// its elements.
GdiDisplayId* DisplayIdManager::find(const GdiDisplayId& id) {
    ScopedLock lock(lock_);
    for (GdiDisplayId& managed : managed_) {
        if (managed.equals(id))
            return &managed;
    }
    return nullptr;
}

void DisplayIdManager::update(const std::vector<GdiDisplayId>& ids) {
    ScopedLock lock(lock_);
    std::vector<GdiDisplayId> changed;
    std::vector<GdiDisplayId> added;
    for (const GdiDisplayId& id : ids) {
        const auto matches = [&](const GdiDisplayId& managed) { return managed.equals(id); };
        const auto same = [&](const GdiDisplayId& managed) { return managed.sameDevice(id); };
        // An identity equal to a managed one is passed over entirely, so the managed object keeps
        // the indexes it had.
        if (std::any_of(managed_.begin(), managed_.end(), matches))
            continue;
        if (std::any_of(managed_.begin(), managed_.end(), same))
            changed.push_back(id);
        else
            added.push_back(id);
    }
    managed_.insert(managed_.end(), added.begin(), added.end());
    applyUpdates(changed);
}

void DisplayIdManager::applyUpdates(const std::vector<GdiDisplayId>& changed) {
    for (const GdiDisplayId& id : changed) {
        const auto same = [&](const GdiDisplayId& managed) { return managed.sameDevice(id); };
        if (std::count_if(managed_.begin(), managed_.end(), same) != 1) {
            VX_ASSERT_FAILED("exactly one managed DisplayId of the same device");
            VX_LOG(Logger::Fatal) << "no single identity to refresh with " << id;
            throw std::logic_error(
                "Updated DisplayId does not match with exactly one existing DisplayId");
        }
        GdiDisplayId& managed = *std::find_if(managed_.begin(), managed_.end(), same);
        VX_LOG(Logger::Warn) << "display " << managed << " is now " << id;
        // Overwriting the object keeps its address, so holders see the new values. The fields
        // sameDevice compares are already equal here, so a refresh cannot change which managed
        // identity the later ones match.
        managed.assign(id);
    }
}

} // namespace vx::sys::display
