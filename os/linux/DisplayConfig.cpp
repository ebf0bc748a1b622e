// The modelled display configuration: the devices a test seeded, their stored and current
// settings, and the change calls applied to them as the platform applies them: a call with
// CDS_UPDATEREGISTRY stores the settings, one with CDS_NORESET only stages them for the commit
// (the call without device and mode), and any other applies them at once. A width or height of
// 0 detaches the device; CDS_SET_PRIMARY makes it the primary one.

#include "os/DisplayConfig.h"

#include "os/Error.h"
#include "os/linux/DisplayModel.h"
#include "os/linux/SystemRoot.h"
#include "os/linux/WindowBroadcast.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vx::os {

namespace linux_backend {

namespace {

// Held for the whole life of a DisplayModelAccess and shared by the threads of this process only.
// Being recursive, it lets a thread that already has one open make another. Each reads its own
// copy of the file, so with nested changes the outer one writes last.
std::recursive_mutex displayLock;

std::string displayFile() {
    return systemRoot() + "/displays";
}

} // namespace

// Every access reads the whole model from the file again, so nothing is cached between calls. A
// file that cannot be opened yields empty text for the parser.
DisplayModelAccess::DisplayModelAccess() {
    displayLock.lock();
    std::ifstream input(displayFile(), std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    state_ = parseDisplayModel(text.str());
}

// Writes the model back only if changed() was called; an edit made without that call is lost. The
// stream is a temporary, closed at the end of its statement, so the file is complete before the
// lock lets the next reader in.
DisplayModelAccess::~DisplayModelAccess() {
    if (changed_ && makeDirectories(systemRoot())) {
        std::ofstream(displayFile(), std::ios::binary | std::ios::trunc)
            << formatDisplayModel(state_);
    }
    displayLock.unlock();
}

} // namespace linux_backend

namespace display {

namespace {

using linux_backend::DisplayModelAccess;
using linux_backend::DisplayModelState;
using testing::ModelDisplayDevice;
using testing::ModelDisplaySettings;

// Desktop windows of other programs are numbered apart from the process's own hidden windows.
constexpr std::uintptr_t DesktopWindowBase = 0x7D000000;

// Size must be at least 1. The buffer is zeroed first and its last byte is left alone, so the text
// is always terminated: a 40-byte name in a 32-byte field keeps its first 31 bytes.
void copyText(char* to, std::size_t size, const std::string& from) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

// The name must not be null, and it is matched exactly. The pointer leads into the state's device
// list, so it is usable only while the access object lives.
ModelDisplayDevice* findDevice(DisplayModelState& state, const char* name) {
    for (ModelDisplayDevice& device : state.devices) {
        if (device.name == name)
            return &device;
    }
    return nullptr;
}

// Clearing the flag everywhere before setting it keeps a single primary device.
void makePrimary(DisplayModelState& state, ModelDisplayDevice& primary) {
    for (ModelDisplayDevice& device : state.devices)
        device.stateFlags &= ~PrimaryDevice;
    primary.stateFlags |= PrimaryDevice;
}

// Applies settings to the device's current configuration; true when anything changed.
bool applyCurrent(DisplayModelState& state, ModelDisplayDevice& device,
                  const ModelDisplaySettings& settings, bool primary) {
    // A copy taken before the edits, to be compared at the end. Only this device counts: applying
    // 1920x1080 to a device already set that way returns false, and callers then announce nothing.
    const ModelDisplayDevice before = device;
    if (!settings.present || settings.width == 0 || settings.height == 0) {
        // A detached device cannot stay primary, and the primary argument is ignored on this path.
        // No other device is promoted in its place.
        device.stateFlags &= ~(AttachedToDesktop | PrimaryDevice);
        device.current = ModelDisplaySettings();
    } else {
        device.stateFlags |= AttachedToDesktop;
        device.current = settings;
        if (primary)
            makePrimary(state, device);
    }
    const auto same = [](const ModelDisplaySettings& a, const ModelDisplaySettings& b) {
        return a.present == b.present && a.width == b.width && a.height == b.height &&
               a.bitsPerPixel == b.bitsPerPixel && a.frequency == b.frequency && a.x == b.x &&
               a.y == b.y;
    };
    return before.stateFlags != device.stateFlags || !same(before.current, device.current);
}

// The settings of a change record: the fields it names, the device's current values elsewhere.
ModelDisplaySettings settingsOf(const DevModeRecord& mode, const ModelDisplayDevice& device) {
    // Starts from the current settings, not the stored ones. A record that names only a width of
    // 1280, applied to a device at 1920x1080, gives 1280x1080.
    ModelDisplaySettings settings = device.current;
    settings.present = true;
    if (mode.fields & FieldPelsWidth)
        settings.width = static_cast<std::int32_t>(mode.pelsWidth);
    if (mode.fields & FieldPelsHeight)
        settings.height = static_cast<std::int32_t>(mode.pelsHeight);
    if (mode.fields & FieldBitsPerPel)
        settings.bitsPerPixel = static_cast<std::int32_t>(mode.bitsPerPel);
    if (mode.fields & FieldDisplayFrequency)
        settings.frequency = static_cast<std::int32_t>(mode.displayFrequency);
    if (mode.fields & FieldPosition) {
        settings.x = mode.positionX;
        settings.y = mode.positionY;
    }
    return settings;
}

// Reports the primary device's colour depth and size, with the width in the low 16 bits and the
// height in the next 16: 1920x1080 becomes 0x04380780. Without a primary device both values are 0.
void announceChange(const DisplayModelState& state) {
    for (const ModelDisplayDevice& device : state.devices) {
        if (device.stateFlags & PrimaryDevice) {
            linux_backend::postToTopLevelWindows(
                WmDisplayChange, static_cast<std::uintptr_t>(device.current.bitsPerPixel),
                static_cast<std::intptr_t>((device.current.width & 0xFFFF) |
                                           ((device.current.height & 0xFFFF) << 16)));
            return;
        }
    }
    linux_backend::postToTopLevelWindows(WmDisplayChange, 0, 0);
}

// Brings the stored settings of each staged device into effect and announces the whole batch with
// one message at most. Staging two monitors and then committing therefore moves both before
// windows hear of it. A staged name that no longer matches a device is skipped.
std::int32_t commit(DisplayModelState& state) {
    bool changed = false;
    for (const std::string& name : state.staged) {
        if (ModelDisplayDevice* device = findDevice(state, name.c_str()))
            changed |= applyCurrent(state, *device, device->registry, name == state.stagedPrimary);
    }
    state.staged.clear();
    state.stagedPrimary.clear();
    if (changed)
        announceChange(state);
    return ChangeSuccessful;
}

// The first entry for the device decides the outcome; a device without an entry succeeds.
std::int32_t configuredResult(const DisplayModelState& state, const std::string& name) {
    for (const auto& [device, result] : state.results) {
        if (device == name)
            return result;
    }
    return ChangeSuccessful;
}

// Undoes the numbering of topLevelWindows: handle 0x7D000008 gives (8 / 4) = index 2. The handle
// must not lie below the base, or the subtraction wraps around.
std::size_t desktopWindowIndex(window::WindowHandle window) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(window) - DesktopWindowBase) /
                                    4);
}

