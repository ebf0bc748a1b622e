/*
 * Holds the trees of keys and values and converts the text their names are written in. Lookup,
 * insertion and deletion in the tree share one case folding, which keeps the sorted order of
 * children and the test for equal names in step. Names are UTF-16 throughout, and the conversions
 * go through whole code points where a surrogate pair matters. Trees are torn down with an
 * explicit list in place of recursion, and both assignment and destruction rely on that.
 */
#include "os/linux/RegistryModel.h"

#include <algorithm>

namespace vx::os::linux_backend::registry {

namespace {
// Upper case lies 0x20 below lower case in ASCII and in Latin-1, so 0xE9 becomes 0xC9. 0xF7 is the
// division sign and has no case. Units outside these two ranges compare as they are.
char16_t foldUnit(char16_t unit) {
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7))
        return static_cast<char16_t>(unit - 0x20);
    return unit;
}

// A strict order, as sorting needs: names that differ only in case are not less than each other,
// and a name comes before a longer one that starts with it.
bool lessWithoutCase(const std::u16string& first, const std::u16string& second) {
    return std::lexicographical_compare(
        first.begin(), first.end(), second.begin(), second.end(),
        [](char16_t a, char16_t b) { return foldUnit(a) < foldUnit(b); });
}

// The character that starts at i, a surrogate pair as one; i is left on its last unit.
std::uint32_t pointAt(const std::u16string& text, std::size_t& i) {
    // A surrogate without its partner is returned as its own value, so callers still see every
    // unit.
    std::uint32_t point = text[i];
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
        // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
    }
    return point;
}

// The reverse of pointAt; point must lie in 0x10000 to 0x10FFFF, or the halves leave the surrogate
// ranges.
void appendSurrogatePair(std::u16string& units, std::uint32_t point) {
    units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
}
} // namespace

RegNode& RegNode::operator=(RegNode&& other) noexcept {
    if (this != &other) {
        // The old children live in discarded until the end of this block. This keeps other alive
        // while it is read, even when it is a node of the subtree being replaced.
        RegNode discarded;
        discarded.children.swap(children);
        name = std::move(other.name);
        isVolatile = other.isVolatile;
        values = std::move(other.values);
        children.swap(other.children);
    }
    return *this;
}

// Each node hands its children to pending before it dies, so its own destructor finds nothing left
// to do and the call depth stays constant.
RegNode::~RegNode() {
    std::vector<std::unique_ptr<RegNode>> pending;
    pending.swap(children);
    while (!pending.empty()) {
        std::unique_ptr<RegNode> node = std::move(pending.back());
        pending.pop_back();
        for (std::unique_ptr<RegNode>& child : node->children)
            pending.push_back(std::move(child));
        // Moving out leaves null pointers in the vector. Without the clear, the node's destructor
        // would take them over and dereference them.
        node->children.clear();
    }
}

// The node stays owned by this one; the pointer holds until that child is removed, since adding
// siblings moves only the owning pointers.
RegNode* RegNode::findChild(const std::u16string& childName) const {
    for (const auto& child : children) {
        if (sameName(child->name, childName))
            return child.get();
    }
    return nullptr;
}

// Points into the values vector, so adding or erasing a value can invalidate it.
RegValue* RegNode::findValue(const std::u16string& valueName) {
    for (RegValue& value : values) {
        if (sameName(value.name, valueName))
            return &value;
    }
    return nullptr;
}

// Does not look for an existing child of that name; a caller that wants names unique asks
// findChild first.
RegNode& RegNode::addChild(const std::u16string& childName, bool childVolatile) {
    auto node = std::make_unique<RegNode>();
    node->name = childName;
    node->isVolatile = childVolatile;
    // The place is before the first child that sorts after the new name: "beta" goes between
    // "Alpha" and "Gamma". This keeps children sorted without a separate sort.
    const auto place = std::find_if(children.begin(), children.end(), [&](const auto& child) {
        return lessWithoutCase(childName, child->name);
    });
    return **children.insert(place, std::move(node));
}

