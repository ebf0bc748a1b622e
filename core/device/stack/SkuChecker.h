#pragma once
// The model check of the device stack: whether an adapter's product code is a model this system
// drives, and, for models sold as a pair, whether the other half has been seen. One thread at a
// time (the device manager's).

#include <cstdint>
#include <map>
#include <set>

namespace vx::nazo::vx3::device {

class SkuChecker {
public:
    virtual ~SkuChecker() = default;
    virtual bool isSupported(std::uint32_t productCode) = 0;
    // Records the code as seen, whatever the answer; true for a code of no pair.
    virtual bool partnerSeen(std::uint32_t productCode) = 0;
};

// Over the model table; the seen set only grows.
class DefaultSkuChecker : public SkuChecker {
public:
    DefaultSkuChecker();

    bool isSupported(std::uint32_t productCode) override;
    bool partnerSeen(std::uint32_t productCode) override;

private:
    // Key the first code of a pair, value the second.
    std::map<std::uint32_t, std::uint32_t> pairs_;
    std::set<std::uint32_t> supported_;
    std::set<std::uint32_t> seen_;
};

} // namespace vx::nazo::vx3::device
