#pragma once
// A four-part version number (major.minor.build.revision) packed into one 64-bit number, major in
// the top 16 bits, so that versions compare as numbers.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace vx::sys {

class PackedVersion {
public:
    constexpr PackedVersion() = default;
    // Each part is cut to 16 bits.
    constexpr PackedVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                            std::uint32_t revision)
        : value_((static_cast<std::uint64_t>(major & 0xFFFF) << 48) |
                 (static_cast<std::uint64_t>(minor & 0xFFFF) << 32) |
                 (static_cast<std::uint64_t>(build & 0xFFFF) << 16) | (revision & 0xFFFF)) {}
    constexpr explicit PackedVersion(std::uint64_t value) : value_(value) {}

    // From the two 32-bit halves in the order files store them (VS_FIXEDFILEINFO's
    // dwFileVersionMS before dwFileVersionLS) and drivers report them: the most significant half,
    // holding major and minor, first.
    static constexpr PackedVersion fromHalves(std::uint32_t high, std::uint32_t low) {
        return PackedVersion((static_cast<std::uint64_t>(high) << 32) | low);
    }

    constexpr std::uint64_t value() const { return value_; }
    constexpr std::uint16_t major() const { return static_cast<std::uint16_t>(value_ >> 48); }
    constexpr std::uint16_t minor() const { return static_cast<std::uint16_t>(value_ >> 32); }
    constexpr std::uint16_t build() const { return static_cast<std::uint16_t>(value_ >> 16); }
    constexpr std::uint16_t revision() const { return static_cast<std::uint16_t>(value_); }

    // "major.minor.build.revision" in decimal.
    std::wstring text() const;

    constexpr auto operator<=>(const PackedVersion&) const = default;

private:
    std::uint64_t value_ = 0;
};

// Writes the text form, narrowed.
std::ostream& operator<<(std::ostream& stream, const PackedVersion& version);

// Four unsigned decimal numbers joined by "." or by ", " (the form of version resources), each at
// most 0xFFFF; text after the fourth is ignored. Versions 7.90 to 7.65535 are the old products'
// way of writing 7.10 and later: 80 is taken off such a minor. False, with out unchanged, when
// the text is no such version.
bool parseVersionQuad(const std::wstring& text, PackedVersion& out);

} // namespace vx::sys
