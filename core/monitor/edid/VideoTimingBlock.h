#pragma once
// The VideoTimingBlock extension (tag 0x10): detailed timings, CVT codes and standard timing
// codes in a 122-byte payload.

#include "core/monitor/edid/Edid.h"
#include "core/monitor/timing/CvtRequest.h"

#include <string>
#include <vector>

namespace vx::sys {

class VideoTimingBlock {
public:
    explicit VideoTimingBlock(const EdidBlock& block) : block_(block) {}

    // Standard codes where the mode has one, else CVT codes (for the rates they carry), else
    // detailed timings; throws
    // InternalError "Unable to generate VideoTimingBlock - Too many modes" when they do not fit.
    // Detailed timings whose clock a descriptor cannot carry are left out with a warning.
    static EdidBlock generate(const std::vector<CvtRequest>& requests);
    // Whether generate finds room for every request.
    static bool canHold(const std::vector<CvtRequest>& requests);

    // Tag 0x10, version 1 and the 128 bytes sum to 0.
    bool isValid() const;
    // Sorted and unique; entries that would lie past the payload are not read.
    VideoTimings timings() const;
    // The descriptor texts; every entry, accepted or rejected, goes into notes.
    std::string text(DisplayModeNotes& notes) const;

    const EdidBlock& bytes() const { return block_; }

private:
    EdidBlock block_;
};

} // namespace vx::sys
