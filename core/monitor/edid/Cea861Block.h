#pragma once
// A CEA-861 timing extension block (tag 0x02): data block collection and native detailed
// timings.

#include "core/monitor/edid/Edid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys {

class Cea861Block {
public:
    explicit Cea861Block(const EdidBlock& block) : block_(block) {}

    // Tag 0x02 and the 128 bytes sum to 0; the revision is not looked at.
    bool isValid() const;
    // A collection that does not end exactly at the descriptor offset is reported and counted
    // as far as it goes.
    int dataBlockCount() const;
    // The timings of the video data blocks and HDMI vendor-specific data blocks, in block order.
    VideoTimings vicTimings() const;
    std::vector<EdidDescriptor> nativeDescriptors() const;
    // The usable native timings, sorted and unique.
    VideoTimings nativeTimings() const;
    // The block's section of the EDID text report; writes its modes into notes.
    std::string text(DisplayModeNotes& notes) const;

private:
    // Offset of the first detailed timing descriptor.
    std::size_t descriptorOffset() const { return block_[2]; }

    EdidBlock block_;
};

// A short video descriptor of a video data block: bytes 129 to 192 are VICs 1 to 64 with the
// native flag, every other byte is the VIC itself (193 and above are 8-bit VICs).
std::int32_t shortVideoDescriptorVic(std::uint8_t descriptor);
bool shortVideoDescriptorIsNative(std::uint8_t descriptor);

// Texts of single data blocks; payload = the length bytes after the header byte.
std::string cea861AudioText(const std::uint8_t* payload, std::size_t length);
std::string cea861VideoText(const std::uint8_t* payload, std::size_t length,
                            DisplayModeNotes& notes);
std::string cea861VendorText(const std::uint8_t* payload, std::size_t length);
std::string hdmiVendorText(const std::uint8_t* payload, std::size_t length);

} // namespace vx::sys
