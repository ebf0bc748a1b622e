#pragma once
// The bridge between the desktop model and the Windows display configuration: it loads desktop
// models from every display device (identity, modes, stored or current settings), and applies a
// model, arranged without overlap, either staged in the registry and committed in one step or
// dynamically. Every Windows call goes through the given IWin32DesktopApi, whose OSChangeEvent it
// forwards to its own subscribers.
//
// Runs on the caller's thread and blocks it, including the pauses between load attempts.

#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "setup/support/display/DesktopInternalModel.h"
#include "setup/support/display/DisplayIdManager.h"
#include "setup/support/display/OSChangeForwarder.h"
#include "setup/support/display/Win32DesktopApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::display {

class IDesktopExecutionStrategy : public EventTemplate<OSChangeEvent>::Source {
public:
    // The first model gets the settings stored in the registry (the current ones where nothing
    // is stored), the second the settings in force.
    virtual void load(DesktopInternalModel& registryModel, DesktopInternalModel& currentModel) = 0;
    // Arranges and applies each model that has a display: the first staged, the second
    // dynamically.
    virtual void execute(DesktopInternalModel& stagedModel, DesktopInternalModel& dynamicModel) = 0;
};

// "Success", "Restart Required", ..., "Unknown Failure <value>".
std::string displayChangeResultName(std::int32_t result);

class WinDesktopExecutionStrategy : public IDesktopExecutionStrategy, public Logger::Logged {
public:
    // Three loads without a primary display give NoPrimaryException; the pause after each.
    static constexpr std::uint32_t LoadPauseMs = 1000;
    static constexpr int LoadAttempts = 3;

    // The api must outlive the strategy.
    explicit WinDesktopExecutionStrategy(IWin32DesktopApi& api);
    ~WinDesktopExecutionStrategy() override;

    void load(DesktopInternalModel& registryModel, DesktopInternalModel& currentModel) override;
    void execute(DesktopInternalModel& stagedModel, DesktopInternalModel& dynamicModel) override;

    // Appends one mirror display per mirroring device, with its stored settings.
    virtual void loadMirrorDisplays(DesktopInternalModel& model, bool preferRegistry);
    virtual void onDevicesEnumerated(const std::vector<os::display::DisplayDeviceRecord>& devices,
                                     const std::vector<GdiDisplayId>& ids);
    // Fills the model's desktop displays and answers its primary display.
    virtual DesktopDisplay* loadDesktopDisplays(DesktopInternalModel& model, bool preferRegistry);

    void applyLayout(DesktopInternalModel& model, bool staged);

protected:
    // The pause between load attempts; tests shorten it.
    virtual void pauseBetweenLoads(std::uint32_t milliseconds);

private:
    // The devices and their identities; mirroring ones only when wanted. Throws
    // VgaSaveException when the VGA fallback device is among them.
    void enumerateDisplayDevices(std::vector<os::display::DisplayDeviceRecord>& devices,
                                 std::vector<GdiDisplayId>& ids, bool mirroring);
    bool readDisplaySettings(const char* deviceName, std::int32_t modeNumber, DesktopMode& mode,
                             DisplayPosition& position);
    void fillDesktopDisplay(DesktopDisplay& display, const os::display::DisplayDeviceRecord& device,
                            GdiDisplayId* id, bool preferRegistry);
    void fillMirrorDisplay(MirrorDisplay& mirror, const os::display::DisplayDeviceRecord& device,
                           GdiDisplayId* id);
    void applyMirrorDisplays(DesktopInternalModel& model, bool staged);
    void applyDesktopDisplays(DesktopInternalModel& model, bool staged);
    void applyDisplaySettings(const DesktopDisplay& display,
                              const os::display::DevModeRecord& devmode, std::uint32_t flags);
    void commitDisplaySettings();

    IWin32DesktopApi& api_;
    DisplayIdManager ids_;
    OSChangeForwarder forwarder_{*this};
};

} // namespace vx::sys::display
