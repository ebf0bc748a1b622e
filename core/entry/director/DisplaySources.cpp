#include "core/entry/director/DisplaySources.h"

#include "core/dez/canvas/Canvas.h"
#include "core/entry/director/SourceConfiguration.h"
#include "core/entry/virtual/Painter.h"
#include "core/entry/virtual/Source.h"
#include "core/sys/option/RegistryDataStore.h"

#include <mutex>

namespace vx::tk::posixvxm {

namespace display_sources {

const char* const CoreStoreName = "Core";

// The display's own copy of its configuration: replaced when the display is configured again,
// read when the director saves it; both may come from different threads.
class HeldConfiguration {
public:
    explicit HeldConfiguration(const SourceConfiguration& configuration)
        : configuration_(std::make_unique<SourceConfiguration>(configuration)) {}

    std::unique_ptr<dez::Configuration> copy() const {
        std::lock_guard guard(lock_);
        return configuration_->copy();
    }
    bool replace(const dez::Configuration& configuration, sys::DisplayMode& preferred) {
        const auto* display = dynamic_cast<const SourceConfiguration*>(&configuration);
        if (display == nullptr)
            return false;
        std::lock_guard guard(lock_);
        configuration_ = std::make_unique<SourceConfiguration>(*display);
        preferred = configuration_->displayConfiguration()->preferredMode();
        return true;
    }

private:
    mutable std::mutex lock_;
    std::unique_ptr<SourceConfiguration> configuration_;
};

} // namespace display_sources

std::unique_ptr<dez::IConfigurableSource>
createDisplaySource(const dez::Configuration& configuration) {
    // The frame logic reads its settings while it is built and keeps none of the store.
    sys::option::RegistryDataStore coreStore(display_sources::CoreStoreName, false);
    SourceSetup setup;
    setup.parts.painterFactory = std::make_unique<PainterFactory>();
    setup.parts.store = &coreStore;
    setup.parts.canvasFactory = dez::createFrameworkCanvas;
    if (const auto* display = dynamic_cast<const SourceConfiguration*>(&configuration)) {
        setup.parts.displayNumber = display->preferredDisplayNumber();
        // The display's mode is its display configuration's, not the record's own "mode"
        // option, which the host's choices never change.
        setup.preferredMode = display->displayConfiguration()->preferredMode();
        setup.deviceInfo = display->deviceInfo();
        auto held = std::make_shared<display_sources::HeldConfiguration>(*display);
        setup.copyConfiguration = [held] { return held->copy(); };
        setup.preferredModeOf = [held](const dez::Configuration& next, sys::DisplayMode& mode) {
            return held->replace(next, mode);
        };
    }
    return std::make_unique<Source>(std::move(setup));
}

} // namespace vx::tk::posixvxm