testing::ModelDesktopWindow* findDesktopWindow(DisplayModelState& state,
                                               window::WindowHandle window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    // Turns away values that topLevelWindows could not have produced. For example, 0x7D000006 lies
    // 6 past the base, which is not a multiple of 4.
    if (value < DesktopWindowBase || (value - DesktopWindowBase) % 4 != 0)
        return nullptr;
    const std::size_t index = desktopWindowIndex(window);
    return index < state.windows.size() ? &state.windows[index] : nullptr;
}

} // namespace

// A caller counts index up from 0 until the result is 0, which marks the end of the list. The
// record is written only on success.
int enumDisplayDevices(const char* deviceName, std::uint32_t index, DisplayDeviceRecord& device,
                       std::uint32_t) {
    DisplayModelAccess access;
    // The monitors of an adapter are not modelled.
    if (deviceName != nullptr || index >= access.state().devices.size()) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const ModelDisplayDevice& model = access.state().devices[index];
    copyText(device.deviceName, sizeof device.deviceName, model.name);
    copyText(device.deviceString, sizeof device.deviceString, model.description);
    copyText(device.deviceId, sizeof device.deviceId, model.id);
    copyText(device.deviceKey, sizeof device.deviceKey, model.key);
    device.stateFlags = model.stateFlags;
    return 1;
}

