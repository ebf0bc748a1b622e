#pragma once
// The machine-wide settings of the parallel tile-group encoder, followed while the driver runs:
// "PerformanceBoost" (wrap the tile coders, default true) and "NumBoosters" (the parallel
// encoder's concurrency, default 2).

#include "core/encoder/SettingsRetry.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/settings/PersistWatch.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::nazo::vx3::encoder {

class IEncoderConfiguration {
public:
    virtual ~IEncoderConfiguration() = default;
    // Re-reads the settings when their key changed since the last read.
    virtual void update() = 0;
    virtual void reload() = 0;
    virtual bool performanceBoost() const = 0;
    virtual std::int32_t numBoosters() const = 0;
};

// Shared by a head's tile-group encoder factory and parallel encoders, and used by the head's
// rendering thread only.
class EncoderConfiguration final : public IEncoderConfiguration, public sys::Logger::Logged {
public:
    // The group Software\Vextrel\<group>, machine values only.
    explicit EncoderConfiguration(const std::string& group);
    ~EncoderConfiguration() override;

    // Registry failures are logged and keep the values in force. While the key cannot be
    // watched (it is absent, say), it is read again once per pause, not at every call.
    void update() override;
    void reload() override;
    bool performanceBoost() const override { return performanceBoost_.get(); }
    std::int32_t numBoosters() const override { return numBoosters_.get(); }

private:
    sys::option::Bool performanceBoost_;
    sys::option::Int numBoosters_;
    std::string group_;
    std::unique_ptr<sys::option::RegistryDataStore> store_;
    sys::PersistWatch watch_;
    SettingsRetry retry_;
};

} // namespace vx::nazo::vx3::encoder
