/*
 * Builds the text forms of a display target and carries the state of a freshly loaded target into
 * a long-lived one. The merge copies the fields in place, so subscribers stay attached, and it
 * logs and raises an event only when the rotation differs.
 */
#include "setup/support/display/DesktopTarget.h"

#include "core/sys/text/StringUtils.h"

#include <sstream>

namespace vx::sys::display {

namespace {

const char* const targetAvailabilityNames[] = {"Available", "Unavailable"};
// The place in the table is the value: 0 reads as "UNINITIALIZED" and 7 as "HDMI", so a name
// inserted in the middle would shift the texts of those after it.
const char* const targetTechnologyNames[] = {
    "UNINITIALIZED",
    "OTHER",
    "HD15",
    "SVIDEO",
    "COMPOSITE_VIDEO",
    "COMPONENT_VIDEO",
    "DVI",
    "HDMI",
    "LVDS",
    "D_JPN",
    "SDI",
    "DISPLAYPORT_EXTERNAL",
    "DISPLAYPORT_EMBEDDED",
    "UDI_EXTERNAL",
    "UDI_EMBEDDED",
    "SDTVDONGLE",
    "INTERNAL",
    "SVIDEO_4PIN",
    "SVIDEO_7PIN",
    "RF",
    "RCA_3COMPONENT",
    "BNC",
};

// By the geometry's own table of orientation texts, which lives in its header, so that the
// installer takes it without linking the pixel library; a value outside it is written as
// "Unknown Enumerator Value (<number>)".
void writeTargetRotation(std::ostream& out, geometry::Rotation rotation) {
    writeSignedEnum(out, geometry::rotationTexts.size(), geometry::rotationTexts.data(),
                    static_cast<std::int32_t>(rotation));
}

// std::hex is switched on after the adapter id has been written, so only the target id comes out
// in hexadecimal: adapter 5 with target 255 gives "5.ff".
std::string targetKeyText(const DesktopTargetKey& key) {
    std::ostringstream out;
    out << key.adapterId() << '.' << std::hex << key.targetId;
    return out.str();
}

} // namespace

// The logging base needs the key's text before key_ exists, so the adapter id is split once for
// the base and again in the body. For 0x100000002 the low part is 2 and the high part 1, and
// DesktopTargetKey::adapterId joins them to the same number.
DesktopTarget::DesktopTarget(std::int64_t adapterId, std::uint32_t targetId)
    : Logged("DesktopTarget",
             targetKeyText({static_cast<std::uint32_t>(adapterId),
                            static_cast<std::int32_t>(static_cast<std::uint64_t>(adapterId) >> 32),
                            targetId})) {
    key_.adapterLow = static_cast<std::uint32_t>(adapterId);
    key_.adapterHigh = static_cast<std::int32_t>(static_cast<std::uint64_t>(adapterId) >> 32);
    key_.targetId = targetId;
}

std::string DesktopTarget::keyText() const {
    return targetKeyText(key_);
}

std::string DesktopTarget::toString() const {
    std::ostringstream out;
    out << "Target " << keyText() << ' ';
    writeSignedEnum(out, std::size(targetAvailabilityNames), targetAvailabilityNames,
                    availability_);
    out << ' ';
    writeTargetRotation(out, rotation_);
    out << ' ';
    writeSignedEnum(out, std::size(targetTechnologyNames), targetTechnologyNames,
                    outputTechnology_);
    return out.str();
}

void DesktopTarget::updateFrom(const DesktopTarget& other) {
    key_ = other.key_;
    fourthWord_ = other.fourthWord_;
    availability_ = other.availability_;
    if (rotation_ != other.rotation_) {
        std::ostringstream from;
        writeTargetRotation(from, rotation_);
        std::ostringstream to;
        writeTargetRotation(to, other.rotation_);
        VX_LOG(Logger::Info) << other.toString() << ": rotation " << from.str() << " -> "
                             << to.str();
        // Stored before notify, so that a subscriber asking for rotation() because of the event
        // gets the new value.
        rotation_ = other.rotation_;
        rotationFlag_ = other.rotationFlag_;
        notify(DesktopTargetEvent{true});
    }
    outputTechnology_ = other.outputTechnology_;
}

} // namespace vx::sys::display
