#pragma once
// The part of a virtual display's stored settings that describes the display as the desktop
// sees it: its identifier, the display number it last had, whether it is attached to the
// desktop and its preferred mode. Stored as the group "DisplayConfiguration" of five texts, the
// last a CRC-32 over the other four; a group whose checksum does not match is refused.
// Used by one thread at a time.

#include "core/dez/config/Configuration.h"
#include "core/monitor/modes/DisplayMode.h"
#include "core/pixel/geometry/Side.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/object/Uuid.h"
#include "core/sys/option/DataStore.h"

#include <cstdint>
#include <memory>

namespace vx::tk::desktop {

class DisplayConfiguration : public virtual sys::Logger::Logged, public dez::Configuration {
public:
    // A new identifier, number 0, attached, no preferred mode.
    DisplayConfiguration();
    // The same; the side is not kept.
    explicit DisplayConfiguration(sys::geometry::Side::Enum side);
    DisplayConfiguration(const DisplayConfiguration& other);
    DisplayConfiguration& operator=(const DisplayConfiguration&) = delete;

    // Writes all five values into the child group "DisplayConfiguration".
    void save(sys::option::DataStore& store) const override;
    // Reads the group, then checks its checksum: a mismatch (also a missing group or checksum)
    // throws ConfigurationLoadError ChecksumMismatch, leaving the fields as read.
    void load(sys::option::DataStore& store) override;

    bool isAttached() const { return attached_; }
    void attach() { attached_ = true; }
    void detach() { attached_ = false; }
    void attachAt(sys::geometry::Side::Enum) { attached_ = true; }
    // Only logged: nothing stored changes.
    void requestPrimary(bool dock) const;
    void releasePrimary() const;

    const sys::Uuid& guid() const { return guid_; }
    const sys::DisplayMode& preferredMode() const { return preferredMode_; }
    void setPreferredMode(const sys::DisplayMode& mode) { preferredMode_ = mode; }

    // CRC-32 (zlib's) over the identifier's upper-case text, the number, the attached byte and
    // the mode's width, height, refresh and depth, numbers little-endian.
    std::uint32_t checksum() const;
    std::unique_ptr<DisplayConfiguration> copy() const;

private:
    // The tests' view of the stored number and identity.
    friend struct DisplayConfigurationTestAccess;

    sys::Uuid guid_;
    std::int32_t lastWdpNumber_ = 0;
    bool attached_ = true;
    sys::DisplayMode preferredMode_;
};

// The checksum of the four stored fields, as DisplayConfiguration::checksum computes it.
std::uint32_t displayConfigurationChecksum(const sys::Uuid& guid, std::int32_t lastWdpNumber,
                                           bool attached, const sys::DisplayMode& mode);

} // namespace vx::tk::desktop
