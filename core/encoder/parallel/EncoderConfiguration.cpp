/*
 * Loads the parallel encoder's two settings from a registry group, with update as the path that
 * checks whether a read is due and absorbs failures, and reload as the unconditional read.
 */
#include "core/encoder/parallel/EncoderConfiguration.h"

#include "core/sys/settings/PersistExceptions.h"

namespace vx::nazo::vx3::encoder {

EncoderConfiguration::EncoderConfiguration(const std::string& group)
    : Identity("EncoderConfiguration", {}, nullptr), Logged("EncoderConfiguration"),
      performanceBoost_("PerformanceBoost", true, ""), numBoosters_("NumBoosters", 2, "", ""),
      group_(group), watch_(sys::PersistMachine, {group}) {
    update();
    if (performanceBoost())
        VX_LOG(sys::Logger::Debug) << "performance boost with " << numBoosters() << " boosters";
}

EncoderConfiguration::~EncoderConfiguration() = default;

void EncoderConfiguration::update() {
    if (!retry_.readDue(watch_))
        return;
    try {
        reload();
    } catch (const sys::PersistException& error) {
        // A registry failure ends here when it comes through update; a direct call to reload
        // passes the same exception to its caller.
        retry_.readFailed(*this, "the encoder settings", error.what());
        return;
    }
    retry_.readSucceeded(watch_, *this, "the encoder settings");
}

void EncoderConfiguration::reload() {
    // The store takes its snapshot when it is made; a new one reads the registry now.
    auto store = std::make_unique<sys::option::RegistryDataStore>(group_, false);
    performanceBoost_.load(*store);
    numBoosters_.load(*store);
    // Replaced after both options have loaded, so a throw above leaves the previous store in
    // place.
    store_ = std::move(store);
}

} // namespace vx::nazo::vx3::encoder
