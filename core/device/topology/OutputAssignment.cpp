/*
 * Keeps the record of which head drives which output, and which outputs are active. Three
 * containers must agree: a head is flagged in use while an output names it, and the keys set at
 * construction or by merge define which numbers exist. Links are made in assign and undone in
 * release, so changes by allocateHead and makePrimary go through these two. The value None means
 * no head or no output and is kept out of the keys.
 */
#include "core/device/topology/OutputAssignment.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::device {

// Heads start free and outputs start without a head: first output 4 with a count of 2 adds keys 4
// and 5, both mapped to None.
OutputAssignment::OutputAssignment(std::uint8_t firstHead, std::uint8_t headCount,
                                   std::uint8_t firstOutput, std::uint8_t outputCount) {
    for (unsigned i = 0; i < headCount; ++i) {
        const auto head = static_cast<std::uint8_t>(firstHead + i);
        if (head != None)
            headInUse_[head] = 0;
    }
    for (unsigned i = 0; i < outputCount; ++i) {
        const auto output = static_cast<std::uint8_t>(firstOutput + i);
        if (output != None)
            outputHead_[output] = None;
    }
}

std::uint8_t OutputAssignment::headOf(std::uint8_t output) const {
    const auto found = outputHead_.find(output);
    return found == outputHead_.end() ? None : found->second;
}

std::uint8_t OutputAssignment::outputOf(std::uint8_t head) const {
    // Without this test None would match the first output that has no head.
    if (head == None)
        return None;
    for (const auto& [output, driver] : outputHead_)
        if (driver == head)
            return output;
    return None;
}

std::uint8_t OutputAssignment::firstFreeHead() const {
    for (const auto& [head, inUse] : headInUse_)
        if (inUse == 0)
            return head;
    return None;
}

std::size_t OutputAssignment::headsInUse() const {
    std::size_t count = 0;
    for (const auto& entry : headInUse_)
        count += entry.second != 0 ? 1 : 0;
    return count;
}

void OutputAssignment::release(std::uint8_t output) {
    const auto found = outputHead_.find(output);
    // Unknown numbers, None included, are ignored, which lets assign pass on the result of
    // outputOf without checking it.
    if (found == outputHead_.end() || found->second == None)
        return;
    // The head is freed through the stored link, so this must come before the link is overwritten.
    headInUse_[found->second] = 0;
    found->second = None;
    activeOutputs_.erase(output);
}

void OutputAssignment::setActive(std::uint8_t output, bool active) {
    if (outputHead_.count(output) == 0) {
        VX_ASSERT_FAILED("activated output belongs to the assignment");
        return;
    }
    if (active)
        activeOutputs_.insert(output);
    else
        activeOutputs_.erase(output);
}

// A number that is not a key is reported and changes nothing: adding it would give the record
// an output or head that its group does not have.
void OutputAssignment::assign(std::uint8_t head, std::uint8_t output) {
    const bool outputKnown = output == None || outputHead_.count(output) != 0;
    const bool headKnown = head == None || headInUse_.count(head) != 0;
    if (!outputKnown || !headKnown) {
        VX_ASSERT_FAILED("assigned head and output belong to the assignment");
        return;
    }
    // None on one side means detach: no head releases the output, no output releases whatever the
    // head drives.
    if (head == None) {
        if (output != None)
            release(output);
        return;
    }
    const std::uint8_t current = outputOf(head);
    if (output == None) {
        release(current);
        return;
    }
    // Returning here keeps the output's active mark, which release would erase.
    if (current == output)
        return;
    // Both old links go before the new one is made, so a head never drives two outputs. With head
    // 0 on output 3 and head 1 on output 5, assign(0, 5) leaves output 3 without a head and head 1
    // free.
    release(current);
    release(output);
    headInUse_[head] = 1;
    outputHead_[output] = head;
}

bool OutputAssignment::allocateHead(std::uint8_t output, bool markActive) {
    const auto found = outputHead_.find(output);
    if (found == outputHead_.end()) {
        VX_ASSERT_FAILED("allocated output belongs to the assignment");
        return false;
    }
    if (found->second != None)
        VX_ASSERT_FAILED("allocated output has no head");
    const std::uint8_t head = firstFreeHead();
    // With no free head the record is left as it was.
    if (head == None)
        return false;
    assign(head, output);
    // Must follow assign, which may release the output and so erase its mark.
    if (markActive)
        activeOutputs_.insert(output);
    return true;
}

bool OutputAssignment::makePrimary(std::uint8_t head) {
    if (head == None)
        return false;
    if (head == 0)
        return true;
    const std::uint8_t mine = outputOf(head);
    const std::uint8_t primary = outputOf(0);
    // The swap below releases both outputs and so clears their active marks; this copy restores
    // them.
    const std::set<std::uint8_t> active = activeOutputs_;
    // Swaps the two heads' outputs. With head 0 on output 3 and head 1 on output 5, the first call
    // moves 3 to head 1 and leaves 5 without a head, and the second gives 5 head 0. Either side
    // may be None, which just moves the other output.
    assign(head, primary);
    assign(0, mine);
    activeOutputs_ = active;
    return true;
}

bool OutputAssignment::merge(const OutputAssignment& other) {
    // Both key sets are checked before anything is inserted, so a refused merge changes nothing.
    // Even one shared head or output number is enough to refuse.
    for (const auto& entry : other.headInUse_)
        if (headInUse_.count(entry.first) != 0)
            return false;
    for (const auto& entry : other.outputHead_)
        if (outputHead_.count(entry.first) != 0)
            return false;
    headInUse_.insert(other.headInUse_.begin(), other.headInUse_.end());
    outputHead_.insert(other.outputHead_.begin(), other.outputHead_.end());
    activeOutputs_.insert(other.activeOutputs_.begin(), other.activeOutputs_.end());
    return true;
}

// An output whose head falls outside the other's heads keeps no head, so that the copy still
// keeps the invariants.
std::unique_ptr<OutputAssignment>
OutputAssignment::restrictTo(const OutputAssignment& other) const {
    auto result = std::make_unique<OutputAssignment>();
    for (const auto& entry : headInUse_)
        if (other.headInUse_.count(entry.first) != 0)
            result->headInUse_.insert(entry);
    // For example, output 2 on head 1, restricted to a record that has output 2 but only head 0,
    // ends up with None.
    for (const auto& [output, head] : outputHead_)
        if (other.outputHead_.count(output) != 0)
            result->outputHead_[output] = result->headInUse_.count(head) != 0 ? head : None;
    result->activeOutputs_ = activeOutputs_;
    return result;
}

std::unique_ptr<OutputAssignment> OutputAssignment::clone() const {
    return std::make_unique<OutputAssignment>(*this);
}

} // namespace vx::nazo::vx3::device
