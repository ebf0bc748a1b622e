#pragma once
// The tray utility's connection to the add-on library: subscribes to its product ids and
// registers its callbacks whenever the library has loaded, drops them before it goes, and
// answers the monitor's panel reports with brightness and rotation.
//
// The callbacks run on the pump thread, inside vxPumpMessages; the switches are written by the
// main thread and read here.

#include "monitor-tools/annex/ApiDllLoader.h"
#include "monitor-tools/tray/settings/VxSettings.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace vx::app::tray {

// The settings in force: the switches change while the program runs, the table is set before
// the pump thread starts.
struct TraySettings {
    std::atomic<bool> autoBrightness{false};
    std::atomic<bool> autoRotate{true};
    monitortools::VxSettings table;

    void apply(const monitortools::VxSettings& settings) {
        autoBrightness = settings.autoBrightness;
        autoRotate = settings.autoRotate;
        table = settings;
    }
};

class AnnexMonLoadNotifier final : public annex::LoadNotifiable {
public:
    AnnexMonLoadNotifier(const std::vector<std::uint32_t>& pids, const TraySettings& settings);
    // Lets go of the library first; the pump thread must have ended.
    ~AnnexMonLoadNotifier() override;

    void onApiLoaded() override;
    void onApiUnload() override;

    static void OnAnnexCallback(annex::VX_COOKIE cookie, std::uint32_t kind,
                                annex::NazoDisplay display, std::uint32_t extra);
    // The cookie is the notifier.
    static void OnAnnexPanelSettings(annex::VX_COOKIE cookie, annex::NazoDisplay display,
                                     const annex::PanelSettings* settings);

private:
    // The tests' view of its state.
    friend struct AnnexMonLoadNotifierTestAccess;

    void onPanelSettings(annex::NazoDisplay display, const annex::PanelSettings& settings);

    std::map<annex::NazoDisplay, std::map<std::uint32_t, std::uint32_t>> nazoPropertiesMap_;
    const std::vector<std::uint32_t>& pids_;
    const TraySettings& settings_;
};

} // namespace vx::app::tray
