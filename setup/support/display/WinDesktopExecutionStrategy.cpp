/*
 * Reads the system's displays into desktop models and writes models back as display settings. For
 * loading, the devices are enumerated, their identities are recorded in ids_, and each record is
 * turned into a desktop or mirror display. For executing, Layouter first closes gaps and overlaps,
 * then mirrors and desktop displays are applied, either staged in the registry and put into effect
 * by one final commit, or directly one by one. Mirror displays keep the pointers that ids_ hands
 * out, so an enumeration has to update ids_ before its records are filled in.
 */
#include "setup/support/display/WinDesktopExecutionStrategy.h"

#include "os/PerformanceCounter.h"
#include "setup/support/display/DesktopExceptions.h"
#include "setup/support/display/Layouter.h"

#include <algorithm>

namespace vx::sys::display {

namespace {

using os::display::DevModeRecord;
using os::display::DisplayDeviceRecord;

// The mask names the members of the record that the system is to take into account. Mirrors leave
// out the frequency, which is not set for them.
constexpr std::uint32_t MirrorFields = os::display::FieldPosition | os::display::FieldBitsPerPel |
                                       os::display::FieldPelsWidth | os::display::FieldPelsHeight;
constexpr std::uint32_t DisplayFields = MirrorFields | os::display::FieldDisplayFrequency;

std::string strategyDeviceName(const DisplayId* id) {
    return id == nullptr ? std::string() : id->deviceName();
}

} // namespace

// The numbers are the results of the Windows display change call. One without a case of its own
// keeps its number in the text: -6 gives "Unknown Failure -6".
std::string displayChangeResultName(std::int32_t result) {
    switch (result) {
    case 0:
        return "Success";
    case 1:
        return "Restart Required";
    case -1:
        return "Change Failed";
    case -2:
        return "Bad Mode";
    case -3:
        return "Change Not Updated";
    case -4:
        return "Bad Flags";
    case -5:
        return "Bad Param";
    default:
        return "Unknown Failure " + std::to_string(result);
    }
}

// The interface is held by reference and has to outlive the strategy, whose destructor still
// removes the handler from it.
WinDesktopExecutionStrategy::WinDesktopExecutionStrategy(IWin32DesktopApi& api)
    : Logged("sys::WinDesktopExecutionStrategy"), api_(api) {
    api_.osChanges().addHandler(&forwarder_);
}

WinDesktopExecutionStrategy::~WinDesktopExecutionStrategy() {
    api_.osChanges().removeHandler(&forwarder_);
}

// Each of the four steps enumerates the devices afresh. Desktop displays come before mirrors, so a
// missing primary display ends the load with an exception before that model's mirrors are read.
void WinDesktopExecutionStrategy::load(DesktopInternalModel& registryModel,
                                       DesktopInternalModel& currentModel) {
    loadDesktopDisplays(registryModel, true);
    loadMirrorDisplays(registryModel, true);
    loadDesktopDisplays(currentModel, false);
    loadMirrorDisplays(currentModel, false);
}

// A model without desktop displays is skipped entirely, its mirrors included. Layouter writes the
// new positions through the display rectangles before applyLayout reads them. When the commit of
// the staged model throws because a restart is needed, the dynamic model is not applied.
void WinDesktopExecutionStrategy::execute(DesktopInternalModel& stagedModel,
                                          DesktopInternalModel& dynamicModel) {
    Layouter layouter;
    if (!stagedModel.desktopDisplays().empty()) {
        layouter.layout(stagedModel.attachedDisplayRects(), false);
        applyLayout(stagedModel, true);
    }
    if (!dynamicModel.desktopDisplays().empty()) {
        layouter.layout(dynamicModel.attachedDisplayRects(), false);
        applyLayout(dynamicModel, false);
    }
}

// Does nothing here; loadDesktopDisplays calls it in each attempt, before the records become
// displays.
void WinDesktopExecutionStrategy::onDevicesEnumerated(const std::vector<DisplayDeviceRecord>&,
                                                      const std::vector<GdiDisplayId>&) {}

void WinDesktopExecutionStrategy::pauseBetweenLoads(std::uint32_t milliseconds) {
    os::sleepMilliseconds(milliseconds);
}

// Hands out only the mirroring devices or only the others, as mirroring says, in matching order in
// both vectors: ids[n] belongs to devices[n]. Earlier contents are discarded.
void WinDesktopExecutionStrategy::enumerateDisplayDevices(std::vector<DisplayDeviceRecord>& devices,
                                                          std::vector<GdiDisplayId>& ids,
                                                          bool mirroring) {
    devices.clear();
    ids.clear();
    std::vector<GdiDisplayId> all;
    DisplayDeviceRecord record;
    std::int32_t number = 1;
    for (std::uint32_t index = 0; api_.getDisplayDevice(nullptr, index, record, 0) != 0; ++index) {
        const bool isMirror = (record.stateFlags & os::display::MirroringDriver) != 0;
        const auto signedIndex = static_cast<std::int32_t>(index);
        // Only non-mirroring devices are counted by number, while the index counts them all: a
        // display, a mirror and a display get the numbers 1, -1 and 2 with the indexes 0, 1 and 2.
        const GdiDisplayId id =
            makeGdiDisplayId(record, signedIndex, isMirror ? -1 : number++, signedIndex);
        // The exception abandons the whole enumeration, so ids_ keeps what it held before.
        if (isVgaSave(id)) {
            VX_LOG(Logger::Info) << "the VGA fallback device is present: " << id;
            throw desktop::VgaSaveException();
        }
        all.push_back(id);
        if (isMirror == mirroring) {
            ids.push_back(id);
            devices.push_back(record);
        }
        // A new record for each device keeps values of the previous one from showing through.
        record = DisplayDeviceRecord();
    }
    // Devices of both kinds are recorded, though the caller receives only one kind, so loading
    // mirrors does not drop the desktop displays from the update.
    ids_.update(all);
}

// On failure mode and position are left as they were, so callers can try another source or keep
// their defaults.
bool WinDesktopExecutionStrategy::readDisplaySettings(const char* deviceName,
                                                      std::int32_t modeNumber, DesktopMode& mode,
                                                      DisplayPosition& position) {
    DevModeRecord devmode;
    if (api_.getDisplaySettings(deviceName, modeNumber, devmode) == 0)
        return false;
    mode = DesktopMode{static_cast<std::int32_t>(devmode.pelsWidth),
                       static_cast<std::int32_t>(devmode.pelsHeight),
                       static_cast<std::int32_t>(devmode.bitsPerPel),
                       static_cast<std::int32_t>(devmode.displayFrequency)};
    position = DisplayPosition{devmode.positionX, devmode.positionY};
    return true;
}

// Each attempt builds a scratch model and transfers it only when it has a primary display, so a
// failed attempt leaves the caller's model unchanged. After LoadAttempts attempts without a
// primary the method throws; it does not return null.
DesktopDisplay* WinDesktopExecutionStrategy::loadDesktopDisplays(DesktopInternalModel& model,
                                                                 bool preferRegistry) {
    for (int attempt = 1; attempt <= LoadAttempts; ++attempt) {
        {
            std::vector<DisplayDeviceRecord> devices;
            std::vector<GdiDisplayId> ids;
            enumerateDisplayDevices(devices, ids, false);
            onDevicesEnumerated(devices, ids);
            DesktopInternalModel loaded("loadDesktopDisplays");
            bool primaryFound = false;
            DesktopDisplay* candidate = nullptr;
            for (std::size_t at = 0; at < devices.size(); ++at) {
                DesktopDisplay* display = loaded.addDisplay();
                fillDesktopDisplay(*display, devices[at], ids_.find(ids[at]), preferRegistry);
                primaryFound = primaryFound || display->isPrimary();
                if (display->isAttached() && display->position() == DisplayPosition())
                    candidate = display;
            }
            if (!primaryFound && candidate != nullptr)
                candidate->makePrimary();
            if (loaded.primaryDisplay() != nullptr) {
                DesktopChanges changes;
                // The displays are carried over by updateFrom because loaded ends with this block.
                model.updateFrom(changes, loaded);
            } else {
                VX_LOG(Logger::Warn) << "no primary display in attempt " << attempt << "; waiting "
                                     << LoadPauseMs << " ms";
            }
        }
        // The question goes to the caller's model, so a primary display it already held counts
        // too. The pointer returned belongs to that model, not to the scratch one.
        if (DesktopDisplay* primary = model.primaryDisplay())
            return primary;
        // No pause after the last attempt: nothing follows it but the failure.
        if (attempt < LoadAttempts)
            pauseBetweenLoads(LoadPauseMs);
    }
    throw desktop::NoPrimaryException();
}

// Flags, modes and identity are set first, then mode and position from one source. With
// preferRegistry the stored settings win and the current ones replace them if missing; without it
// the current ones win and the stored ones replace them if unreadable.
void WinDesktopExecutionStrategy::fillDesktopDisplay(DesktopDisplay& display,
                                                     const DisplayDeviceRecord& device,
                                                     GdiDisplayId* id, bool preferRegistry) {
    const std::uint32_t flags = device.stateFlags;
    // Both flags are required: a device marked primary but not attached does not become the
    // primary display.
    if ((flags & os::display::AttachedToDesktop) && (flags & os::display::PrimaryDevice))
        display.makePrimary();
    display.setAttached((flags & os::display::AttachedToDesktop) != 0);
    std::vector<DesktopMode> modes;
    api_.listDisplayModes(device.deviceName, modes);
    sortUniqueModes(modes);
    display.setAvailableModes(modes);
    display.setDisplayId(id);

    DesktopMode stored;
    DisplayPosition storedAt;
    const bool hasStored =
        readDisplaySettings(device.deviceName, os::display::RegistrySettings, stored, storedAt);
    DesktopMode mode;
    DisplayPosition position;
    if (hasStored && preferRegistry) {
        mode = stored;
        position = storedAt;
    } else if (readDisplaySettings(device.deviceName, os::display::CurrentSettings, mode,
                                   position)) {
        if (!hasStored)
            VX_LOG(Logger::Warn) << "no stored settings of " << device.deviceName
                                 << "; the current ones stand in";
    } else if (hasStored) {
        mode = stored;
        position = storedAt;
    } else {
        VX_LOG(Logger::Warn) << "no settings of " << device.deviceName;
        // The display stays in the model with its flags, modes and identity; only mode and
        // position remain unset.
        return;
    }
    display.setMode(mode);
    display.setVirtualMode(mode);
    display.setPosition(position);
}

// The unnamed argument has no effect: mirrors are read from the registry settings for both models.
// There is no retry, and having no mirrors is not an error.
void WinDesktopExecutionStrategy::loadMirrorDisplays(DesktopInternalModel& model, bool) {
    std::vector<DisplayDeviceRecord> devices;
    std::vector<GdiDisplayId> ids;
    enumerateDisplayDevices(devices, ids, true);
    for (std::size_t at = 0; at < devices.size(); ++at)
        fillMirrorDisplay(*model.addMirrorDisplay(), devices[at], ids_.find(ids[at]));
}

void WinDesktopExecutionStrategy::fillMirrorDisplay(MirrorDisplay& mirror,
                                                    const DisplayDeviceRecord& device,
                                                    GdiDisplayId* id) {
    mirror.setEnabled((device.stateFlags & os::display::AttachedToDesktop) != 0);
    DesktopMode mode;
    DisplayPosition position;
    // The result is not checked: without stored settings the mirror gets a default mode. The
    // position is read only because the call delivers it; a mirror does not keep one.
    readDisplaySettings(device.deviceName, os::display::RegistrySettings, mode, position);
    mirror.setMode(mode);
    mirror.setDisplayId(id);
}

// The commit has to come last, since it puts into effect what both steps before it have stored.
// Without staging, each change takes effect with its own call.
void WinDesktopExecutionStrategy::applyLayout(DesktopInternalModel& model, bool staged) {
    VX_LOG(Logger::Verbose) << "applying the layout " << (staged ? "staged" : "dynamically");
    applyMirrorDisplays(model, staged);
    applyDesktopDisplays(model, staged);
    if (staged)
        commitDisplaySettings();
}

void WinDesktopExecutionStrategy::applyMirrorDisplays(DesktopInternalModel& model, bool staged) {
    // UpdateRegistry with NoReset stores the settings and leaves the screen alone until the
    // commit. Flags of 0 change the mode at once without storing it.
    const std::uint32_t flags = staged ? os::display::UpdateRegistry | os::display::NoReset : 0;
    const DesktopDisplay* primary = model.primaryDisplay();
    for (MirrorDisplay* mirror : model.mirrorDisplays()) {
        DevModeRecord devmode;
        devmode.fields = MirrorFields;
        // A mirror clones the primary display; without one there is nothing to clone and it is
        // detached like a disabled one.
        if (mirror->isEnabled() && primary != nullptr) {
            // The size and colour depth come from the primary display, not from the mirror's own
            // stored mode.
            const DesktopMode mode = primary->mode();
            devmode.pelsWidth = static_cast<std::uint32_t>(mode.width);
            devmode.pelsHeight = static_cast<std::uint32_t>(mode.height);
            devmode.bitsPerPel = static_cast<std::uint32_t>(mode.bitsPerPixel);
        } else if (mirror->isEnabled()) {
            VX_LOG(Logger::Warn) << "no primary display for the mirror to clone";
        }
        const std::string name = strategyDeviceName(mirror->displayId());
        VX_LOG(Logger::Debug) << "mirror " << name << " " << devmode.pelsWidth << "x"
                              << devmode.pelsHeight << "x" << devmode.bitsPerPel;
        const std::int32_t result =
            api_.changeDisplaySettings(name.c_str(), &devmode, nullptr, flags, nullptr);
        // A mirror that fails costs only a warning; the remaining mirrors and the desktop displays
        // are still applied.
        if (result != 0)
            VX_LOG(Logger::Warn) << "mirror " << name << ": " << displayChangeResultName(result);
    }
}

void WinDesktopExecutionStrategy::applyDesktopDisplays(DesktopInternalModel& model, bool staged) {
    const std::uint32_t base = staged ? os::display::UpdateRegistry | os::display::NoReset : 0;
    for (DesktopDisplay* display : model.desktopDisplays()) {
        DevModeRecord devmode;
        devmode.fields = DisplayFields;
        std::uint32_t flags = base;
        // A display that is not attached sends the record as constructed, with the same fields
        // marked; Windows takes a zero size given this way as a request to detach the device.
        if (display->isAttached()) {
            const DesktopMode mode = display->mode();
            devmode.pelsWidth = static_cast<std::uint32_t>(mode.width);
            devmode.pelsHeight = static_cast<std::uint32_t>(mode.height);
            devmode.bitsPerPel = static_cast<std::uint32_t>(mode.bitsPerPixel);
            devmode.displayFrequency = static_cast<std::uint32_t>(mode.frequency);
            devmode.positionX = display->position().x;
            devmode.positionY = display->position().y;
            // The flag is added to this display's own copy of the flags, so it does not carry over
            // to the next one.
            if (display->isPrimary())
                flags |= os::display::SetPrimary;
        }
        applyDisplaySettings(*display, devmode, flags);
    }
}

void WinDesktopExecutionStrategy::applyDisplaySettings(const DesktopDisplay& display,
                                                       const DevModeRecord& devmode,
                                                       std::uint32_t flags) {
    const std::string name = strategyDeviceName(display.displayId());
    VX_LOG(Logger::Debug) << name << " at " << devmode.positionX << "," << devmode.positionY << " "
                          << devmode.pelsWidth << "x" << devmode.pelsHeight << "x"
                          << devmode.bitsPerPel << "@" << devmode.displayFrequency;
    const std::int32_t result =
        api_.changeDisplaySettings(name.c_str(), &devmode, nullptr, flags, nullptr);
    // The failure is logged and not passed on, so the other displays are still applied and a
    // staged layout is still committed.
    if (result != 0)
        VX_LOG(Logger::Error) << name << ": " << displayChangeResultName(result);
}

void WinDesktopExecutionStrategy::commitDisplaySettings() {
    VX_LOG(Logger::Debug) << "committing the staged display settings";
    // A call with neither device nor mode makes Windows apply the settings stored in the registry,
    // which brings all staged changes into effect together.
    const std::int32_t result = api_.changeDisplaySettings(nullptr, nullptr, nullptr, 0, nullptr);
    if (result == 0)
        return;
    VX_LOG(Logger::Error) << "commit: " << displayChangeResultName(result);
    // The prompt's answer is not used: the exception tells the caller that a restart is needed
    // whether or not the user agreed to one. Other failures end with the log line above.
    if (result == os::display::ChangeRestart) {
        api_.promptReboot();
        throw MessageException(desktop::RestartNeededCode);
    }
}

} // namespace vx::sys::display
