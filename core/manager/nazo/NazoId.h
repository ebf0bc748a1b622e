#pragma once
// The identifier of one display of one adapter: the adapter's connection name and the display's
// index. Its text form, name + "^" + index, is how the viewers and the stored settings name a
// display, and the order of identifiers is the order of those texts.

#include <cstdint>
#include <ostream>
#include <string>

namespace vx::nazo {

class NazoId {
public:
    // Between the name and the index in the text form.
    static constexpr const char* Separator = "^";

    NazoId() = default;
    NazoId(std::string name, std::int32_t index) : name_(std::move(name)), index_(index) {}
    // Splits at the last separator: the name before it, the index read from the text after it
    // (a signed decimal number, leading white space skipped, trailing characters ignored, no
    // digit giving 0, saturating at the 32-bit limits). Without a separator the whole text is
    // the name and the index is 0. Never fails: the text may come from outside.
    static NazoId fromString(const std::string& text);

    std::string name() const { return name_; }
    std::int32_t index() const { return index_; }
    std::string toString() const;

    bool operator==(const NazoId& other) const {
        return index_ == other.index_ && name_ == other.name_;
    }
    bool operator!=(const NazoId& other) const { return !(*this == other); }
    // By text form, byte for byte: with the same name, index 10 sorts before index 2.
    bool operator<(const NazoId& other) const;

private:
    std::string name_;
    std::int32_t index_ = 0;
};

std::ostream& operator<<(std::ostream& out, const NazoId& id);

// The signed decimal reading of an index text described at NazoId::fromString.
std::int32_t readNazoIndex(const std::string& text);

} // namespace vx::nazo
