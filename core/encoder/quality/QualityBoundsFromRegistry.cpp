#include "core/encoder/quality/QualityBoundsFromRegistry.h"

#include "core/sys/settings/PersistExceptions.h"

namespace vx::nazo::vx3::encoder {

QualityBoundsFromRegistry::QualityBoundsFromRegistry(const std::string& group)
    : Identity("QualityBoundsFromRegistry", {}, nullptr), Logged("QualityBoundsFromRegistry"),
      group_(group), maxQVid_("MaxQVid", 255, "", ""), minQVid_("MinQVid", 16, "", ""),
      maxQDesktop_("MaxQDesktop", 255, "", ""), minQDesktop_("MinQDesktop", 128, "", ""),
      targetFramerate_("TargetFramerate", 30, "", ""), mode_("QualityPolicyMode", 0, "", ""),
      largeScreenBoostCapable_("LargeScreenBoostCapable", false, ""),
      watch_(sys::PersistMachine, {group}) {}

QualityBoundsFromRegistry::~QualityBoundsFromRegistry() = default;

void QualityBoundsFromRegistry::refresh() {
    // The watch signals one change per arming: armed and quiet means nothing changed.
    if (watch_.isOpen() ? !watch_.wait(0) : !retry_.due())
        return;
    try {
        if (!store_)
            store_ = std::make_unique<sys::option::RegistryDataStore>(group_, true);
        else
            store_->reload();
        for (sys::option::Int* option :
             {&maxQVid_, &minQVid_, &maxQDesktop_, &minQDesktop_, &targetFramerate_, &mode_})
            option->load(*store_);
        largeScreenBoostCapable_.load(*store_);
    } catch (const sys::PersistException& error) {
        // Reported once per run of failures, not once per frame.
        retry_.failed();
        if (!failing_)
            VX_LOG(sys::Logger::Error) << "cannot read the quality bounds: " << error.what();
        else
            VX_LOG(sys::Logger::Debug) << "the quality bounds still fail: " << error.what();
        failing_ = true;
        return;
    }
    failing_ = false;
    retry_.watch(watch_, *this, "the quality bounds' group");
}

QualityBounds QualityBoundsFromRegistry::getBounds() {
    refresh();
    QualityBounds bounds;
    bounds.maxQVid = static_cast<std::uint8_t>(maxQVid_.get());
    bounds.minQVid = static_cast<std::uint8_t>(minQVid_.get());
    bounds.maxQDesktop = static_cast<std::uint8_t>(maxQDesktop_.get());
    bounds.minQDesktop = static_cast<std::uint8_t>(minQDesktop_.get());
    bounds.targetFramerate = static_cast<std::uint8_t>(targetFramerate_.get());
    bounds.mode = largeScreenBoostCapable_.get() ? mode_.get() : 1;
    return bounds;
}

} // namespace vx::nazo::vx3::encoder