// A device must be named; null is refused like an unknown name. On failure the record is left as
// it was.
int enumDisplaySettings(const char* deviceName, std::int32_t modeNumber, DevModeRecord& mode) {
    DisplayModelAccess access;
    const ModelDisplayDevice* device =
        deviceName == nullptr ? nullptr : findDevice(access.state(), deviceName);
    if (device == nullptr) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const auto fill = [&](std::int32_t width, std::int32_t height, std::int32_t bits,
                          std::int32_t frequency) {
        mode.fields = FieldPelsWidth | FieldPelsHeight | FieldBitsPerPel | FieldDisplayFrequency;
        mode.pelsWidth = static_cast<std::uint32_t>(width);
        mode.pelsHeight = static_cast<std::uint32_t>(height);
        mode.bitsPerPel = static_cast<std::uint32_t>(bits);
        mode.displayFrequency = static_cast<std::uint32_t>(frequency);
    };
    // These two special numbers must be recognised before the range check below, which refuses
    // negative numbers; on Windows they are -1 and -2.
    if (modeNumber == CurrentSettings || modeNumber == RegistrySettings) {
        const ModelDisplaySettings& settings =
            modeNumber == CurrentSettings ? device->current : device->registry;
        if (!settings.present) {
            setLastError(ErrorFileNotFound);
            return 0;
        }
        fill(settings.width, settings.height, settings.bitsPerPixel, settings.frequency);
        // Only a configuration in use or stored has a place on the desktop, so listed modes come
        // back without this field.
        mode.fields |= FieldPosition;
        mode.positionX = settings.x;
        mode.positionY = settings.y;
        return 1;
    }
    if (modeNumber < 0 || static_cast<std::size_t>(modeNumber) >= device->modes.size()) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const testing::ModelDisplayMode& listed = device->modes[static_cast<std::size_t>(modeNumber)];
    fill(listed.width, listed.height, listed.bitsPerPixel, listed.frequency);
    return 1;
}

std::int32_t changeDisplaySettings(const char* deviceName, const DevModeRecord* mode,
                                   window::WindowHandle, std::uint32_t flags, void*) {
    DisplayModelAccess access;
    // Marked at the start because every call is logged, including those that fail, and the log is
    // part of the saved state.
    access.changed();
    DisplayModelState& state = access.state();
    testing::DisplayChangeCall call;
    call.deviceName = deviceName == nullptr ? std::string() : std::string(deviceName);
    call.hasMode = mode != nullptr;
    call.flags = flags;
    // Null both when no name was given and when the name is unknown; the branches below tell the
    // two apart where it matters.
    ModelDisplayDevice* device = deviceName == nullptr ? nullptr : findDevice(state, deviceName);
    if (mode != nullptr) {
        // The log keeps the field mask beside the raw values, so a test can tell which of them the
        // caller meant to apply.
        call.fields = mode->fields;
        call.settings = settingsOf(*mode, device != nullptr ? *device : ModelDisplayDevice());
        // What the caller asked for, not what the device had.
        call.settings.width = static_cast<std::int32_t>(mode->pelsWidth);
        call.settings.height = static_cast<std::int32_t>(mode->pelsHeight);
        call.settings.bitsPerPixel = static_cast<std::int32_t>(mode->bitsPerPel);
        call.settings.frequency = static_cast<std::int32_t>(mode->displayFrequency);
        call.settings.x = mode->positionX;
        call.settings.y = mode->positionY;
    }
    call.result = configuredResult(state, call.deviceName);
    // A preset failure ends the call here: nothing is stored, staged or applied, but the call is
    // still logged.
    if (call.result == ChangeSuccessful) {
        if (deviceName == nullptr && mode == nullptr) {
            // Neither device nor mode is the commit call. A mode without a device name falls into
            // the next branch and is refused.
            call.result = commit(state);
        } else if (device == nullptr || (mode != nullptr && mode->size != sizeof(DevModeRecord))) {
            call.result = ChangeBadParam;
        } else {
            // A named device without a mode returns to its stored settings.
            const ModelDisplaySettings settings =
                mode == nullptr ? device->registry : settingsOf(*mode, *device);
            if (flags & UpdateRegistry)
                device->registry = settings;
            if (flags & NoReset) {
                // Only the name is staged, and once per device. The commit reads the stored
                // settings, so the values passed here take part in it only if UpdateRegistry saved
                // them above.
                if (std::find(state.staged.begin(), state.staged.end(), device->name) ==
                    state.staged.end())
                    state.staged.push_back(device->name);
                if (flags & SetPrimary)
                    state.stagedPrimary = device->name;
            } else if (applyCurrent(state, *device, settings, (flags & SetPrimary) != 0)) {
                // Reached only when the device's state really changed, so repeating the same
                // settings sends no message.
                announceChange(state);
            }
        }
    }
    // Logged last, so that the entry holds the final result.
    state.calls.push_back(call);
    return call.result;
}

