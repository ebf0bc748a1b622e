/*
 * Splits the bytes of a compiled resource file into entries, and a string-table block into its
 * sixteen texts. Both go through a bounded reader that refuses to pass its end, so parse stops at
 * the first record whose sizes or header do not fit and returns what it has gathered. A record is
 * a header, its data and padding to a multiple of four.
 */
#include "os/linux/ResourceFile.h"

#include <algorithm>
#include <cstring>

namespace vx::os::linux_backend::resfile {

namespace {

class Reader {
public:
    Reader(const std::string& bytes, std::size_t at, std::size_t end)
        : bytes_(bytes), at_(at), end_(end) {}

    bool word(std::uint16_t& value) { return take(&value, 2); }
    bool dword(std::uint32_t& value) { return take(&value, 4); }
    // A type or name: 0xFFFF and a number, or a text ended by 0.
    bool id(int& number, std::u16string& text) {
        std::uint16_t first = 0;
        if (!word(first))
            return false;
        if (first == 0xFFFF) {
            std::uint16_t value = 0;
            if (!word(value))
                return false;
            number = value;
            return true;
        }
        for (std::uint16_t unit = first; unit != 0;) {
            text += static_cast<char16_t>(unit);
            if (!word(unit))
                return false;
        }
        return true;
    }
    // Clamped to the end because take subtracts at_ from end_ without a sign: a position past the
    // end would wrap and pass its check. Offset 33 becomes 36.
    void alignToDword() { at_ = std::min(end_, (at_ + 3) & ~std::size_t{3}); }

private:
    bool take(void* out, std::size_t count) {
        if (count > end_ - at_)
            return false;
        std::memcpy(out, bytes_.data() + at_, count);
        at_ += count;
        return true;
    }

    const std::string& bytes_;
    std::size_t at_;
    std::size_t end_;
};

} // namespace

std::vector<ResourceEntry> parse(const std::string& file) {
    std::vector<ResourceEntry> entries;
    std::size_t at = 0;
    while (file.size() - at >= 8) {
        std::uint32_t dataSize = 0;
        std::uint32_t headerSize = 0;
        std::memcpy(&dataSize, file.data() + at, 4);
        std::memcpy(&headerSize, file.data() + at + 4, 4);
        const std::size_t left = file.size() - at;
        // headerSize counts the two size fields themselves, hence at least 8. It is held against
        // left first so that left - headerSize cannot wrap.
        if (headerSize < 8 || headerSize > left || dataSize > left - headerSize)
            break;
        Reader header(file, at + 8, at + headerSize);
        ResourceEntry entry;
        std::uint32_t dataVersion = 0;
        std::uint16_t memoryFlags = 0;
        if (!header.id(entry.type, entry.typeName) || !header.id(entry.name, entry.nameText))
            break;
        header.alignToDword();
        if (!header.dword(dataVersion) || !header.word(memoryFlags) || !header.word(entry.language))
            break;
        entry.bytes = file.substr(at + headerSize, dataSize);
        // The file opens with an empty entry of type 0 that marks it as 32-bit.
        if (entry.type != 0 || !entry.typeName.empty())
            entries.push_back(std::move(entry));
        // Stepping by headerSize skips the header fields not read here. A record at 32 with a
        // 32-byte header and 5 data bytes ends at 69, so the next one starts at 72. The minimum
        // keeps file.size() - at from wrapping when the last padding is absent.
        at += headerSize + dataSize;
        at = std::min(file.size(), (at + 3) & ~std::size_t{3});
    }
    return entries;
}

std::vector<std::u16string> stringBlock(const std::string& block) {
    std::vector<std::u16string> strings(16);
    Reader reader(block, 0, block.size());
    for (std::u16string& text : strings) {
        std::uint16_t length = 0;
        if (!reader.word(length))
            break;
        for (std::uint16_t i = 0; i < length; ++i) {
            std::uint16_t unit = 0;
            // A text cut short keeps the units read so far, and the later ones stay empty.
            if (!reader.word(unit))
                return strings;
            text += static_cast<char16_t>(unit);
        }
    }
    return strings;
}

} // namespace vx::os::linux_backend::resfile
