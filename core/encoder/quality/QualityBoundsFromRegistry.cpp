/*
 * Serves quality bounds from registry settings that are held in option objects between calls.
 * getBounds first runs refresh, which asks the retry helper whether a read is due, loads the
 * options and reports the outcome back to that helper. A registry exception ends in refresh, so
 * the caller still gets bounds.
 */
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
    if (!retry_.readDue(watch_))
        return;
    try {
        // The store is created at the first due read, so a registry exception while opening it is
        // caught below; store_ then stays null and the next attempt creates it again.
        if (!store_)
            store_ = std::make_unique<sys::option::RegistryDataStore>(group_, true);
        else
            store_->reload();
        for (sys::option::Int* option :
             {&maxQVid_, &minQVid_, &maxQDesktop_, &minQDesktop_, &targetFramerate_, &mode_})
            option->load(*store_);
        largeScreenBoostCapable_.load(*store_);
    } catch (const sys::PersistException& error) {
        retry_.readFailed(*this, "the quality bounds", error.what());
        return;
    }
    retry_.readSucceeded(watch_, *this, "the quality bounds");
}

QualityBounds QualityBoundsFromRegistry::getBounds() {
    refresh();
    QualityBounds bounds;
    // The casts wrap and do not saturate: a setting of 256 arrives as 0, and -1 as 255.
    bounds.maxQVid = static_cast<std::uint8_t>(maxQVid_.get());
    bounds.minQVid = static_cast<std::uint8_t>(minQVid_.get());
    bounds.maxQDesktop = static_cast<std::uint8_t>(maxQDesktop_.get());
    bounds.minQDesktop = static_cast<std::uint8_t>(minQDesktop_.get());
    bounds.targetFramerate = static_cast<std::uint8_t>(targetFramerate_.get());
    // Without the boost capability the configured mode is ignored and 1 is reported, which makes
    // createStreamQualityPolicy leave out the video policy.
    bounds.mode = largeScreenBoostCapable_.get() ? mode_.get() : 1;
    return bounds;
}

} // namespace vx::nazo::vx3::encoder
