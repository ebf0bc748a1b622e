/*
 * Saves and loads a display's desktop settings as an option group sealed by a CRC-32. Both
 * directions start from a freshly made group, so option names, types and defaults are laid down in
 * one place. Saving fills that group from the fields; loading reads it, copies the values into the
 * fields and recomputes the checksum from them to compare with the stored text.
 */
#include "core/entry/director/DisplayConfiguration.h"

#include "core/monitor/modes/DisplayModeOption.h"
#include "core/sys/option/GuidOption.h"
#include "core/sys/option/MultiOption.h"
#include "core/sys/option/ValueOptions.h"

#include <zlib.h>

#include <charconv>
#include <string>
#include <vector>

namespace vx::tk::desktop {

namespace display_configuration {

const char* const GroupName = "DisplayConfiguration";

// Works on the unsigned bits, so the result depends neither on the sign nor on the host's byte
// order: 1920 (0x780) gives 80 07 00 00, and -1 gives four FF bytes.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// A fresh group: a new identifier, 0, false, no mode, no checksum.
sys::option::Composite makeGroup() {
    // The names and types added here must stay in step with the child lookups in save and load.
    sys::option::Composite group(GroupName, "");
    group.add(sys::option::GuidOption("GUID", sys::Uuid::create(), "", ""));
    group.add(sys::option::Int("LastWdpNumber", 0, "", ""));
    group.add(sys::option::Bool("Attached", false, ""));
    group.add(sys::option::DisplayMode("Mode", sys::DisplayMode{}, "Preferred display mode"));
    group.add(sys::option::String("Checksum", "", "", ""));
    return group;
}

// Neither the lookup nor the cast is checked: the name must be one that makeGroup adds, and T the
// type it was added with.
template <class T> T& child(const sys::option::Composite& group, const char* name) {
    return static_cast<T&>(*group.find(name));
}

// Only a whole unsigned decimal number counts; anything else is a mismatch.
bool parseChecksum(const std::string& text, std::uint32_t& value) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    // For an unsigned value from_chars accepts neither a sign nor leading spaces and reports
    // overflow, so "-1", " 7" and "4294967296" fail. "12x" yields 12 but stops before the end,
    // which the second condition rejects.
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && next == end;
}

} // namespace display_configuration

std::uint32_t displayConfigurationChecksum(const sys::Uuid& guid, std::int32_t lastWdpNumber,
                                           bool attached, const sys::DisplayMode& mode) {
    using display_configuration::appendLittleEndian;
    // The order and width of these bytes are part of the stored format: change them and groups
    // saved earlier no longer load. Behind the identifier's text come 21 bytes, five numbers of
    // four bytes and one for the attached flag.
    const std::string text = guid.toString();
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    appendLittleEndian(bytes, lastWdpNumber);
    bytes.push_back(attached ? 1 : 0);
    appendLittleEndian(bytes, mode.width);
    appendLittleEndian(bytes, mode.height);
    appendLittleEndian(bytes, mode.refresh);
    appendLittleEndian(bytes, mode.bitsPerPixel);
    const uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

DisplayConfiguration::DisplayConfiguration()
    : sys::Identity("DisplayConfiguration", nullptr), sys::Logger::Logged("DisplayConfiguration"),
      dez::Configuration("DisplayConfiguration"), guid_(sys::Uuid::create()) {}

DisplayConfiguration::DisplayConfiguration(sys::geometry::Side::Enum) : DisplayConfiguration() {}

// A copy takes over the identifier instead of creating one, so it has the same checksum as its
// source.
DisplayConfiguration::DisplayConfiguration(const DisplayConfiguration& other)
    : sys::Identity(other), sys::Logger::Logged(other), dez::Configuration(other),
      guid_(other.guid_), lastWdpNumber_(other.lastWdpNumber_), attached_(other.attached_),
      preferredMode_(other.preferredMode_) {}

std::unique_ptr<DisplayConfiguration> DisplayConfiguration::copy() const {
    return std::make_unique<DisplayConfiguration>(*this);
}

std::uint32_t DisplayConfiguration::checksum() const {
    return displayConfigurationChecksum(guid_, lastWdpNumber_, attached_, preferredMode_);
}

void DisplayConfiguration::save(sys::option::DataStore& store) const {
    using display_configuration::child;
    sys::option::Composite group = display_configuration::makeGroup();
    child<sys::option::GuidOption>(group, "GUID").set(guid_);
    child<sys::option::Int>(group, "LastWdpNumber").set(lastWdpNumber_);
    child<sys::option::Bool>(group, "Attached").set(attached_);
    child<sys::option::DisplayMode>(group, "Mode").set(preferredMode_);
    // Computed from the fields, not from the group, and written as decimal text, the form
    // parseChecksum reads back.
    child<sys::option::String>(group, "Checksum").set(std::to_string(checksum()));
    group.save(store);
}

void DisplayConfiguration::load(sys::option::DataStore& store) {
    using display_configuration::child;
    // The fresh group's checksum text is empty, which does not parse; that is how a missing group
    // ends up refused.
    sys::option::Composite group = display_configuration::makeGroup();
    group.load(store);
    // The fields have to be assigned before the test below, because checksum() reads them and not
    // the group.
    guid_ = child<sys::option::GuidOption>(group, "GUID").get();
    lastWdpNumber_ = child<sys::option::Int>(group, "LastWdpNumber").get();
    preferredMode_ = child<sys::option::DisplayMode>(group, "Mode").get();
    attached_ = child<sys::option::Bool>(group, "Attached").get();
    std::uint32_t stored = 0;
    if (!display_configuration::parseChecksum(child<sys::option::String>(group, "Checksum").get(),
                                              stored) ||
        stored != checksum()) {
        VX_LOG(sys::Logger::Error)
            << "the stored display configuration " << guid_ << " fails its checksum; refused";
        throw dez::ConfigurationLoadError(dez::ConfigurationLoadError::ChecksumMismatch);
    }
}

void DisplayConfiguration::requestPrimary(bool dock) const {
    VX_LOG(sys::Logger::Debug) << "primary requested for " << guid_ << (dock ? " (dock)" : "");
}

void DisplayConfiguration::releasePrimary() const {
    VX_LOG(sys::Logger::Debug) << "primary released for " << guid_;
}

} // namespace vx::tk::desktop
