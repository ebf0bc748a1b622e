#pragma once
// A compiled resource file (".res", as the resource compiler writes it): the resources that a
// Windows build links into a program, which the Linux backend reads beside the program instead.
// Any bytes are accepted: a damaged file yields the entries before the damage.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::linux_backend::resfile {

struct ResourceEntry {
    // A type or name given by number has an empty text; one given by text has number 0.
    int type = 0;
    std::u16string typeName;
    int name = 0;
    std::u16string nameText;
    std::uint16_t language = 0;
    std::string bytes;
};

std::vector<ResourceEntry> parse(const std::string& file);

// The strings of a string-table block (resource type 6): sixteen counted UTF-16 texts, those
// past the block's end empty.
std::vector<std::u16string> stringBlock(const std::string& block);

} // namespace vx::os::linux_backend::resfile
