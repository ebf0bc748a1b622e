/*
 * Fills a capability record from a protocol version, decides whether a medium may run, and turns a
 * file name into a path inside the debug directory. The three functions do not call one another.
 * FileConn asks about the medium first and requests a path after a yes. A refusal comes back as
 * false or an empty string with a log line, so callers have to test the result.
 */
#include "core/legacy/links/DeviceLessLinks.h"

#include "core/legacy/network/Obfuscators.h"
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "os/Paths.h"

namespace vx::nazo {

namespace {

static_assert(scramblerSetB.taps == ObfuscatorGenerated::DefaultTaps,
              "the boards' set B is the Ethernet scrambler's");

void putScramblerSet(NazoCapabilities& c, const ScramblerSet& set) {
    c.obTaps = set.taps;
    c.obLength = set.length;
    c.obCycles = set.cycles;
}

void allRenderModes(NazoCapabilities& c) {
    c.rawMode = c.rlMode = c.rawRlMode = c.rlxMode = 1;
}

sys::Logger::Logged& deviceLessLog() {
    static sys::Logger::Logged log("DeviceLessLinks");
    return log;
}

} // namespace

// Splits the version into two bytes: 0x0302 gives h = 3 and l = 2, which ends in the default
// branch with diffMode 3 and one engine channel. Fields that a branch does not assign keep what
// the caller put in the record.
void deviceLessCapabilities(std::uint32_t protocolVersion, NazoCapabilities& c) {
    const std::uint32_t h = (protocolVersion >> 8) & 0xFF;
    const std::uint32_t l = protocolVersion & 0xFF;
    c.kind = 1;
    c.renderingProtocolVersion = static_cast<std::uint16_t>(protocolVersion);
    c.videoRamStart = 0;
    c.videoRamEnd = 0x1000000;
    c.maxPixelClock = 156000000;
    c.ramBandwidth = 640;
    c.maxWidth = 1280;
    c.maxHeight = 1024;
    switch (h) {
    case 1:
        c.videoRamEnd = 0x200000;
        c.ramBandwidth = 320;
        return;
    case 2:
        allRenderModes(c);
        c.diffMode = 0;
        c.obType = l != 0 ? 1 : 2;
        c.obMethod = 0;
        putScramblerSet(c, l != 0 ? scramblerSetA : scramblerSetB);
        c.ramBandwidth = 320;
        return;
    case 4:
        allRenderModes(c);
        c.diffMode = 1;
        c.diffPadding = 1;
        c.rdiffFlags = 0x30;
        c.obType = 2;
        c.obMethod = 1;
        // Overwrites all three scrambler fields, so values already in the record do not survive.
        putScramblerSet(c, {0, 0, 0});
        c.maxWidth = 1440;
        c.maxHeight = 1050;
        return;
    // Takes h = 3 and also values without a case, such as 0 or 5; they share the higher pixel
    // clock set below.
    default:
        break;
    }
    allRenderModes(c);
    c.maxPixelClock = 210000000;
    if (l == 0) {
        c.diffMode = 1;
        c.diffPadding = 0;
        c.rdiffFlags = 0;
        c.obType = 2;
        c.obMethod = 0;
        putScramblerSet(c, scramblerSetB);
        c.maxArea = 1500000;
        return;
    }
    c.obType = 1;
    c.obMethod = 0;
    putScramblerSet(c, scramblerSetA);
    c.maxWidth = 2000;
    c.maxHeight = 2000;
    if (l == 1) {
        c.diffMode = 2;
        c.diffPadding = 1;
        c.rdiffFlags = 0xD0;
        c.maxArea = 2000000;
        return;
    }
    c.diffMode = 3;
    c.diffPadding = 0;
    c.rdiffFlags = 0;
    c.maxArea = 2304000;
    // Revision 2 gets one channel, and revision 3 or above gets two.
    c.protoEngineChannels = l == 2 ? 1 : 2;
}

bool deviceLessMediumEnabled(const std::string& keyword) {
    try {
        sys::option::RegistryDataStore store("Nazolib", false);
        sys::option::Bool enabled("Enable" + keyword, false,
                                  "connection medium " + keyword + " allowed");
        // Has to precede load, which would otherwise read the setting without this restriction.
        enabled.setMachineOnly(true);
        enabled.load(store);
        if (enabled.get())
            return true;
    } catch (const sys::ExceptionBase& e) {
        // A failed read falls through to the refusal below, so an unreadable setting counts as
        // off.
        VX_LOG_AT(deviceLessLog(), sys::Logger::Warn) << "medium setting not read: " << e.what();
    }
    VX_LOG_AT(deviceLessLog(), sys::Logger::Info) << "connection medium " << keyword << " is off";
    return false;
}

std::string debugFilePath(const std::string& name) {
    // A separator or a colon could lead the joined path to another folder or drive, so such a name
    // is refused, not trimmed.
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of("/\\:") == std::string::npos;
    const std::string folder = plain ? sys::debugDirectory(false) : std::string();
    if (!plain || folder.empty()) {
        VX_LOG_AT(deviceLessLog(), sys::Logger::Error)
            << "the file \"" << name
            << "\" is refused: only a file name inside the debug directory is accepted";
        return {};
    }
    return os::joinPath(folder, name);
}

} // namespace vx::nazo
