/*
 * Creates random GUIDs and converts them to and from the 36-character text form. The byte arrays
 * hold the mixed-endian GUID layout, and byteOfPair maps between it and text order in all three
 * functions.
 */
#include "os/Uuid.h"

#include "os/common/HexDigit.h"

#include <cstdio>
#include <uuid/uuid.h>

namespace vx::os::uuid {

namespace {

// Where each text digit pair lands in the GUID layout: the first three fields are
// little-endian numbers, the last two are bytes in order.
constexpr int byteOfPair[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
} // namespace

bool create(std::uint8_t (&bytes)[16]) {
    uuid_t random;
    uuid_generate_random(random);
    // libuuid fills its bytes in text order, so they are rearranged: random[0] goes to bytes[3].
    for (int i = 0; i < 16; ++i)
        bytes[byteOfPair[i]] = random[i];
    return true;
}

std::string toString(const std::uint8_t (&bytes)[16]) {
    std::string text;
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        // Bytes that begin 33 22 11 00 are written as 00112233.
        std::snprintf(pair, sizeof pair, "%02x", bytes[byteOfPair[i]]);
        text += pair;
    }
    return text;
}

bool fromString(const std::string& text, std::uint8_t (&bytes)[16]) {
    // 32 digits and 4 dashes make 36, so with this check no read below passes the end.
    if (text.size() != 36)
        return false;
    // Collected apart, so bytes stays unchanged when a later character fails.
    std::uint8_t read[16];
    std::size_t position = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[position] != '-')
                return false;
            ++position;
        }
        const int high = hexDigitValue(text[position]);
        const int low = hexDigitValue(text[position + 1]);
        if (high < 0 || low < 0)
            return false;
        read[byteOfPair[i]] = static_cast<std::uint8_t>(high * 16 + low);
        position += 2;
    }
    for (int i = 0; i < 16; ++i)
        bytes[i] = read[i];
    return true;
}

} // namespace vx::os::uuid
