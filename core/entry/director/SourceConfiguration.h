#pragma once
// The display side's source configuration: the desktop record plus the display's preferred
// mode, its modes text and the display number the source provider keeps for it, and (in memory
// only) the adapter output the display belongs to, which the display reports to the desktop
// manager when it is announced.

#include "core/entry/desktop/IVirtualDisplay.h"
#include "core/entry/director/DesktopSourceConfiguration.h"
#include "core/monitor/modes/DisplayModeOption.h"
#include "core/sys/option/ValueOptions.h"

#include <cstdint>
#include <memory>

namespace vx::tk::posixvxm {

class SourceConfiguration : public desktop::SourceConfiguration {
public:
    // No number: the provider picks the lowest free one.
    static constexpr std::int32_t NoDisplayNumber = -1;

    SourceConfiguration();
    SourceConfiguration(const SourceConfiguration& other);

    void save(sys::option::DataStore& store) const override;
    void load(sys::option::DataStore& store) override;
    std::unique_ptr<desktop::SourceConfiguration> copy() const override;

    std::int32_t preferredDisplayNumber() const { return preferredDisplayNumber_.get(); }
    void setPreferredDisplayNumber(std::int32_t number) { preferredDisplayNumber_.set(number); }

    // The adapter output the display belongs to; never stored.
    const DisplayDeviceInfo& deviceInfo() const { return deviceInfo_; }
    void setDeviceInfo(const DisplayDeviceInfo& info) { deviceInfo_ = info; }

private:
    // The tests' view of the preferred mode.
    friend struct SourceConfigurationTestAccess;

    sys::option::DisplayMode mode_;
    sys::option::String modes_;
    sys::option::Int preferredDisplayNumber_;
    DisplayDeviceInfo deviceInfo_;
};

} // namespace vx::tk::posixvxm
