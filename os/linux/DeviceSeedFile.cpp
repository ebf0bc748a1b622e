/*
 * Parses the line-based seed text into device records and names the file it is kept in. Lines are
 * taken in order, and each statement other than "device" applies to the latest device. Results
 * reach the caller's vector only after the whole text has been accepted.
 */
#include "os/linux/DeviceSeedFile.h"

#include "os/common/HexDigit.h"
#include "os/linux/SystemRoot.h"

#include <sstream>

namespace vx::os::linux_backend {

namespace {

// The platform layout of a GUID: the first three groups little-endian, the last two as written.
bool seedGuidFromText(const std::string& text, std::uint8_t (&bytes)[16]) {
    static constexpr int groups[] = {8, 4, 4, 4, 12};
    // 32 digits and 4 hyphens; this exact length keeps the indexing below within the text.
    if (text.size() != 36) {
        return false;
    }
    std::uint8_t digits[16] = {};
    std::size_t at = 0;
    std::size_t out = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0 && text[at++] != '-') {
            return false;
        }
        for (int i = 0; i < groups[g]; i += 2) {
            const int high = hexDigitValue(text[at]);
            const int low = hexDigitValue(text[at + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            digits[out++] = static_cast<std::uint8_t>(high * 16 + low);
            at += 2;
        }
    }
    // Reverses the bytes within the first three groups: text beginning 00112233-4455-6677 is
    // stored as 33 22 11 00 55 44 77 66.
    const std::uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) {
        bytes[i] = digits[order[i]];
    }
    return true;
}

// "A|B" becomes A, 0, B, 0. A trailing bar, as in "A|B|", adds the second zero that ends a
// multi-string.
std::vector<std::uint8_t> seedPropertyBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (const char c : text) {
        bytes.push_back(c == '|' ? 0 : static_cast<std::uint8_t>(c));
    }
    bytes.push_back(0);
    return bytes;
}

} // namespace

bool parseDeviceSeed(const std::string& text, std::vector<testing::SeedDevice>& devices) {
    std::vector<testing::SeedDevice> parsed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline strips only the line feed, so files with CRLF endings leave a carriage return
        // here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto space = line.find(' ');
        // Each statement needs a word, one space and at least one more character.
        if (space == std::string::npos || space + 1 >= line.size()) {
            return false;
        }
        const std::string word = line.substr(0, space);
        const std::string rest = line.substr(space + 1);
        if (word == "device") {
            parsed.emplace_back();
            parsed.back().instanceId = rest;
            continue;
        }
        if (parsed.empty()) {
            return false;
        }
        auto& device = parsed.back();
        if (word == "parent") {
            device.parentInstanceId = rest;
        } else if (word == "interface") {
            const auto gap = rest.find(' ');
            testing::SeedInterface seed;
            if (gap == std::string::npos ||
                !seedGuidFromText(rest.substr(0, gap), seed.classGuid)) {
                return false;
            }
            // Only the first space separates, so the path may contain spaces itself.
            seed.path = rest.substr(gap + 1);
            device.interfaces.push_back(seed);
        } else if (word == "property") {
            const auto gap = rest.find(' ');
            const std::string code = rest.substr(0, gap);
            // Nine digits reach at most 999999999, which fits 32 bits, so stoul cannot throw and
            // the cast loses nothing.
            if (code.empty() || code.size() > 9 ||
                code.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            // A repeated code replaces the earlier value. A code without text stores just the
            // terminator.
            device.properties[static_cast<std::uint32_t>(std::stoul(code))] =
                seedPropertyBytes(gap == std::string::npos ? std::string() : rest.substr(gap + 1));
        } else {
            return false;
        }
    }
    devices.insert(devices.end(), parsed.begin(), parsed.end());
    return true;
}

std::string deviceSeedPath() {
    return systemRoot() + "/devices.txt";
}

} // namespace vx::os::linux_backend