// Shows nothing: it counts the prompt and gives the answer held in the model.
int promptReboot() {
    DisplayModelAccess access;
    access.changed();
    ++access.state().promptCount;
    return access.state().promptAnswer;
}

// Returns an error code directly instead of setting the last error, with 0 for success. A
// privilege that is not held cannot be switched, and the model then stays unchanged.
std::uint32_t setShutdownPrivilege(bool enabled) {
    DisplayModelAccess access;
    if (!access.state().privilegeHeld)
        return 1300;
    access.changed();
    access.state().privilegeEnabled = enabled;
    return 0;
}

// The privilege must be enabled in the model first, which setShutdownPrivilege(true) does. A
// restart is only noted, not carried out, and refused requests leave no trace in the list.
bool initiateRestart(std::uint32_t timeoutSeconds, bool forceApplicationsClosed) {
    DisplayModelAccess access;
    if (!access.state().privilegeEnabled) {
        setLastError(ErrorAccessDenied);
        return false;
    }
    // A nonzero value in the model makes an otherwise permitted restart fail with that error.
    if (access.state().restartError != 0) {
        setLastError(access.state().restartError);
        return false;
    }
    access.changed();
    access.state().restarts.push_back({timeoutSeconds, forceApplicationsClosed});
    return true;
}

// Counts the broadcast for tests; no window receives a message.
bool broadcastEnvironmentChange() {
    DisplayModelAccess access;
    access.changed();
    ++access.state().environmentBroadcasts;
    return true;
}

// Handles are computed from list positions: the first window is 0x7D000000, the third 0x7D000008.
// A handle therefore stands for a position, and changing the list can make it mean another window.
std::vector<window::WindowHandle> topLevelWindows() {
    DisplayModelAccess access;
    std::vector<window::WindowHandle> windows;
    for (std::size_t index = 0; index < access.state().windows.size(); ++index)
        windows.push_back(reinterpret_cast<window::WindowHandle>(DesktopWindowBase + index * 4));
    return windows;
}

bool isWindowVisible(window::WindowHandle window) {
    DisplayModelAccess access;
    const testing::ModelDesktopWindow* found = findDesktopWindow(access.state(), window);
    return found != nullptr && found->visible;
}

// The caller must fill in placement.length beforehand, or the call is refused. An unknown window
// is reported ahead of a wrong length, and placement is not written on failure.
bool getWindowPlacement(window::WindowHandle window, WindowPlacement& placement) {
    DisplayModelAccess access;
    const testing::ModelDesktopWindow* found = findDesktopWindow(access.state(), window);
    if (found == nullptr || found->placementUnreadable || placement.length != sizeof placement) {
        setLastError(found == nullptr ? 1400u : ErrorInvalidParameter);
        return false;
    }
    placement.showCmd = found->showCmd;
    placement.left = found->left;
    placement.top = found->top;
    placement.right = found->right;
    placement.bottom = found->bottom;
    return true;
}

// A window marked placementUnreadable can still be moved, as that mark is not tested here.
bool setWindowPlacement(window::WindowHandle window, const WindowPlacement& placement) {
    DisplayModelAccess access;
    testing::ModelDesktopWindow* found = findDesktopWindow(access.state(), window);
    if (found == nullptr || placement.length != sizeof placement) {
        setLastError(found == nullptr ? 1400u : ErrorInvalidParameter);
        return false;
    }
    access.changed();
    found->showCmd = placement.showCmd;
    found->left = placement.left;
    found->top = placement.top;
    found->right = placement.right;
    found->bottom = placement.bottom;
    // Adds a log entry for each successful call, even when the placement is the same as before, so
    // tests can check the order of the calls.
    access.state().placements.emplace_back(desktopWindowIndex(window), placement.showCmd);
    return true;
}

} // namespace display

} // namespace vx::os
