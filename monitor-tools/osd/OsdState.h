#pragma once
// The on-screen display's states: nothing shown, or the brightness, contrast or gamma display.
// Each event answers the state that follows, or null to stay; the controller owns the current
// state and replaces it when a new one follows.

#include "monitor-tools/osd/PanelProperties.h"

#include <memory>

namespace vx::tk::gui {

class OsdState {
public:
    using PanelProperties = tk::gui::PanelProperties;

    OsdState(PanelProperties::View& view, PanelProperties::Control& control,
             const PanelProperties::Values& values, bool sticky);
    virtual ~OsdState() = default;
    OsdState(const OsdState&) = delete;
    OsdState& operator=(const OsdState&) = delete;

    virtual std::unique_ptr<OsdState> onOsdButton() = 0;
    virtual std::unique_ptr<OsdState> onUpButton() = 0;
    virtual std::unique_ptr<OsdState> onDownButton() = 0;
    virtual std::unique_ptr<OsdState> onUpdate() = 0;

    // A soft-OSD event: the display it opens stays until the OSD button cycles past gamma.
    std::unique_ptr<OsdState> onSoftOsd();
    std::unique_ptr<OsdState> onTimeout();
    std::unique_ptr<OsdState> onClose();

protected:
    std::unique_ptr<OsdState> none();
    std::unique_ptr<OsdState> brightness();
    std::unique_ptr<OsdState> contrast();
    std::unique_ptr<OsdState> gamma();
    // The state of that property when it can be shown, otherwise nothing shown.
    std::unique_ptr<OsdState> showOrNone(PanelProperties::Setting property);
    // Stays when the property can still be shown, otherwise nothing shown.
    std::unique_ptr<OsdState> stayShown(PanelProperties::Setting property);
    std::unique_ptr<OsdState> step(PanelProperties::Setting property,
                                   PanelProperties::Direction direction);

    PanelProperties::View& view_;
    PanelProperties::Control& control_;
    const PanelProperties::Values& values_;

private:
    // The tests' view of its state.
    friend struct OsdStateTestAccess;

    bool sticky_;
};

class StateViewNone final : public OsdState {
public:
    StateViewNone(PanelProperties::View& view, PanelProperties::Control& control,
                  const PanelProperties::Values& values);
    std::unique_ptr<OsdState> onOsdButton() override;
    std::unique_ptr<OsdState> onUpButton() override;
    std::unique_ptr<OsdState> onDownButton() override;
    std::unique_ptr<OsdState> onUpdate() override;
};

class StateViewBrightness final : public OsdState {
public:
    using OsdState::OsdState;
    std::unique_ptr<OsdState> onOsdButton() override;
    std::unique_ptr<OsdState> onUpButton() override;
    std::unique_ptr<OsdState> onDownButton() override;
    std::unique_ptr<OsdState> onUpdate() override;
};

class StateViewContrast final : public OsdState {
public:
    using OsdState::OsdState;
    std::unique_ptr<OsdState> onOsdButton() override;
    std::unique_ptr<OsdState> onUpButton() override;
    std::unique_ptr<OsdState> onDownButton() override;
    std::unique_ptr<OsdState> onUpdate() override;
};

class StateViewGamma final : public OsdState {
public:
    using OsdState::OsdState;
    std::unique_ptr<OsdState> onOsdButton() override;
    std::unique_ptr<OsdState> onUpButton() override;
    std::unique_ptr<OsdState> onDownButton() override;
    std::unique_ptr<OsdState> onUpdate() override;
};

} // namespace vx::tk::gui
