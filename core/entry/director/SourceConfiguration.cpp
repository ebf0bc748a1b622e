/*
 * Keeps a virtual display's mode, modes text and number as options beside the desktop record.
 * Saving and loading handle the base record first and then the three options; the device
 * information travels with copies but is not written.
 */
#include "core/entry/director/SourceConfiguration.h"

namespace vx::tk::posixvxm {

SourceConfiguration::SourceConfiguration()
    : sys::Identity("SourceConfiguration", nullptr),
      mode_("mode", sys::DisplayMode{}, "Preferred display mode"), modes_("Modes", "", "", ""),
      preferredDisplayNumber_("preferredDisplayNumber", NoDisplayNumber, "", "") {
    modes_.set("0x0x0@0");
}

// The copied options are set again, so that a copy writes them all when it is saved.
SourceConfiguration::SourceConfiguration(const SourceConfiguration& other)
    : sys::Identity(other), desktop::SourceConfiguration(other), mode_(other.mode_),
      modes_(other.modes_),
      preferredDisplayNumber_("preferredDisplayNumber", NoDisplayNumber, "", ""),
      deviceInfo_(other.deviceInfo_) {
    // A mode that is not valid stays as the member copy left it.
    if (mode_.isValid())
        mode_.set(other.mode_.get());
    modes_.set(other.modes_.get());
    // This option was built afresh with NoDisplayNumber, so only this line carries the number
    // over.
    preferredDisplayNumber_.set(other.preferredDisplayNumber_.get());
}

std::unique_ptr<desktop::SourceConfiguration> SourceConfiguration::copy() const {
    return std::make_unique<SourceConfiguration>(*this);
}

void SourceConfiguration::save(sys::option::DataStore& store) const {
    desktop::SourceConfiguration::save(store);
    mode_.save(store);
    modes_.save(store);
    preferredDisplayNumber_.save(store);
}

void SourceConfiguration::load(sys::option::DataStore& store) {
    desktop::SourceConfiguration::load(store);
    mode_.load(store);
    modes_.load(store);
    preferredDisplayNumber_.load(store);
}

} // namespace vx::tk::posixvxm
