// The EDID parser with its extension blocks (CEA-861, VideoTimingBlock, DisplayID): every
// question the core asks of a monitor's EDID, on any 1 to 1024 bytes.

#include "core/monitor/edid/Cea861Block.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/monitor/edid/VideoTimingBlock.h"
#include "core/monitor/timing/DisplayIdSection.h"
#include "core/monitor/timing/DisplayIdTypeI.h"
#include "core/sys/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace vx::sys;

// Sends one input through three stages: the monitor-level EDID reader, the extension-block
// parsers, and the round trip of a whole EDID. Most results are dropped, because those calls are
// there to expose crashes and bad memory accesses. The explicit abort checks cover the hexadecimal
// round trip and the repaired checksum. Input past edidCapacity is cut off for the first two
// stages and skips the third.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::prepareInput();
    const MonitorSpecExtractorFromEDID monitor(data, std::min(size, edidCapacity));
    monitor.isValid();
    monitor.dumpText();
    const VideoTimings timings = monitor.timings();
    displayModesFromTimings(timings);
    monitor.preferredTiming();
    monitor.hasPreferredTiming();
    monitor.monitorSpec().idText();
    monitor.monitorNames();
    for (const VideoTiming& timing : timings)
        if (timing.isValid() && Edid::descriptorCanCarry(timing))
            Edid::descriptorFromTiming(timing);

    // The zero-filled buffer lets the loop below read whole blocks however short the input is;
    // blocks the input does not reach stay zero.
    EdidBytes bytes{};
    std::copy_n(data, std::min(size, edidCapacity), bytes.begin());
    DisplayModeNotes notes;
    // The base block is skipped. Each later block goes to all three parsers whatever its content,
    // so each one also meets blocks meant for the others.
    for (std::size_t offset = edidBlockSize; offset + edidBlockSize <= edidCapacity;
         offset += edidBlockSize) {
        EdidBlock block;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), edidBlockSize,
                    block.begin());
        const Cea861Block cea(block);
        cea.vicTimings();
        cea.nativeTimings();
        cea.text(notes);
        const VideoTimingBlock vtb(block);
        vtb.timings();
        vtb.text(notes);
        const DisplayIdSection section(block.data(), makeDisplayIdParsersFactory());
        section.timings();
        section.preferredTiming();
        section.dumpText(notes);
    }

    // Sizes outside this range are skipped, not clamped, so the length compared below is the
    // input's own.
    if (size >= edidBlockSize && size <= edidCapacity) {
        Edid edid(data, size);
        const std::string hex = edid.toHexText();
        Edid again;
        // The hexadecimal text of an EDID reads back as the same bytes.
        if (!again.fromHexText(hex) || again.bytes() != edid.bytes() ||
            again.length() != edid.length())
            std::abort();
        edid.fileName();
        edid.fixChecksum();
        // A repaired base block sums to zero.
        if (Edid::expectedChecksum(edid.bytes()) != edid.bytes()[127])
            std::abort();
    }
    return 0;
}
