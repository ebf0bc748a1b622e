#include "core/sys/text/Base64Text.h"

#include "core/sys/cpu/CpuFeatures.h"
#include "core/sys/text/Base64TextAvx2.h"

#include <array>
#include <cstring>

namespace vx::sys {

namespace {

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value, first character in the low byte: a group of three
// bytes takes two look-ups instead of four.
struct Base64Pairs {
    std::array<std::uint16_t, 4096> pairs{};

    constexpr Base64Pairs() {
        for (std::size_t i = 0; i < pairs.size(); ++i)
            pairs[i] =
                static_cast<std::uint16_t>(static_cast<unsigned char>(base64Alphabet[i >> 6]) |
                                           static_cast<unsigned char>(base64Alphabet[i & 63]) << 8);
    }
};

constexpr Base64Pairs base64Pairs;

void storePair(char* out, std::uint32_t twelveBits) {
    const std::uint16_t pair = base64Pairs.pairs[twelveBits];
    out[0] = static_cast<char>(pair & 0xFF);
    out[1] = static_cast<char>(pair >> 8);
}

void storeLittleEndian(char* out, std::uint64_t value) {
    char bytes[8];
    for (int b = 0; b < 8; ++b)
        bytes[b] = static_cast<char>(value >> (8 * b));
    std::memcpy(out, bytes, sizeof bytes);
}

} // namespace

void appendBase64(const std::uint8_t* bytes, std::size_t count, std::string& text) {
    const std::size_t start = text.size();
    text.resize(start + base64Length(count));
    char* out = text.data() + start;
    std::size_t i = 0;
    if (cpuHasAvx2.load(std::memory_order_relaxed) != 0) {
        i = avx2::encodeBase64Groups(bytes, count, out);
        out += i / 3 * 4;
    }
    // Six bytes a step, read as one big-endian word of which the top 48 bits count; the eight
    // characters go out in one store.
    for (; i + 8 <= count; i += 6, out += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        word = __builtin_bswap64(word);
        const std::uint64_t characters =
            std::uint64_t{base64Pairs.pairs[word >> 52]} |
            std::uint64_t{base64Pairs.pairs[(word >> 40) & 0xFFF]} << 16 |
            std::uint64_t{base64Pairs.pairs[(word >> 28) & 0xFFF]} << 32 |
            std::uint64_t{base64Pairs.pairs[(word >> 16) & 0xFFF]} << 48;
        storeLittleEndian(out, characters);
    }
    for (; i + 3 <= count; i += 3, out += 4) {
        const std::uint32_t group =
            std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        storePair(out, group >> 12);
        storePair(out + 2, group & 0xFFF);
    }
    if (i == count)
        return;
    // One or two bytes left: their bits padded with zeros, then "=" for each missing byte.
    const std::uint32_t second = i + 1 < count ? bytes[i + 1] : 0;
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | second << 8;
    storePair(out, group >> 12);
    out[2] = i + 1 < count ? base64Alphabet[(group >> 6) & 63] : '=';
    out[3] = '=';
}

} // namespace vx::sys
