#pragma once
// A model of the adapter's side of the block stream for the tests, written from the wire format
// alone: it checks every block's framing, keeps the control state the stream has set up
// (configuration, code tables, table slots, version, mask, pages) and decodes coded tiles with
// the tables the stream itself carried. Throws DecodeError at the first departure from the format.

#include "tools/streamdecode/CodedTileDecoder.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

struct DecodedConfiguration {
    std::array<std::uint8_t, 4> constants{};
    std::uint8_t format = 0;
    std::uint8_t mode = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t stride = 0;
};

struct DecodedTileCommand {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

struct DecodedRawRect {
    std::uint8_t format = 0;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

struct DecodedFrameTable {
    std::uint8_t tag = 0;
    std::uint32_t address = 0;
    std::uint16_t bytes = 0;
};

// One block as it came: its opcode and body; a store block also with its address and the inner
// block it carries.
struct StreamBlock {
    std::uint8_t opcode = 0;
    std::vector<std::uint8_t> body; // after the opcode byte
    std::uint32_t storeAddress = 0;
    std::size_t storedBytes = 0;     // inner length field plus payload, padded
    std::vector<std::uint8_t> inner; // the inner block, its padding removed
};

StreamBlock parseBlock(const std::vector<std::uint8_t>& bytes);

class BlockStreamDecoder {
public:
    // Applies one block (a store block's inner block is applied in its place).
    void apply(const std::vector<std::uint8_t>& block);
    void applyAll(const std::vector<std::vector<std::uint8_t>>& blocks) {
        for (const auto& block : blocks)
            apply(block);
    }

    // The code tables in force as counts per length, kinds 0-4, and the form they came in.
    DecoderTables tables() const;
    // The decoder of the coded tiles with the code tables in force, for tiles decoded apart from
    // the stream's reading; throws DecodeError where the stream has not sent them all.
    std::shared_ptr<const CodedTileDecoder> tileDecoder();

    std::optional<DecodedConfiguration> configuration;
    std::optional<std::array<std::uint8_t, 2>> version;
    std::map<int, std::vector<std::uint16_t>> codeCounts;                       // by kind
    std::map<int, bool> canonicalKinds;                                         // by kind
    std::map<std::uint8_t, std::array<std::array<std::uint16_t, 12>, 3>> slots; // planes 0-2
    std::optional<std::uint16_t> mask;
    std::vector<std::array<std::uint32_t, 2>> pages;    // {draw, display}
    std::vector<std::array<std::uint32_t, 3>> presents; // {display, flag, counter}
    std::vector<DecodedTile> tiles;
    std::vector<DecodedTileCommand> tileCommands;
    std::vector<DecodedRawRect> rawRects;
    std::map<std::uint32_t, std::uint32_t> memory; // device words by address
    std::vector<std::uint8_t> markers;
    std::vector<DecodedFrameTable> frameTables;
    std::vector<std::uint32_t> storeAddresses;
    int nullBlocks = 0;

private:
    // The decoder of the code tables in force, built at the first tile after they changed.
    std::shared_ptr<const CodedTileDecoder> tileDecoder_;
};

} // namespace vx::nazo::vx3::encoder::test
