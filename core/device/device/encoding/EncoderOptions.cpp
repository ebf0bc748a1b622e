/*
 * Turns the text and numbers of an option group into the settings for a head's encoders. Absent
 * options leave the defaults of the struct in place, and numbers are taken over without a range
 * check. The list of qualities is cut at commas and read piece by piece, so that one bad piece
 * costs a warning and not the whole list.
 */
#include "core/device/device/encoding/EncoderOptions.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/option/MultiOption.h"

#include <cctype>

namespace vx::nazo::vx3::device {

namespace encoder_options {
const sys::Logger::Logged& log() {
    // Built on the first call and shared by later ones.
    static const sys::Logger::Logged logged("EncoderOptions");
    return logged;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A decimal number with an optional sign; its value modulo 2^8 when it fits the text.
bool readPiece(const std::string& text, std::size_t begin, std::size_t end, std::uint8_t& value) {
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    // One sign at most is taken, directly before the digits: "--5" and "- 5" both fail at the
    // digit check.
    if (begin < end && (text[begin] == '-' || text[begin] == '+')) {
        negative = text[begin] == '-';
        ++begin;
    }
    // Catches an empty piece, one of blanks only and a lone sign.
    if (begin == end)
        return false;
    // Only the low 8 bits are kept, so the sum can be reduced as it goes and never overflows.
    unsigned low = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // isdigit is undefined for negative values, which a plain char outside ASCII can have.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c))
            return false;
        // "300" goes 3, 30, then 300 & 0xFF = 44.
        low = (low * 10 + (c - '0')) & 0xFF;
    }
    // "-1" gives 255 and "-300" gives 212. The mask turns the 256 of "-0" back into 0. The output
    // is written only on success.
    value = static_cast<std::uint8_t>(negative ? (256 - low) & 0xFF : low);
    return true;
}
} // namespace encoder_options

std::vector<std::uint8_t> parseCyclingQualities(const std::string& text) {
    std::vector<std::uint8_t> qualities;
    // Without this return, an empty text would count as one empty piece and log a warning.
    if (text.empty())
        return qualities;
    std::size_t begin = 0;
    for (std::size_t piece = 1;; ++piece) {
        const std::size_t comma = text.find(',', begin);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        std::uint8_t value = 0;
        if (encoder_options::readPiece(text, begin, end, value))
            qualities.push_back(value);
        else
            VX_LOG_AT(encoder_options::log(), sys::Logger::Warn)
                << "\"VX3CyclingQualities\" piece " << piece
                << " is not a decimal number; it is left out";
        if (comma == std::string::npos)
            break;
        // After a trailing comma begin equals the text's size, which find accepts; the empty last
        // piece is then logged and ends the loop.
        begin = comma + 1;
    }
    return qualities;
}

EncoderOptions readEncoderOptions(const sys::option::MultiOption* group) {
    EncoderOptions options;
    if (group == nullptr)
        return options;
    if (const sys::option::Int* kind = group->getInt("VX3Encoder"))
        options.encoderKind = kind->get();
    if (const sys::option::Int* fixed = group->getInt("VX3FixedQuality"))
        options.fixedQuality = fixed->get();
    if (const sys::option::String* cycling = group->getString("VX3CyclingQualities"))
        options.cyclingQualities = parseCyclingQualities(cycling->get());
    return options;
}

} // namespace vx::nazo::vx3::device
