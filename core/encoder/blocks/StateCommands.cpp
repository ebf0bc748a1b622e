/*
 * Serialises the control commands through the sink that BlockCommand supplies: putOpcode writes
 * the opcode byte, putBody the fields after it. Apart from the mask command, the constructors use
 * markControl, so a new command starts dirty and in class 3. Both code table commands pass their
 * counts through checkedTable first, and makeCodeTableCommand picks between them.
 */
#include "core/encoder/blocks/StateCommands.h"

#include "core/encoder/blocks/BlockSink.h"
#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::encoder {

namespace state_commands {
constexpr std::uint32_t controlClass = 3;

CodeTable checkedTable(const CodeTable& table) {
    if (table.size() <= maxCodeTableEntries)
        return table;
    VX_ASSERT_FAILED("a code table has at most 24 entries");
    // Reached when the assertion handler returns; the cut keeps the canonical constructor's index
    // inside its 24-entry arrays.
    return CodeTable(table.begin(), table.begin() + maxCodeTableEntries);
}

void markControl(BlockCommand& command) {
    command.blockClass = controlClass;
    command.dirty = true;
}
} // namespace state_commands

ConfigurationCommand::ConfigurationCommand() {
    state_commands::markControl(*this);
}

void ConfigurationCommand::putOpcode() {
    sink().putU8(0x0B);
}

bool ConfigurationCommand::putBody() {
    BlockSink& out = sink();
    for (const std::uint8_t constant : fields.constants)
        out.putU8(constant);
    out.putU8(fields.zeros[0]);
    // Each call writes 8 bytes, so the body is 4 + 1 + 2 * 8 + 2 = 23 bytes. Width and height keep
    // only their low 16 bits.
    const auto surface = [&](std::int32_t format, std::int32_t mode) {
        out.putU8(static_cast<std::uint8_t>(format));
        out.putU8(static_cast<std::uint8_t>(mode));
        out.putU16(static_cast<std::uint16_t>(fields.width));
        out.putU16(static_cast<std::uint16_t>(fields.height));
        out.putU16(fields.stride);
    };
    surface(fields.formatA, fields.modeA);
    surface(fields.formatB, fields.modeB);
    out.putU8(fields.zeros[1]);
    out.putU8(fields.zeros[2]);
    return true;
}

VersionCommand::VersionCommand(std::uint8_t majorVersion, std::uint8_t minorVersion)
    : major(majorVersion), minor(minorVersion) {
    state_commands::markControl(*this);
}

void VersionCommand::putOpcode() {
    sink().putU8(0x08);
}

bool VersionCommand::putBody() {
    sink().putU8(major);
    sink().putU8(minor);
    sink().putU8(0);
    return true;
}

CodeTableCommand::CodeTableCommand(std::uint8_t tableKind, const CodeTable& counts)
    : kind(tableKind), table(state_commands::checkedTable(counts)) {
    state_commands::markControl(*this);
}

void CodeTableCommand::putOpcode() {
    sink().putU8(0x09);
}

bool CodeTableCommand::putBody() {
    sink().putU8(kind);
    sink().putU8(static_cast<std::uint8_t>(table.size()));
    sink().putU8(0);
    for (const std::uint16_t count : table)
        sink().putU16(count);
    return true;
}

// Entry i counts the codes of i + 1 bits. A code of that length is valid below limits[i], and
// subtracting offsets[i] gives its symbol's index. Counts {0, 2, 1} give limits {0, 2, 5} and
// offsets {0, 0, 2}: the 3-bit code 4 is symbol 2.
CanonicalCodeTableCommand::CanonicalCodeTableCommand(std::uint8_t tableKind,
                                                     const CodeTable& counts)
    : kind(tableKind) {
    state_commands::markControl(*this);
    const CodeTable table = state_commands::checkedTable(counts);
    std::uint32_t code = 0;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        code *= 2;
        const std::uint32_t count = table[i];
        // A length without codes keeps limit 0, which no code is below.
        if (count != 0) {
            limits[i] = code + count;
            offsets[i] = code - sum;
        }
        sum += count;
        code += count;
    }
}

void CanonicalCodeTableCommand::putOpcode() {
    sink().putU8(0x0D);
}

// All 24 entries go out even for a shorter table, the rest as zeros: 1 + 2 * 96 = 193 bytes.
bool CanonicalCodeTableCommand::putBody() {
    sink().putU8(kind);
    for (const std::uint32_t limit : limits)
        sink().putU32(limit);
    for (const std::uint32_t offset : offsets)
        sink().putU32(offset);
    return true;
}

std::unique_ptr<BlockCommand> makeCodeTableCommand(std::uint8_t kind, const CodeTable& table,
                                                   bool canonical) {
    if (canonical)
        return std::make_unique<CanonicalCodeTableCommand>(kind, table);
    return std::make_unique<CodeTableCommand>(kind, table);
}

// Does not call markControl, so class and dirty flag stay as BlockCommand sets them.
MaskCommand::MaskCommand() = default;

void MaskCommand::putOpcode() {
    sink().putU8(0x0C);
}

bool MaskCommand::putBody() {
    sink().putU8(0);
    sink().putU16(mask);
    return true;
}

} // namespace vx::nazo::vx3::encoder