bool RegNode::removeChild(const std::u16string& childName) {
    const auto found = std::find_if(children.begin(), children.end(), [&](const auto& child) {
        return sameName(child->name, childName);
    });
    if (found == children.end())
        return false;
    children.erase(found);
    return true;
}

// A volatile key goes with everything below it, including keys not marked volatile. The flag of
// the node it is called on is not looked at.
void RegNode::dropVolatileChildren() {
    std::erase_if(children, [](const auto& child) { return child->isVolatile; });
    for (auto& child : children)
        child->dropVolatileChildren();
}

const char16_t* hiveName(HiveId hive) {
    return hive == MachineHive ? u"HKEY_LOCAL_MACHINE" : u"HKEY_USERS";
}

std::u16string fromAnsi(const std::string& text) {
    std::u16string result;
    result.reserve(text.size());
    // Through unsigned char, byte 0xE9 becomes unit 0x00E9; where char is signed, a direct cast
    // would give 0xFFE9.
    for (const char c : text)
        result.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return result;
}

// Works on units, not characters, so a surrogate pair becomes two question marks.
std::string toAnsi(const std::u16string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char16_t unit : text)
        result.push_back(unit < 256 ? static_cast<char>(unit) : '?');
    return result;
}

std::u16string fromWide(const std::wstring& text) {
    std::u16string result;
    for (const wchar_t c : text) {
        const auto point = static_cast<std::uint32_t>(c);
        // A wide character has 32 bits on Linux, so one above 0xFFFF needs two units; values
        // beyond the Unicode range become "?".
        if (point >= 0x10000 && point <= 0x10FFFF) {
            appendSurrogatePair(result, point);
        } else {
            result.push_back(point < 0x10000 ? static_cast<char16_t>(point) : u'?');
        }
    }
    return result;
}

std::wstring toWide(const std::u16string& text) {
    std::wstring result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t point = pointAt(text, i);
        result.push_back(static_cast<wchar_t>(point));
    }
    return result;
}

std::u16string fromUtf8(const std::string& text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t point = byte;
        std::size_t extra = 0;
        // The lead byte tells how many bytes follow and holds the top bits. E2 82 AC starts with
        // 0x2, grows to 0x82 and ends as 0x20AC.
        if (byte >= 0xF0)
            point = byte & 0x07, extra = 3;
        else if (byte >= 0xE0)
            point = byte & 0x0F, extra = 2;
        else if (byte >= 0xC0)
            point = byte & 0x1F, extra = 1;
        ++i;
        // Text that ends inside a sequence ends the loop early, and the bits gathered so far are
        // the result.
        for (; extra > 0 && i < text.size(); --extra, ++i)
            point = (point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        if (point >= 0x10000) {
            appendSurrogatePair(result, point);
        } else {
            result.push_back(static_cast<char16_t>(point));
        }
    }
    return result;
}

// An unpaired surrogate is written as three bytes, 0xD800 as ED A0 80, and fromUtf8 turns those
// back into the same unit, so no name is lost on the way.
std::string toUtf8(const std::u16string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t point = pointAt(text, i);
        if (point < 0x80) {
            result.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (point >> 6)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (point >> 12)));
            result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (point >> 18)));
            result.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return result;
}

// Two texts fold to the same result exactly when sameName holds, so folded names can serve as keys
// of a set.
std::u16string foldCase(const std::u16string& text) {
    std::u16string folded = text;
    for (char16_t& unit : folded)
        unit = foldUnit(unit);
    return folded;
}

bool sameName(const std::u16string& first, const std::u16string& second) {
    // The sizes must be compared first, because std::equal reads as many units of second as first
    // has.
    return first.size() == second.size() &&
           std::equal(first.begin(), first.end(), second.begin(),
                      [](char16_t a, char16_t b) { return foldUnit(a) == foldUnit(b); });
}

std::vector<std::u16string> splitKeyPath(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    // A start equal to the size is allowed, since a trailing separator leaves it there; the part
    // is then empty and dropped. "\A\\B\" gives A and B, and an empty path gives no parts.
    while (start <= path.size()) {
        const std::size_t end = path.find(u'\\', start);
        const std::u16string part =
            path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

} // namespace vx::os::linux_backend::registry
