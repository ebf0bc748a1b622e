/*
 * Loads Setup's embedded resources and picks single strings out of the string table, which Windows
 * keeps in numbered blocks of sixteen entries instead of one resource per string.
 */
#include "setup/app/payload/ModuleResources.h"

#include "core/sys/text/Utf16Text.h"
#include "os/Resources.h"

namespace vx::app::setupInstall {

namespace {

std::uint16_t blockUnit(const std::string& block, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(block[at]) |
                                      static_cast<unsigned char>(block[at + 1]) << 8);
}

} // namespace

bool ModuleResources::executable(int id, std::string& bytes) const {
    return os::resources::load(L"EXE", id, NeutralLanguage, bytes);
}

bool ModuleResources::extendedProperties(std::string& bytes) const {
    return os::resources::load(os::resources::RcDataType, 1, NeutralLanguage, bytes);
}

bool ModuleResources::string(int id, std::uint16_t language, std::wstring& text) const {
    std::string block;
    // Block numbers start at 1: id 100 lies in block 100 / 16 + 1 = 7, as entry 100 % 16 = 4.
    if (id < 0 || !os::resources::load(os::resources::StringType, id / 16 + 1, language, block))
        return false;
    return stringBlockEntry(block, id % 16, text);
}

bool stringBlockEntry(const std::string& block, int index, std::wstring& text) {
    std::size_t at = 0;
    // Entries vary in length, so the ones before the index must be walked over.
    for (int entry = 0;; ++entry) {
        if (at + 2 > block.size())
            return false;
        const std::size_t length = blockUnit(block, at);
        at += 2;
        // Subtracting is sound because at never exceeds the size here; an entry of length 0 passes
        // and gives an empty text.
        if (block.size() - at < length * 2)
            return false;
        if (entry == index) {
            text = sys::wideFromUtf16Le(block.data() + at, length * 2, sys::Utf16Zero::IsCharacter);
            return true;
        }
        at += length * 2;
    }
}

} // namespace vx::app::setupInstall
