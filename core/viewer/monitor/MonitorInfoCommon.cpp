/*
 * Turns the EDID and the device's timing lists into video modes and display modes, and sets a
 * chosen mode on the device. Control runs downward: buildDisplayModes calls buildModes, which
 * calls reload when the EDID is marked stale. When the bytes have changed, reload clears the flags
 * of the layers built on them, so it must run before those flags are tested. The derived classes
 * start from buildDisplayModes and finish with applyDisplayMode.
 */
#include "core/viewer/monitor/MonitorInfoCommon.h"

#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/sys/assert/Assert.h"
#include "core/viewer/device/NazoControl.h"
#include "core/viewer/monitor/MonitorSpecs.h"

#include <algorithm>
#include <cstring>

namespace vx::viewer::nazo {

namespace {
// Greater by active width, then active height; the first of equal entries wins.
template <class List> const sys::VideoTiming& widestOf(const List& list) {
    // The list must not be empty, and the result refers into it. From 1280x1024, 1920x1080 and
    // 1920x1200 the last is returned: the widths tie at 1920 and the height decides.
    const sys::VideoTiming* widest = &list.front();
    for (const sys::VideoTiming& timing : list) {
        if (timing.horizontal.active > widest->horizontal.active ||
            (timing.horizontal.active == widest->horizontal.active &&
             timing.vertical.active > widest->vertical.active))
            widest = &timing;
    }
    return *widest;
}

bool wider(const sys::VideoTiming& a, const sys::VideoTiming& b) {
    return a.horizontal.active > b.horizontal.active ||
           (a.horizontal.active == b.horizontal.active && a.vertical.active > b.vertical.active);
}

bool sameBytes(const sys::Edid& a, const sys::Edid& b) {
    return a.length() == b.length() &&
           std::memcmp(a.bytes().data(), b.bytes().data(), a.length()) == 0;
}
} // namespace

MonitorInfoCommon::MonitorInfoCommon(NazoControl& control, sys::option::DataStore* settings,
                                     ModeFilter filter)
    : control_(control), spec_(emptyMonitorSpec()), lastSpec_(emptyMonitorSpec()),
      edidSource_(control, settings), filter_(std::move(filter)) {
    if (settings == nullptr)
        VX_ASSERT_FAILED("settings != nullptr");
    if (!filter_)
        VX_ASSERT_FAILED("a mode filter is given");
}

sys::MonitorSpec MonitorInfoCommon::monitorSpec() {
    // A failed reload leaves an empty spec and clears the flag, so the EDID is not fetched again
    // at each call but only after invalidate or refresh.
    if (reloadNeeded_ && !reload())
        resetSpec();
    return spec_;
}

void MonitorInfoCommon::refresh() {
    invalidate();
    edidValid_ = false;
    modesBuilt_ = false;
    // With no valid last spec, reload cannot take its shortcut for unchanged bytes.
    lastSpec_ = emptyMonitorSpec();
    extraModes_.clear();
    if (!reload())
        resetSpec();
}

void MonitorInfoCommon::setOverscanCompensation(const OverscanCompensation& compensation) {
    overscan_ = compensation;
    displayModesChanged();
}

void MonitorInfoCommon::resetSpec() {
    spec_ = emptyMonitorSpec();
    reloadNeeded_ = false;
}

bool MonitorInfoCommon::reload() {
    sys::Edid read;
    if (!edidSource_.fetchEdid(read))
        return false;
    spec_ = sys::Edid::monitorSpec(read.bytes());
    // Unchanged bytes keep the modes already built. The test must come before edid_ is
    // overwritten, and an earlier EDID without a valid spec never counts as unchanged.
    if (lastSpec_.isValid() && sameBytes(read, edid_)) {
        lastSpec_ = spec_;
        reloadNeeded_ = false;
        return true;
    }
    edidValid_ = sys::Edid::isValid(read.bytes());
    edid_ = read;
    modesBuilt_ = false;
    displayModesChanged();
    lastSpec_ = spec_;
    reloadNeeded_ = false;
    return true;
}

void MonitorInfoCommon::buildModes() {
    // Has to come before the modesBuilt_ test, because reload clears that flag when the EDID has
    // changed.
    if (reloadNeeded_ && !reload())
        resetSpec();
    if (modesBuilt_)
        return;
    VX_LOG(sys::Logger::Debug) << "Building the modes of "
                               << (edidValid_ && spec_.isValid() ? spec_.idText()
                                                                 : std::string("unknown monitor"));
    TimingLists lists;
    control_.getTimingLists(lists);
    sys::VideoTimings all = lists.offered;
    all.insert(all.end(), lists.additional.begin(), lists.additional.end());
    sys::VideoTimingList::sortUnique(all);
    VX_LOG(sys::Logger::Debug) << lists.offered.size() << " offered and " << lists.additional.size()
                               << " additional timings";
    choosePreferred();
    modesBuilt_ = true;
    modes_ = modesFromTimings(all);
    setModeFlag_ = computeSetModeFlag(all, modes_);
    // Reached when no monitor is connected, when the device supports none of the timings, or when
    // the filter removed every entry. Afterwards modes_ holds at least one mode.
    if (modes_.empty()) {
        VX_LOG(sys::Logger::Warn) << "The output offers no mode: falling back to 640x480@60";
        modes_.emplace_back(sys::VideoTiming::standard(0), 16);
    }
    sys::VideoMode chosen = preferred_;
    // Only a valid EDID without a usable preferred timing gets here, since choosePreferred settles
    // on a fixed mode when the EDID is not valid. The last timing in sorted order then stands in.
    if (!preferredKnown_) {
        chosen = all.empty() ? sys::VideoMode() : sys::VideoMode(all.back(), 24);
    }
    extraModesPresent_ = edidValid_ && chosen.bitsPerPixel != 0 && chosen.isValid();
    extraModes_ = extraModesPresent_ ? modesFromTimings(lists.additional) : VideoModes{};
    VX_LOG(sys::Logger::Info) << modes_.size() << " modes, " << extraModes_.size()
                              << " extra modes";
}

void MonitorInfoCommon::choosePreferred() {
    if (!edidValid_) {
        const bool displayPort =
            control_.getConnectorInfo().kind == ConnectorInfo::DisplayPortExternal;
        preferred_ = sys::VideoMode(
            displayPort ? sys::VideoTiming(640, 480, 60) : sys::VideoTiming(1280, 1024, 60), 24);
        preferredKnown_ = true;
        return;
    }
    if (sys::Edid::hasPreferredTiming(edid_.bytes())) {
        const sys::VideoTiming timing = sys::Edid::preferredTiming(edid_.bytes());
        if (timing.isValid()) {
            preferred_ = sys::VideoMode(timing, 24);
            preferredKnown_ = true;
            return;
        }
    }
    preferred_ = sys::VideoMode();
    preferredKnown_ = false;
}

// Depth is the outer loop: two timings supported at both depths give both at 16 bits, then both at
// 24. The filter runs once per call, so the main list and the extra modes are filtered separately.
VideoModes MonitorInfoCommon::modesFromTimings(const sys::VideoTimings& timings) {
    if (control_.getState() != nazoState::NazoConnectedWithMonitorConnected) {
        VX_LOG(sys::Logger::Warn) << "No monitor on the output: none of " << timings.size()
                                  << " timings becomes a mode";
        return {};
    }
    VideoModes result;
    for (const std::int32_t depth : {16, 24}) {
        for (const sys::VideoTiming& timing : timings) {
            const sys::VideoMode mode(timing, depth);
            if (control_.isModeSupported(mode))
                result.push_back(mode);
        }
    }
    if (filter_)
        filter_(result);
    return result;
}

// True when the largest mode falls short of the largest timing, or when their sizes agree and the
// control allows that timing at 16 bits. With timings up to 2560x1600 and modes up to 1920x1200 it
// is true without asking the control. Refresh rates play no part in the size comparison.
bool MonitorInfoCommon::computeSetModeFlag(const sys::VideoTimings& timings,
                                           const VideoModes& modes) {
    if (timings.empty() || modes.empty())
        return false;
    const sys::VideoTiming& widestTiming = widestOf(timings);
    const sys::VideoTiming& widestMode = widestOf(modes);
    if (wider(widestMode, widestTiming))
        VX_ASSERT_FAILED("no mode is larger than the output's largest timing");
    return widestMode.horizontal.active != widestTiming.horizontal.active ||
           widestMode.vertical.active != widestTiming.vertical.active ||
           control_.isModeAllowed(sys::VideoMode(widestTiming, 16));
}

// The result matters to a caller that alters the lists in place: it may do so only after true, or
// the change would be applied twice.
bool MonitorInfoCommon::buildDisplayModes() {
    buildModes();
    if (displayModesValid_)
        return false;
    sys::DisplayModes& list = displayModes_;
    sys::DisplayModes& extra = extraDisplayModes_;
    list.clear();
    for (const sys::VideoMode& mode : modes_)
        list.push_back(mode.toDisplayMode(mode.bitsPerPixel));
    if (!overscan_.isModeAdjustmentInactive()) {
        const sys::DisplayMode adjusted = overscan_.adjustedMode;
        const sys::DisplayMode original = overscan_.adjustMode(adjusted);
        // Depth is left out of the match, so the adjusted mode is listed at two depths: one given
        // at 32 bits also gets 16, any other also gets 32.
        const bool matches = std::any_of(modes_.begin(), modes_.end(), [&](const auto& mode) {
            return mode.horizontal.active == original.width &&
                   mode.vertical.active == original.height &&
                   mode.refreshRate() == original.refresh;
        });
        if (matches) {
            list.push_back(adjusted);
            sys::DisplayMode other = adjusted;
            other.bitsPerPixel = adjusted.bitsPerPixel == 32 ? 16 : 32;
            list.push_back(other);
        }
    }
    extra.clear();
    if (extraModesPresent_) {
        for (const sys::VideoMode& mode : extraModes_)
            extra.push_back(mode.toDisplayMode(mode.bitsPerPixel));
    }
    displayModesValid_ = true;
    return true;
}

// Takes a mode in the monitor's own orientation, since modes_ is never turned. The match is exact,
// so callers first select from the display-mode list.
void MonitorInfoCommon::applyDisplayMode(const sys::DisplayMode& wanted) {
    const auto found = std::find_if(modes_.begin(), modes_.end(), [&](const auto& mode) {
        return mode.toDisplayMode(mode.bitsPerPixel) == wanted;
    });
    if (found != modes_.end())
        applyMode(*found);
}

void MonitorInfoCommon::applyMode(const sys::VideoMode& mode) {
    const sys::VideoMode current = control_.getCurrentMode();
    // The serial counts as well: a monitor with another serial still gets its value and mode set,
    // even at the same timing and depth.
    if (static_cast<const sys::VideoTiming&>(current) == mode &&
        current.bitsPerPixel == mode.bitsPerPixel && control_.getValue() == spec_.serial)
        return;
    control_.setValue(spec_.serial);
    VX_LOG(sys::Logger::Info) << "Setting " << mode.toDisplayMode(mode.bitsPerPixel);
    control_.setMode(mode, setModeFlag_);
}

// The kind fills bytes 0 to 3, the code 4 to 7, the flag 8 to 11, and two single bytes follow at
// 12 and 13. With kindOnly, everything from byte 4 on keeps its initial value.
dez::ViewerRecord MonitorInfoCommon::connectorRecord(bool kindOnly) const {
    const ConnectorInfo info = control_.getConnectorInfo();
    dez::ViewerRecord record{};
    std::memcpy(record.data(), &info.kind, 4);
    if (!kindOnly) {
        std::memcpy(record.data() + 4, &info.code, 4);
        std::memcpy(record.data() + 8, &info.flag, 4);
        record[12] = info.bytes[0];
        record[13] = info.bytes[1];
    }
    return record;
}

} // namespace vx::viewer::nazo
