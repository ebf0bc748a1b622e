#pragma once
// The adapter models of the current generations that this system drives, by the product code
// each adapter reports in its configuration reply. A data table: a new model is one more row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device {

struct AdapterModel {
    std::uint32_t productCode = 0;
    // For log lines: which product line the code belongs to.
    const char* productLine = "";
    // Models sold as a pair report the other half's code here; both must have been seen before
    // either is driven. Empty for a model that stands alone.
    std::optional<std::uint32_t> partner;
};

// Every model, in product-code order; each code once.
const std::vector<AdapterModel>& adapterModels();

// The Pexa products whose HDMI output cannot carry 4K modes: one block of 4096 codes.
constexpr std::uint32_t No4kHdmiFirstCode = 0x1000;
constexpr std::uint32_t No4kHdmiCodeCount = 4096;
bool isNo4kHdmiProduct(std::uint32_t productCode);

// "0x" and at least four upper-case hexadecimal digits, the form log lines use for a code.
std::string productCodeText(std::uint32_t productCode);

} // namespace vx::nazo::vx3::device
