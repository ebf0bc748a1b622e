/*
 * Gives each served monitor its own on-screen display. OsdAnnex registers a factory per product
 * id; a factory builds an OsdNazo, which passes the monitor's reports to its controller, and the
 * controller drives the dialog. Display changes go straight to the dialog, which places itself
 * anew. The desktop is held by reference and must outlive these objects.
 */
#include "monitor-tools/osd/OsdAnnex.h"

#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/AnnexText.h"
#include "monitor-tools/annex/Diagnostics.h"

namespace vx::annex {

// The dialog serves the controller as view, control and timer at once. It is declared before the
// controller, so it is built first and destroyed last, as the controller's references need.
OsdNazo::OsdNazo(NazoDisplay display, app::trayui::IOsdDesktop& desktop,
                 const std::string& settingsPath)
    : Nazo(display), dialog_(desktop, display, settingsPath),
      controller_(dialog_, dialog_, dialog_) {
    vxEnableVextrelOSD(display, 0);
    dialog_.reposition();
}

OsdNazo::~OsdNazo() = default;

void OsdNazo::onPanelSettings(const PanelSettings& settings) {
    // The monitor's own display is kept off whenever its Up or Down button is used; this is the
    // display whose buttons were pressed.
    if (settings.eventSource == PES_UpButton || settings.eventSource == PES_DownButton)
        vxEnableVextrelOSD(display(), 0);
    controller_.handle(settings);
}

void OsdNazo::onDisplayChanged(std::uint32_t kind, std::uint32_t) {
    if (kind == NC_NAZODISPLAY_ADDED || kind == NC_NAZODISPLAY_CHANGED)
        dialog_.reposition();
}

OsdAnnex::OsdAnnex(const std::vector<std::uint32_t>& pids, std::string prefix,
                   app::trayui::IOsdDesktop& desktop, std::string settingsPath)
    : prefix_(std::move(prefix)), desktop_(desktop), settingsPath_(std::move(settingsPath)) {
    for (const std::uint32_t pid : pids)
        factories_[pid] = [this](NazoDisplay display) { return createOsdNazo(display); };
    // Runs after the loop, so with a prefix the filtered factory replaces a plain one stored there
    // for the generic id.
    if (!prefix_.empty())
        factories_[GenericPid] = [this](NazoDisplay display) {
            return createPrefixedOsdNazo(display);
        };
}

// The display objects go while the factories' owner still exists.
OsdAnnex::~OsdAnnex() = default;

std::unique_ptr<Nazo> OsdAnnex::createOsdNazo(NazoDisplay display) {
    return std::make_unique<OsdNazo>(display, desktop_, settingsPath_);
}

std::unique_ptr<Nazo> OsdAnnex::createPrefixedOsdNazo(NazoDisplay display) {
    const NazoId id = getNazoId(display);
    const std::string serial = id.serial;
    // Searching back from position 0 tests for a leading prefix: "AB" accepts "AB12" but not
    // "1AB2".
    if (serial.rfind(prefix_, 0) != 0) {
        diagnostics() << "Ignoring device with generic pid (" << serial
                      << ") as serial prefix does not match " << prefix_ << std::endl;
        return nullptr;
    }
    return createOsdNazo(display);
}

} // namespace vx::annex
