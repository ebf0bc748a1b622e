#pragma once
// The on-screen display program's add-on client: one display object with its own on-screen
// display and state machine for every display of its product ids.

#include "monitor-tools/annex/Annex.h"
#include "monitor-tools/osd/OsdController.h"
#include "monitor-tools/osd/OsdWindow.h"
#include "monitor-tools/osd/PanelPropertiesDialog.h"

#include <string>
#include <vector>

namespace vx::annex {

// The product id of the TQ415 monitor ("0100FF03" read as hexadecimal), and the generic one
// whose displays are told apart by their serial prefix.
constexpr std::uint32_t Tq415Pid = 0x0100FF03;
constexpr std::uint32_t GenericPid = 0x0100FF00;

class OsdNazo final : public Nazo {
public:
    OsdNazo(NazoDisplay display, app::trayui::IOsdDesktop& desktop,
            const std::string& settingsPath);
    ~OsdNazo() override;

    void tick() override {}
    void onPanelSettings(const PanelSettings& settings) override;
    void onDisplayChanged(std::uint32_t kind, std::uint32_t extra) override;

private:
    app::trayui::PanelPropertiesDialog dialog_;
    tk::gui::OsdController controller_;
};

class OsdAnnex final : public Annex {
public:
    // Shows the displays of those product ids, and, with a serial prefix, the displays of the
    // generic product id whose serial text begins with it.
    OsdAnnex(const std::vector<std::uint32_t>& pids, std::string prefix,
             app::trayui::IOsdDesktop& desktop, std::string settingsPath);
    ~OsdAnnex() override;

private:
    std::unique_ptr<Nazo> createOsdNazo(NazoDisplay display);
    std::unique_ptr<Nazo> createPrefixedOsdNazo(NazoDisplay display);

    std::string prefix_;
    app::trayui::IOsdDesktop& desktop_;
    std::string settingsPath_;
};

} // namespace vx::annex
