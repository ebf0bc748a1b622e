#include "core/legacy/render/CodeTables.h"

#include <array>
#include <memory>

namespace vx::nazo {

// Our 16-bit table: the changes of one colour step in one or all components of a 5-6-5 sample
// and the smallest blue steps have short codes; a difference and its negation have codes of the
// same length.
const Code16Row code16Rows[] = {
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
};
const std::size_t code16RowCount = sizeof(code16Rows) / sizeof(code16Rows[0]);
const char code16Escape[] = "1011";

namespace {

Code codeFromText(const char* text) {
    Code code{0, 0};
    for (; *text != '\0'; ++text, ++code.length)
        if (*text == '1')
            code.bits |= 1u << code.length;
    return code;
}

struct Code16Table {
    std::array<std::uint32_t, 65536> bits;
    std::array<std::uint8_t, 65536> lengths;
};

std::unique_ptr<Code16Table> buildCode16Table() {
    auto table = std::make_unique<Code16Table>();
    const Code escape = codeFromText(code16Escape);
    for (std::uint32_t d = 0; d < 65536; ++d) {
        table->bits[d] = escape.bits | d << escape.length;
        table->lengths[d] = static_cast<std::uint8_t>(escape.length + code16EscapeBits);
    }
    for (std::size_t i = 0; i < code16RowCount; ++i) {
        const Code code = codeFromText(code16Rows[i].bits);
        table->bits[code16Rows[i].difference] = code.bits;
        table->lengths[code16Rows[i].difference] = static_cast<std::uint8_t>(code.length);
    }
    return table;
}

} // namespace

Code code16(std::uint16_t difference) {
    static const std::unique_ptr<Code16Table> table = buildCode16Table();
    return Code{table->bits[difference], table->lengths[difference]};
}

} // namespace vx::nazo
