/*
 * Reaches straight into a configuration record that the caller owns, reading or overwriting one
 * field at a time with no save or load in between. The two structs named
 * SourceConfigurationTestAccess are separate types told apart by namespace, so a test qualifies
 * the one it means.
 */
#pragma once
// The tests' view of the display-side configuration records: what they keep but the program
// never asks of them.

#include "core/entry/director/DesktopSourceConfiguration.h"
#include "core/entry/director/DisplayConfiguration.h"
#include "core/entry/director/SourceConfiguration.h"

#include <cstdint>
#include <string>

namespace vx::tk::desktop {

struct SourceConfigurationTestAccess {
    static Activity::Enum lastOnActivity(const SourceConfiguration& configuration) {
        return configuration.lastOnActivity();
    }
    static const std::string& idText(const SourceConfiguration& configuration) {
        return configuration.idText();
    }
};

struct DisplayConfigurationTestAccess {
    static std::int32_t lastWdpNumber(const DisplayConfiguration& configuration) {
        return configuration.lastWdpNumber_;
    }
    static void setLastWdpNumber(DisplayConfiguration& configuration, std::int32_t number) {
        configuration.lastWdpNumber_ = number;
    }
    // Replaces the record's own GUID, which lets a test pin it to a known value such as nil and
    // compare the saved checksum with a fixed number.
    static void setGuid(DisplayConfiguration& configuration, const sys::Uuid& guid) {
        configuration.guid_ = guid;
    }
};

} // namespace vx::tk::desktop

namespace vx::tk::posixvxm {

struct SourceConfigurationTestAccess {
    static const sys::option::DisplayMode& mode(const SourceConfiguration& configuration) {
        return configuration.mode_;
    }
    static void setMode(SourceConfiguration& configuration, const sys::DisplayMode& mode) {
        configuration.mode_.set(mode);
    }
};

} // namespace vx::tk::posixvxm
