/*
 * Keeps one viewer's settings as named options, plus a canvas message held beside the overscan
 * options. Setting or loading a compensation updates both, and reading one combines both, so the
 * two must change together. Saving and loading run the base class first and then the options in
 * the same order; the canvas message itself is not stored.
 */
#include "core/viewer/config/ViewerConfiguration.h"

namespace vx::viewer::nazo {

ViewerConfiguration::ViewerConfiguration(const std::string& identity)
    : sys::Identity("ViewerConfiguration", nullptr), sys::Logger::Logged("ViewerConfiguration",
                                                                         identity),
      ViewerConfigurationBase(TypeName), identity_("Identity", "", "", ""),
      rotation_("Rotation", sys::geometry::Rotation::Rotate0, "", ""),
      monitor_("Monitor", "", "", ""), nazo_("Nazo", "", "", ""),
      contentHint_("ContentHint", ContentHint::Undefined, "", "") {
    identity_.set(identity);
}

ViewerConfiguration::ViewerConfiguration(const std::string& identity,
                                         sys::geometry::Rotation rotation,
                                         const std::string& monitor, const std::string& nazo,
                                         const OverscanCompensation& compensation,
                                         ContentHint::Enum hint)
    : ViewerConfiguration(identity) {
    // The delegated constructor has already given the options their names and defaults, so these
    // calls only replace values.
    rotation_.set(rotation);
    monitor_.set(monitor);
    nazo_.set(nazo);
    contentHint_.set(hint);
    setOverscanCompensation(compensation);
}

// The virtual bases are initialised by the most derived class, so they are named here again. The
// configuration base is built anew from TypeName, and the logger is not given the identity text.
ViewerConfiguration::ViewerConfiguration(const ViewerConfiguration& other)
    : sys::Identity("ViewerConfiguration", nullptr), sys::Logger::Logged("ViewerConfiguration"),
      ViewerConfigurationBase(TypeName), identity_(other.identity_), rotation_(other.rotation_),
      monitor_(other.monitor_), nazo_(other.nazo_), overscan_(other.overscan_),
      canvasMessage_(other.canvasMessage_), contentHint_(other.contentHint_) {}

void ViewerConfiguration::save(sys::option::DataStore& store) const {
    dez::Configuration::save(store);
    rotation_.save(store);
    overscan_.save(store);
    contentHint_.save(store);
}

void ViewerConfiguration::load(sys::option::DataStore& store) {
    dez::Configuration::load(store);
    rotation_.load(store);
    overscan_.load(store);
    // Must follow the load of the maps: otherwise getOverscanCompensation would combine the new
    // maps with the message of the previous settings.
    canvasMessage_ = overscan_.read().toCanvasMessage();
    contentHint_.load(store);
}

std::unique_ptr<ViewerConfigurationBase> ViewerConfiguration::clone() const {
    // Goes through the copy constructor, so the clone keeps the canvas message that a save and
    // load would rebuild.
    return std::make_unique<ViewerConfiguration>(*this);
}

void ViewerConfiguration::setOverscanCompensation(const OverscanCompensation& compensation) {
    overscan_.write(compensation);
    canvasMessage_ = compensation.toCanvasMessage();
}

OverscanCompensation ViewerConfiguration::getOverscanCompensation() const {
    OverscanCompensation compensation = overscan_.read();
    // The stored maps do not carry the outline, so the message kept in memory is applied on top of
    // them.
    compensation.fromCanvasMessage(canvasMessage_);
    return compensation;
}

} // namespace vx::viewer::nazo
