/*
 * Ties the tray's settings to what the add-on library reports. onApiLoaded() subscribes the
 * product ids and registers two callbacks, and onApiUnload() undoes that. A newly added display is
 * dumped and asked for its panel properties; panel reports reach onPanelSettings(), which logs
 * them and may set brightness and rotation.
 */
#include "monitor-tools/tray/AnnexMonLoadNotifier.h"

#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/AnnexText.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/tray/DisplayDump.h"
#include "monitor-tools/tray/TrayRules.h"

namespace vx::app::tray {

using namespace annex;

AnnexMonLoadNotifier::AnnexMonLoadNotifier(const std::vector<std::uint32_t>& pids,
                                           const TraySettings& settings)
    : pids_(pids), settings_(settings) {}

AnnexMonLoadNotifier::~AnnexMonLoadNotifier() {
    onApiUnload();
}

void AnnexMonLoadNotifier::onApiLoaded() {
    VX_ANNEX_CHECK(!VX_FAILED(
        noDllAsOk(vxSubscribePids(pids_.data(), static_cast<std::int32_t>(pids_.size()), 0))));
    VX_ANNEX_CHECK(
        !VX_FAILED(noDllAsOk(vxRegisterNazoDisplayNotification(&OnAnnexCallback, nullptr, 0))));
    VX_ANNEX_CHECK(
        !VX_FAILED(noDllAsOk(vxRegisterPanelSettingsHandler(&OnAnnexPanelSettings, this))));
}

void AnnexMonLoadNotifier::onApiUnload() {
    VX_ANNEX_CHECK(
        !VX_FAILED(noDllAsOk(vxUnRegisterNazoDisplayNotification(&OnAnnexCallback, nullptr, 0))));
    VX_ANNEX_CHECK(!VX_FAILED(noDllAsOk(vxUnSubscribePids(nullptr, -1, 0))));
    // The handler's cookie is this object: it must not stay registered past it.
    vxUnRegisterPanelSettingsHandler(&OnAnnexPanelSettings, this);
}

// Registered with a null cookie, so it has no notifier to reach and works from its arguments
// alone.
void AnnexMonLoadNotifier::OnAnnexCallback(VX_COOKIE, std::uint32_t kind, NazoDisplay display,
                                           std::uint32_t) {
    if (display != nullptr && kind == NC_NAZODISPLAY_ADDED) {
        dumpDisplay(display);
        vxRequestPanelProperties(display);
    }
    if (kind == NC_UNLOADAPI)
        RequestUnloadApiDll();
}

void AnnexMonLoadNotifier::OnAnnexPanelSettings(VX_COOKIE cookie, NazoDisplay display,
                                                const PanelSettings* settings) {
    auto* notifier = static_cast<AnnexMonLoadNotifier*>(cookie);
    VX_ANNEX_CHECK(notifier != nullptr && settings != nullptr);
    if (notifier != nullptr && settings != nullptr)
        notifier->onPanelSettings(display, *settings);
}

void AnnexMonLoadNotifier::onPanelSettings(NazoDisplay display, const PanelSettings& settings) {
    auto& known = nazoPropertiesMap_[display];
    std::map<std::uint32_t, std::uint32_t> report;
    // The report holds this event's values alone, while the map gathers the latest value of each
    // property over all events of the display. A property that occurs twice in one event keeps its
    // last value and is reported once.
    for (const PanelSetting& entry : panelEntries(settings)) {
        report[entry.property] = entry.value;
        known[entry.property] = entry.value;
    }
    // An update request without entries brings no news and stops here, before the log and the
    // rotation. An event from another source goes on even when it is empty, since its state alone
    // may call for a rotation.
    if (settings.eventSource == PES_UpdateRequest && report.empty())
        return;
    diagnostics() << panelEventLine(settings.eventSource, settings.eventState) << std::flush;
    for (const auto& [property, value] : report) {
        diagnostics() << panelReportLine(property, value) << std::flush;
        if (settings_.autoBrightness && property == PP_LightSensor)
            vxSetPanelProperty(display, PP_Brightness, brightnessForLight(settings_.table, value));
    }
    if (settings_.autoRotate) {
        // The rotation follows from the event's state and not from the entries; a state that maps
        // to no rotation leaves the display as it is.
        if (const auto rotation = rotationForEventState(settings.eventState))
            vxSetRotation(display, DisplayCallFlag, *rotation);
    }
}

} // namespace vx::app::tray
