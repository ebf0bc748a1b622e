#pragma once
// The name of one head of one adapter: the device's connection name and the head index.
// Identifiers are compared and ordered by their text form, name "^" index.

#include <cstdint>
#include <string>

namespace vx::nazo {

struct NazoId {
    std::string name;
    std::int32_t index = 0;

    std::string text() const { return name + "^" + std::to_string(index); }
    friend bool operator==(const NazoId& a, const NazoId& b) { return a.text() == b.text(); }
    friend bool operator<(const NazoId& a, const NazoId& b) { return a.text() < b.text(); }
};

} // namespace vx::nazo
