#pragma once
// A model of a first-generation adapter's memory that executes draw-command streams, written
// from the command formats alone, so that what a render mode sends can be decoded back into the
// picture it was given. Malformed streams throw DecodeError. Test support only.

#include "core/legacy/render/DecoderTable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vx::nazo::test {

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The bytes end inside a command: more of the stream may complete it.
struct TruncatedStream : DecodeError {
    using DecodeError::DecodeError;
};

class AdapterModel {
public:
    // 16 MiB of memory, addressed by 24-bit byte addresses that wrap.
    AdapterModel();

    // Executes one channel's bytes: commands, with zero bytes allowed between them.
    void execute(const std::uint8_t* data, std::size_t size);
    void execute(const std::vector<std::uint8_t>& bytes) { execute(bytes.data(), bytes.size()); }
    // Executes the whole commands at the start of the bytes, as a board does while the stream
    // arrives, and returns how many bytes they took: a command the end cuts short is left for a
    // call with more bytes, which makes its writes again. Other faults throw DecodeError.
    std::size_t executeWhole(const std::uint8_t* data, std::size_t size);

    // The 16-bit plane's row stride that the row repeat (0x7A) copies across.
    void setRowStride(std::uint32_t stride) { rowStride_ = stride; }

    std::uint8_t byteAt(std::uint32_t address) const { return memory_[address & mask]; }
    // A 16-bit sample as the pixel cache holds it (host byte order at the address).
    std::uint16_t sampleAt(std::uint32_t address) const;
    // True when count bytes from address equal the given ones.
    bool equals(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) const;

    const std::map<std::uint8_t, std::uint8_t>& registers() const { return registers_; }
    // The value of bytes registers from first on, the first the most significant; registers
    // never written count as 0.
    std::uint32_t registerValue(std::uint8_t first, int bytes) const;
    // The 16-bit samples the scan-out shows: the active size of registers 15 and 23, from the
    // start address of register 0x20 with the row stride of register 0x23.
    std::vector<std::uint16_t> displayed16() const;
    // Where the scan-out reads: the 16-bit plane alone, or with the 8-bit plane of register 0x26
    // and the stride of register 0x29 where register 0 selects 24 bits.
    struct ScanOut {
        std::uint32_t start16 = 0;
        std::uint32_t stride16 = 0;
        std::uint32_t start8 = 0;
        std::uint32_t stride8 = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool planes24 = false;
    };
    ScanOut scanOut() const;
    // The colour 0xRRGGBB the scan-out shows at a point; a 16-bit plane alone has its 5- and
    // 6-bit levels widened to 8 bits.
    std::uint32_t shownColour(const ScanOut& scan, std::uint32_t x, std::uint32_t y) const;
    // The whole picture shown, red, green and blue per pixel, rows top down.
    std::vector<std::uint8_t> displayedRgb() const;
    // The 24-bit colour 0xRRGGBB of a 16-bit sample and its 8-bit plane's low bits.
    static std::uint32_t colour24(std::uint16_t sample16, std::uint8_t sample8);
    std::size_t endOfFrames() const { return endOfFrames_; }
    std::size_t waits() const { return waits_; }
    std::size_t commands() const { return commands_; }
    bool decoderTableLoaded() const { return !decoder_.empty(); }

private:
    static constexpr std::uint32_t mask = 0xFFFFFF;
    class Reader;

    void command(Reader& in);
    void put8(std::uint32_t address, std::uint8_t value) { memory_[address & mask] = value; }
    void put16(std::uint32_t address, std::uint16_t value);
    void copyBytes(std::uint32_t destination, std::uint32_t source, std::size_t bytes);
    void coded8(Reader& in, std::uint32_t address, std::int32_t count);
    void coded16(Reader& in, std::uint32_t address, std::int32_t count);

    struct FreeMemory {
        void operator()(std::uint8_t* memory) const;
    };
    // Zeroed by the allocator, so that a model costs nothing until it is written.
    std::unique_ptr<std::uint8_t[], FreeMemory> memory_;
    std::map<std::uint8_t, std::uint8_t> registers_;
    std::vector<DecoderRecord> decoder_;
    std::uint32_t rowStride_ = 0;
    std::size_t endOfFrames_ = 0;
    std::size_t waits_ = 0;
    std::size_t commands_ = 0;
};

} // namespace vx::nazo::test
