#pragma once
// The installer's picture of the desktop: its displays, the mirroring-driver displays and (for
// configurations that know them) targets and display-to-target paths. A model owns its elements
// and keeps them in the order they were added; updateFrom brings a long-lived model up to date
// from a freshly loaded one, matching displays by their identity object, so the same display
// objects (and their subscribers) live across loads. Nothing is ever removed by the merge.
//
// No lock: one thread uses a model at a time.

#include "core/sys/logger/Logged.h"
#include "setup/support/display/DesktopDisplay.h"
#include "setup/support/display/DesktopTarget.h"
#include "setup/support/display/MirrorDisplay.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::sys::display {

struct DesktopPath {
    DesktopDisplay* display = nullptr;
    DesktopTarget* target = nullptr;
    friend bool operator==(const DesktopPath&, const DesktopPath&) = default;
};

// What updateFrom added and changed. The pointers point into the updated model.
struct DesktopChanges {
    template <class T> struct Group {
        std::vector<T> added;
        std::vector<T> changed;
        std::vector<T> removed;
    };
    Group<DesktopDisplay*> displays;
    Group<MirrorDisplay*> mirrors;
    Group<DesktopTarget*> targets;
    Group<DesktopPath> paths;
    Group<DesktopPath> inactivePaths;

    void clear() { *this = DesktopChanges(); }
};

class DesktopInternalModel : public Logger::Logged {
public:
    explicit DesktopInternalModel(const std::string& context);
    ~DesktopInternalModel() override;
    DesktopInternalModel(const DesktopInternalModel&) = delete;
    DesktopInternalModel& operator=(const DesktopInternalModel&) = delete;

    DesktopDisplay* addDisplay();
    MirrorDisplay* addMirrorDisplay();
    DesktopTarget* addTarget(std::int64_t adapterId, std::uint32_t targetId);

    std::vector<DesktopDisplay*> desktopDisplays() const { return displays_; }
    std::vector<MirrorDisplay*> mirrorDisplays() const;
    // The attached displays in model order.
    std::vector<IDisplayRect*> attachedDisplayRects() const;
    // The first primary display; null when none is.
    DesktopDisplay* primaryDisplay() const;
    DesktopTarget* findTarget(const DesktopTargetKey& key) const;

    const std::vector<DesktopPath>& paths() const { return paths_; }
    const std::vector<DesktopPath>& inactivePaths() const { return inactivePaths_; }
    // A target that already has a path with a display is left alone (logged).
    void activatePath(DesktopDisplay* display, DesktopTarget* target);
    void deactivatePath(DesktopDisplay* display, DesktopTarget* target);
    void copyPaths(const DesktopInternalModel& other);

    DesktopChanges& updateFrom(DesktopChanges& changes, const DesktopInternalModel& other);

private:
    DesktopDisplay* findDisplay(const DisplayId* id) const;
    MirrorDisplay* findMirror(const DisplayId* id) const;

    // The displays in model order, which is also the siblings list each display walks.
    std::vector<DesktopDisplay*> displays_;
    std::vector<DesktopPath> paths_;
    std::vector<DesktopPath> inactivePaths_;
    // Owners, released in reverse order: the displays first, then the mirrors and the targets.
    std::vector<std::unique_ptr<DesktopTarget>> targets_;
    std::vector<std::unique_ptr<MirrorDisplay>> mirrors_;
    std::vector<std::unique_ptr<DesktopDisplay>> ownedDisplays_;
};

} // namespace vx::sys::display
