/*
 * Owns the displays, mirrors and targets of a desktop and the paths that join a display to a
 * target. updateFrom merges another model into this one: entries are matched by identity or key
 * and updated in place, so pointers held by callers stay good, and missing ones are added. The
 * paths are rebuilt last, because they are translated into this model's own objects, which must
 * exist by then.
 */
#include "setup/support/display/DesktopInternalModel.h"

#include <algorithm>

namespace vx::sys::display {

DesktopInternalModel::DesktopInternalModel(const std::string& context)
    : Logged("DesktopInternalModel", context) {}

DesktopInternalModel::~DesktopInternalModel() = default;

// The unique_ptr keeps a display's address fixed while the vectors grow. Each display gets the
// address of displays_ itself, not a copy, so makePrimary also reaches displays added later; the
// model must therefore stay where it is in memory.
DesktopDisplay* DesktopInternalModel::addDisplay() {
    ownedDisplays_.push_back(std::make_unique<DesktopDisplay>(&displays_));
    displays_.push_back(ownedDisplays_.back().get());
    return displays_.back();
}

MirrorDisplay* DesktopInternalModel::addMirrorDisplay() {
    mirrors_.push_back(std::make_unique<MirrorDisplay>());
    return mirrors_.back().get();
}

DesktopTarget* DesktopInternalModel::addTarget(std::int64_t adapterId, std::uint32_t targetId) {
    targets_.push_back(std::make_unique<DesktopTarget>(adapterId, targetId));
    return targets_.back().get();
}

std::vector<MirrorDisplay*> DesktopInternalModel::mirrorDisplays() const {
    std::vector<MirrorDisplay*> mirrors;
    for (const auto& mirror : mirrors_)
        mirrors.push_back(mirror.get());
    return mirrors;
}

std::vector<IDisplayRect*> DesktopInternalModel::attachedDisplayRects() const {
    std::vector<IDisplayRect*> rects;
    for (DesktopDisplay* display : displays_) {
        if (display->isAttached())
            rects.push_back(display);
    }
    return rects;
}

// Returns the first display flagged primary, or null if there is none.
DesktopDisplay* DesktopInternalModel::primaryDisplay() const {
    for (DesktopDisplay* display : displays_) {
        if (display->isPrimary())
            return display;
    }
    return nullptr;
}

DesktopTarget* DesktopInternalModel::findTarget(const DesktopTargetKey& key) const {
    for (const auto& target : targets_) {
        if (target->key() == key)
            return target.get();
    }
    return nullptr;
}

// Compares identity pointers, not their contents, so both models must use the same DisplayId
// objects. A null id finds the first display without an identity.
DesktopDisplay* DesktopInternalModel::findDisplay(const DisplayId* id) const {
    for (DesktopDisplay* display : displays_) {
        if (display->displayId() == id)
            return display;
    }
    return nullptr;
}

MirrorDisplay* DesktopInternalModel::findMirror(const DisplayId* id) const {
    for (const auto& mirror : mirrors_) {
        if (mirror->displayId() == id)
            return mirror.get();
    }
    return nullptr;
}

// A target shows at most one display, while a display may have paths to several targets. If target
// T already shows A, a call with B and T logs an error and leaves A in place, and the same call
// for A again is refused too.
void DesktopInternalModel::activatePath(DesktopDisplay* display, DesktopTarget* target) {
    const auto found = std::find_if(paths_.begin(), paths_.end(),
                                    [&](const DesktopPath& path) { return path.target == target; });
    if (found != paths_.end() && found->display != nullptr) {
        VX_LOG(Logger::Error) << "target " << Identity::fullNameOf(target)
                              << " already shows display " << Identity::fullNameOf(found->display);
        return;
    }
    if (display == nullptr || target == nullptr)
        return;
    const DesktopPath path{display, target};
    // Keeps a path out of the inactive list once it is active.
    std::erase(inactivePaths_, path);
    paths_.push_back(path);
    display->setAttached(true);
}

// The path need not have been active: the erase then finds nothing and the path is simply recorded
// as inactive, which copyPaths relies on. The display's attached flag is left alone.
void DesktopInternalModel::deactivatePath(DesktopDisplay* display, DesktopTarget* target) {
    if (display == nullptr || target == nullptr)
        return;
    const DesktopPath path{display, target};
    if (std::find(inactivePaths_.begin(), inactivePaths_.end(), path) != inactivePaths_.end()) {
        VX_LOG(Logger::Error) << "the path of " << Identity::fullNameOf(display) << " to "
                              << Identity::fullNameOf(target) << " is inactive already";
        return;
    }
    std::erase(paths_, path);
    inactivePaths_.push_back(path);
}

// The other model must not be this one, as its lists are cleared before they are read. Pairs whose
// display or target is not found here arrive as null and are skipped by the calls below.
void DesktopInternalModel::copyPaths(const DesktopInternalModel& other) {
    // Old active paths would otherwise make activatePath refuse their targets.
    paths_.clear();
    for (const DesktopPath& path : other.paths_) {
        if (path.display != nullptr && path.target != nullptr)
            activatePath(findDisplay(path.display->displayId()), findTarget(path.target->key()));
    }
    // Cleared only now, and before the loop, so that deactivatePath does not report paths left
    // from the earlier state as inactive already.
    inactivePaths_.clear();
    for (const DesktopPath& path : other.inactivePaths_) {
        if (path.display != nullptr && path.target != nullptr)
            deactivatePath(findDisplay(path.display->displayId()), findTarget(path.target->key()));
    }
}

DesktopChanges& DesktopInternalModel::updateFrom(DesktopChanges& changes,
                                                 const DesktopInternalModel& other) {
    // Lets the caller reuse one object. Example: this model has A and B, the other has A
    // unchanged, B with a new mode and a new C; then changed holds B and added holds C, both as
    // this model's own objects, and A is in neither.
    changes.clear();
    for (const DesktopDisplay* loaded : other.displays_) {
        DesktopDisplay* display = findDisplay(loaded->displayId());
        if (display == nullptr) {
            display = addDisplay();
            changes.displays.added.push_back(display);
        } else if (display->equals(*loaded)) {
            continue;
        } else {
            changes.displays.changed.push_back(display);
        }
        // Runs for new and changed displays alike, and raises the display's own event if its
        // fields differ.
        display->updateFrom(*loaded);
    }
    for (const auto& loaded : other.mirrors_) {
        MirrorDisplay* mirror = findMirror(loaded->displayId());
        if (mirror == nullptr) {
            mirror = addMirrorDisplay();
            changes.mirrors.added.push_back(mirror);
        } else if (mirror->equals(*loaded)) {
            continue;
        } else {
            changes.mirrors.changed.push_back(mirror);
        }
        mirror->copyFrom(*loaded);
    }
    for (const auto& loaded : other.targets_) {
        DesktopTarget* target = findTarget(loaded->key());
        if (target == nullptr)
            target = addTarget(loaded->key().adapterId(), loaded->key().targetId);
        // Targets are updated without a comparison and are not entered in the changes here.
        target->updateFrom(*loaded);
    }
    copyPaths(other);
    return changes;
}

} // namespace vx::sys::display
