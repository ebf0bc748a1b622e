#include "core/legacy/render/CodeTables.h"

#include <array>
#include <memory>

namespace vx::nazo {

namespace {

Code codeFromText(const char* text) {
    Code code{0, 0};
    for (; *text != '\0'; ++text, ++code.length)
        if (*text == '1')
            code.bits |= 1u << code.length;
    return code;
}

// The rows with codes of their own: one colour step in one or all components of a 5-6-5 sample,
// the smallest blue steps, and a pair of the board's own longer codes, as the bits in the order
// they are sent. A difference and its negation always have codes of one length.
struct Code16Row {
    const char* bits;
    std::uint16_t difference;
};
constexpr Code16Row code16Rows[] = {
    {"0", 0x0000},
    {"10000", 0x0020},
    {"10100", 0xFFE0},
    {"100011", 0x0821},
    {"100010", 0xF7DF},
    {"1001010", 0x0801},
    {"1001011", 0xF7FF},
    {"110000", 0x0800},
    {"111000", 0xF800},
    {"110100", 0x0001},
    {"111100", 0xFFFF},
    {"1101111101000", 0x0002},
    {"1101111101001", 0xFFFE},
    {"1101111110000000100", 0x0003},
    {"1101111110000000101", 0xFFFD},
    {"11001111111110100111101100110", 0x1234},
    {"11001111111110100111101100111", 0xEDCC},
};
// Small steps of all three components (red and blue by up to 2, green by up to 3) follow this
// prefix with 8 bits of their number; everything else follows the escape with its 16 bits, 31
// bits in all. The escape ends in a 0 whose sibling no code uses (the decoder's state 1).
constexpr char code16SmallStepPrefix[] = "1011";
constexpr char code16Escape[] = "111110000000000";
constexpr std::uint32_t code16EscapeBits = 16;

std::vector<Code16Entry> buildCode16Entries() {
    std::vector<Code16Entry> entries;
    std::vector<bool> taken(65536, false);
    for (const Code16Row& row : code16Rows) {
        entries.push_back({codeFromText(row.bits), row.difference, 0});
        taken[row.difference] = true;
    }
    const Code prefix = codeFromText(code16SmallStepPrefix);
    std::uint32_t number = 0;
    for (int red = -2; red <= 2; ++red)
        for (int green = -3; green <= 3; ++green)
            for (int blue = -2; blue <= 2; ++blue) {
                const auto difference = static_cast<std::uint16_t>(red * 2048 + green * 32 + blue);
                if (taken[difference])
                    continue;
                taken[difference] = true;
                entries.push_back({Code{prefix.bits | number << prefix.length, prefix.length + 8},
                                   difference, 0});
                ++number;
            }
    entries.push_back({codeFromText(code16Escape), 0, code16EscapeBits});
    return entries;
}

struct Code16Table {
    std::array<std::uint32_t, 65536> bits;
    std::array<std::uint8_t, 65536> lengths;
};

std::unique_ptr<Code16Table> buildCode16Table() {
    auto table = std::make_unique<Code16Table>();
    const std::vector<Code16Entry>& entries = code16Entries();
    for (const Code16Entry& entry : entries) {
        if (entry.rawBits == 0)
            continue;
        for (std::uint32_t d = 0; d < 65536; ++d) {
            table->bits[d] = entry.code.bits | d << entry.code.length;
            table->lengths[d] = static_cast<std::uint8_t>(entry.code.length + entry.rawBits);
        }
    }
    for (const Code16Entry& entry : entries) {
        if (entry.rawBits != 0)
            continue;
        table->bits[entry.difference] = entry.code.bits;
        table->lengths[entry.difference] = static_cast<std::uint8_t>(entry.code.length);
    }
    return table;
}

} // namespace

const std::vector<Code16Entry>& code16Entries() {
    static const std::vector<Code16Entry> entries = buildCode16Entries();
    return entries;
}

Code code16(std::uint16_t difference) {
    static const std::unique_ptr<Code16Table> table = buildCode16Table();
    return Code{table->bits[difference], table->lengths[difference]};
}

} // namespace vx::nazo
