// The monitor's panel-settings reports, as the add-on library hands them over, through the
// on-screen display's controller: the ranges it derives must keep the bar and the steps inside
// their ends whatever the report holds.

#include "monitor-tools/osd/OsdController.h"
#include "monitor-tools/osd/PanelPropertiesDialog.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using vx::tk::gui::PanelProperties;

class FuzzPanel final : public PanelProperties::View,
                        public PanelProperties::Control,
                        public PanelProperties::Timer {
public:
    bool show(PanelProperties::Setting, const PanelProperties::Values& values) override {
        for (const auto& [setting, value] : values) {
            if (vx::app::trayui::PanelPropertiesDialog::levelOf(value) > 200)
                __builtin_trap();
        }
        return shown = !shown;
    }
    void hide() override {}
    void setCloseHandler(PanelProperties::Handler, void*) override {}
    void change(PanelProperties::Setting, PanelProperties::Direction) override {}
    void setTimeoutHandler(PanelProperties::Handler, void*) override {}
    void restart() override {}
    bool shown = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPanel panel;
    vx::tk::gui::OsdController controller(panel, panel, panel);
    // The input is cut into reports of at most 64 bytes: source, state, then entries of
    // property and value, 8 bytes each.
    for (std::size_t offset = 0; offset + 2 <= size; offset += 64) {
        const std::size_t length = std::min<std::size_t>(64, size - offset);
        std::vector<vx::annex::PanelSetting> entries((length - 2) / 8);
        if (!entries.empty())
            std::memcpy(entries.data(), data + offset + 2, entries.size() * 8);
        const vx::annex::PanelSettings report{data[offset] % 7u, data[offset + 1] % 7u,
                                              entries.empty() ? nullptr : entries.data(),
                                              static_cast<std::uint32_t>(entries.size())};
        controller.handle(report);
        for (const auto& [setting, value] : controller.values()) {
            for (const auto direction : {PanelProperties::Up, PanelProperties::Down}) {
                const std::uint32_t stepped =
                    vx::app::trayui::PanelPropertiesDialog::steppedValue(value, direction);
                if (value.minimum <= value.maximum && value.value <= value.maximum &&
                    value.value >= value.minimum &&
                    (stepped < value.minimum || stepped > value.maximum))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
