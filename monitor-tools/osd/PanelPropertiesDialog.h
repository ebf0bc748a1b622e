#pragma once
// The on-screen display of one display: a level bar that always shows the brightness, placed
// centred near the bottom of its monitor, hidden by the controller's timeout. Implements the
// View, Control and Timer interfaces over the display's window.
//
// All on the thread that runs the program's message loop and pumps the add-on library.

#include "monitor-tools/annex/AnnexApi.h"
#include "monitor-tools/osd/OsdWindow.h"
#include "monitor-tools/osd/PanelProperties.h"

#include <memory>
#include <string>

namespace vx::app::trayui {

class PanelPropertiesDialog : public tk::gui::PanelProperties::View,
                              public tk::gui::PanelProperties::Control,
                              public tk::gui::PanelProperties::Timer,
                              private IOsdWindowEvents {
public:
    using PanelProperties = tk::gui::PanelProperties;

    static constexpr int DialogTemplate = 280;
    static constexpr int LevelBarItem = 1118;
    static constexpr std::uint32_t LevelRange = 200;
    static constexpr int CountdownTicks = 5;
    static constexpr std::uint32_t TimerId = 1;
    static constexpr std::uint32_t CancelCommand = 2;
    static constexpr std::uint32_t CloseCommand = 8;
    static constexpr std::uint32_t BrightnessDownCommand = 1122;
    static constexpr std::uint32_t BrightnessUpCommand = 1123;

    // `settingsPath` is the settings file whose AUTO_BRIGHTNESS keeps the display hidden.
    PanelPropertiesDialog(IOsdDesktop& desktop, annex::NazoDisplay display,
                          std::string settingsPath);
    ~PanelPropertiesDialog() override;

    bool show(PanelProperties::Setting property, const PanelProperties::Values& values) override;
    void hide() override;
    void setCloseHandler(PanelProperties::Handler handler, void* context) override;
    void change(PanelProperties::Setting property, PanelProperties::Direction direction) override;
    void setTimeoutHandler(PanelProperties::Handler handler, void* context) override;
    void restart() override;
    // Places the window for the display's current mode; false (and hidden) when it has none.
    virtual bool reposition();

    // The bar position of a value: its place between minimum and maximum scaled to 0..200.
    static std::uint32_t levelOf(const PanelProperties::Value& value);
    // The value one step up or down; the step is a thirtieth of the range, at least 1.
    static std::uint32_t steppedValue(const PanelProperties::Value& value,
                                      PanelProperties::Direction direction);

private:
    void onCloseRequest() override;
    bool onCommand(std::uint32_t command) override;
    void onTimer(std::uint32_t timerId) override;
    bool windowExists() const;
    void closeWindow();

    IOsdDesktop& desktop_;
    std::unique_ptr<IOsdWindow> window_;
    annex::NazoDisplay display_;
    std::string settingsPath_;
    int countdown_ = 0;
    PanelProperties::Handler timeoutHandler_ = nullptr;
    PanelProperties::Handler closeHandler_ = nullptr;
    void* context_ = nullptr;
    bool armed_ = false;
    PanelProperties::Values values_;
};

} // namespace vx::app::trayui
