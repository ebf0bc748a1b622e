#pragma once
// EDIDs this project makes itself, byte by byte, for the parser, dump and synthesis tests.

#include "core/monitor/edid/Edid.h"
#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vx::sys::test {

// "VXT": letter codes 22, 24, 20.
constexpr std::uint16_t vxtManufacturer = (22 << 10) | (24 << 5) | 20;

// Sets the last byte of a block so that the block sums to 0.
void sealBlock(std::uint8_t* block);

// A detailed timing descriptor with digital separate sync.
EdidDescriptor detailedDescriptor(std::uint32_t clockKHz, unsigned hActive, unsigned hBlank,
                                  unsigned hFront, unsigned hSync, unsigned vActive,
                                  unsigned vBlank, unsigned vFront, unsigned vSync,
                                  std::uint8_t flags = 0x1E);
EdidDescriptor textDescriptor(std::uint8_t tag, const std::string& text);
// Range limits: vertical Hz, horizontal kHz, clock in 10 MHz units.
EdidDescriptor rangeLimitsDescriptor(std::uint8_t minV, std::uint8_t maxV, std::uint8_t minH,
                                     std::uint8_t maxH, std::uint8_t clock10MHz);

// A base block of revision 3 with a digital DVI input: VXT, product 0x1234, serial 0x1E240,
// week 23 of 2015, 52 x 32 cm, gamma 2.2, no timings; every descriptor empty.
class EdidBuilder {
public:
    EdidBuilder();

    EdidBuilder& revision(std::uint8_t value);
    EdidBuilder& byte(std::size_t offset, std::uint8_t value);
    EdidBuilder& descriptor(int slot, const EdidDescriptor& value);
    EdidBuilder& standardTimings(std::initializer_list<std::uint16_t> codes);
    // Appends a block as the next extension and counts it in byte 126.
    EdidBuilder& extension(const EdidBlock& block);
    // Seals every block and returns the EDID (128 bytes per block).
    Edid build() const;
    EdidBytes bytes() const { return build().bytes(); }

private:
    EdidBytes bytes_{};
    std::size_t blocks_ = 1;
};

// The panel of the fixtures: 1920x1080 at 60 Hz (148.5 MHz), named "VXT Panel".
EdidBuilder basePanel();
// A CEA-861 block: video data block (VIC 16 native, 4, 3, 2), HDMI vendor block with HDMI VIC
// 1, basic audio, and one native 1280x1024 at 60 Hz descriptor.
EdidBlock ceaBlockWithHdmi();
// A DisplayID block with one Type I timing of 2560x1440 at 60 Hz (241.5 MHz), preferred.
EdidBlock displayIdBlock();
// The 20 bytes of a Type I timing: every field stored less one, the clock in units of 10 kHz;
// positive horizontal and negative vertical sync. flags is byte 3 (0x80 preferred, 0x10
// interlaced, bits 3-0 aspect).
std::vector<std::uint8_t> typeITiming(std::uint32_t clockKHz, unsigned hActive, unsigned hBlank,
                                      unsigned hFront, unsigned hSync, unsigned vActive,
                                      unsigned vBlank, unsigned vFront, unsigned vSync,
                                      std::uint8_t flags);
// A data block of a DisplayID section: tag, revision 0, payload length, payload.
std::vector<std::uint8_t> displayIdDataBlock(std::uint8_t tag,
                                             const std::vector<std::uint8_t>& payload);
// A DisplayID extension block holding the data blocks, with both checksums right.
EdidBlock displayIdSectionBlock(const std::vector<std::vector<std::uint8_t>>& dataBlocks);

// The names of the timings, in order.
std::vector<std::string> timingNames(const VideoTimings& timings);

} // namespace vx::sys::test
