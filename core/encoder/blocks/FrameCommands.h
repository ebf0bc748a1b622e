#pragma once
// The per-frame commands: pages, present, and the frame table the frame store reads.

#include "core/encoder/blocks/BlockCommand.h"

#include <cstddef>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Opcode 0x04: the page drawn next and the page shown.
class PagesCommand final : public BlockCommand {
public:
    std::uint32_t drawPage = 0;
    std::uint32_t displayPage = 0;

protected:
    void putOpcode() override;
    bool putBody() override;
};

// Opcode 0x05: show a page.
class PresentCommand final : public BlockCommand {
public:
    std::uint32_t displayPage = 0;
    std::uint8_t presentFlag = 0;
    std::uint8_t presentCounter = 0;

protected:
    void putOpcode() override;
    bool putBody() override;
};

// Opcode 0x80, sub-code 0x01: 32-bit words stored into device memory from an address on.
class MemoryWriteCommand final : public BlockCommand {
public:
    static constexpr std::size_t maxWords = 900;

    std::uint32_t address = 0;
    // Not owned; at most maxWords of them, valid while the command is written.
    const std::uint32_t* words = nullptr;
    std::size_t count = 0;

protected:
    void putOpcode() override;
    bool putBody() override;
};

// Opcode 0x81: a table of store addresses, announced to the adapter.
class FrameTableCommand final : public BlockCommand {
public:
    std::uint8_t tag = 0;
    std::uint32_t tableAddress = 0;
    std::uint16_t tableBytes = 0;

protected:
    void putOpcode() override;
    bool putBody() override;
};

// Opcode 0x82: brackets a frame table (value 1 or 2).
class FrameMarkerCommand final : public BlockCommand {
public:
    std::uint8_t value = 0;

protected:
    void putOpcode() override;
    bool putBody() override;
};

} // namespace vx::nazo::vx3::encoder
