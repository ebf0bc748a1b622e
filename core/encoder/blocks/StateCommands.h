#pragma once
// The commands of the stream's control state: kept as objects with a dirty flag and re-sent only
// when they changed. All are block class 3 unless stated.

#include "core/encoder/blocks/BlockCommand.h"
#include "core/encoder/tables/CodeTable.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::encoder {

// Opcode 0x0B: the frame's surface, described twice with the same values (23 body bytes).
class ConfigurationCommand final : public BlockCommand {
public:
    // Everything a frame's acceptance is compared on.
    struct Fields {
        std::array<std::uint8_t, 4> constants{4, 4, 3, 3};
        std::int32_t formatA = 2;
        std::int32_t formatB = 2;
        std::int32_t modeA = 0;
        std::int32_t modeB = 0;
        std::uint16_t stride = 0;
        std::array<std::uint8_t, 3> zeros{}; // body bytes 4, 21 and 22
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t geometryFirst = 0; // compared, never sent
        std::int32_t geometrySecond = 0;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    ConfigurationCommand();
    Fields fields;

protected:
    void putOpcode() override;
    bool putBody() override;
};

// Opcode 0x08: the stream version {major, minor}.
class VersionCommand final : public BlockCommand {
public:
    VersionCommand(std::uint8_t major, std::uint8_t minor);
    std::uint8_t major;
    std::uint8_t minor;

protected:
    void putOpcode() override;
    bool putBody() override;
};

// Opcode 0x09: one code table's counts as they are. A table of more than 24 entries is reported
// as an assertion failure and cut to 24.
class CodeTableCommand final : public BlockCommand {
public:
    CodeTableCommand(std::uint8_t kind, const CodeTable& table);
    std::uint8_t kind;
    CodeTable table;

protected:
    void putOpcode() override;
    bool putBody() override;
};

// Opcode 0x0D: one code table as the adapter's canonical decoding table: 24 limits, 24 offsets.
// The same check of the table's length.
class CanonicalCodeTableCommand final : public BlockCommand {
public:
    CanonicalCodeTableCommand(std::uint8_t kind, const CodeTable& table);
    std::uint8_t kind;
    std::array<std::uint32_t, maxCodeTableEntries> limits{};
    std::array<std::uint32_t, maxCodeTableEntries> offsets{};

protected:
    void putOpcode() override;
    bool putBody() override;
};

// The table command of the form the stream version asks for.
std::unique_ptr<BlockCommand> makeCodeTableCommand(std::uint8_t kind, const CodeTable& table,
                                                   bool canonical);

// Opcode 0x0C: a bit mask. Its class follows the writer's channel.
class MaskCommand final : public BlockCommand {
public:
    MaskCommand();
    std::uint16_t mask = 0;

protected:
    void putOpcode() override;
    bool putBody() override;
};

} // namespace vx::nazo::vx3::encoder
