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
    // The watch signals one change per arming: when it is armed and quiet, nothing changed.
    if (watch_.isOpen() ? !watch_.wait(0) : !retry_.due())
        return;
    try {
        reload();
    } catch (const sys::PersistException& error) {
        retry_.failed();
        // Until the key can be watched it is read again after a pause; the failure is
        // reported once per run of failures, not once per read.
        if (!failing_)
            VX_LOG(sys::Logger::Error) << "cannot read the encoder settings: " << error.what();
        else
            VX_LOG(sys::Logger::Debug) << "the encoder settings still fail: " << error.what();
        failing_ = true;
        return;
    }
    failing_ = false;
    retry_.watch(watch_, *this, "the encoder settings' group");
}

void EncoderConfiguration::reload() {
    // The store takes its snapshot when it is made; a new one reads the registry now.
    auto store = std::make_unique<sys::option::RegistryDataStore>(group_, false);
    performanceBoost_.load(*store);
    numBoosters_.load(*store);
    store_ = std::move(store);
}

} // namespace vx::nazo::vx3::encoder
