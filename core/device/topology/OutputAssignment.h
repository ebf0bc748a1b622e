#pragma once
// Which head drives which output, for a set of heads and a set of outputs. A plain value,
// copied deeply; 255 stands for "none" in every argument and result.
//
// Invariants: every head that drives an output is a key of the heads with in-use flag 1; a head
// drives at most one output; 255 is never a key. Operations handed a number that is not a key
// report an assertion failure and then leave the record as valid as it was.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace vx::nazo::vx3::device {

class OutputAssignment {
public:
    static constexpr std::uint8_t None = 255;

    // No heads, no outputs.
    OutputAssignment() = default;
    // Heads firstHead, firstHead + 1, ... free; outputs firstOutput, ... without a head (8-bit
    // arithmetic, so the numbers wrap; 255 is skipped).
    OutputAssignment(std::uint8_t firstHead, std::uint8_t headCount, std::uint8_t firstOutput,
                     std::uint8_t outputCount);

    std::uint8_t headOf(std::uint8_t output) const;
    // The smallest output driven by the head.
    std::uint8_t outputOf(std::uint8_t head) const;
    std::uint8_t firstFreeHead() const;
    bool hasFreeHead() const { return firstFreeHead() != None; }
    // The number of heads in use.
    std::size_t headsInUse() const;
    void release(std::uint8_t output);
    void assign(std::uint8_t head, std::uint8_t output);
    bool allocateHead(std::uint8_t output, bool markActive);
    bool makePrimary(std::uint8_t head);
    // The union; false, with nothing changed, when the two share a head or an output.
    bool merge(const OutputAssignment& other);
    std::unique_ptr<OutputAssignment> restrictTo(const OutputAssignment& other) const;
    std::unique_ptr<OutputAssignment> clone() const;

    // Marks the output active or not, whether or not it has a head.
    void setActive(std::uint8_t output, bool active);
    bool isActive(std::uint8_t output) const { return activeOutputs_.count(output) != 0; }
    const std::map<std::uint8_t, std::uint8_t>& headInUse() const { return headInUse_; }

    friend bool operator==(const OutputAssignment&, const OutputAssignment&) = default;

private:
    // The tests' view of its state.
    friend struct OutputAssignmentTestAccess;

    std::map<std::uint8_t, std::uint8_t> headInUse_;
    std::map<std::uint8_t, std::uint8_t> outputHead_;
    std::set<std::uint8_t> activeOutputs_;
};

} // namespace vx::nazo::vx3::device
