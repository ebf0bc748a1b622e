/*
 * Routes each call by adapter index to one of two supplies, and merges what they report as a
 * whole. It holds only references and the boundary index.
 */
#include "tools/vxhost/JoinedSupply.h"

namespace vx::host {

JoinedSupply::JoinedSupply(AdapterSupply& first, int firstCount, AdapterSupply& second)
    : first_(first), firstCount_(firstCount), second_(second) {}

PluggedAdapter* JoinedSupply::plug(int index, std::string& error) {
    // With firstCount_ 2, index 1 goes to the first supply as 1 and index 3 to the second as 1.
    return index < firstCount_ ? first_.plug(index, error)
                               : second_.plug(index - firstCount_, error);
}

int JoinedSupply::displaysOf(int index) const {
    return index < firstCount_ ? first_.displaysOf(index) : second_.displaysOf(index - firstCount_);
}

void JoinedSupply::unplug(int index) {
    if (index < firstCount_)
        first_.unplug(index);
    else
        second_.unplug(index - firstCount_);
}

std::vector<ShownMark> JoinedSupply::takeShown() {
    std::vector<ShownMark> shown = first_.takeShown();
    std::vector<ShownMark> more = second_.takeShown();
    // The second supply's marks follow the first's; they are not sorted together.
    shown.insert(shown.end(), more.begin(), more.end());
    return shown;
}

bool JoinedSupply::picture(std::uint8_t slot, ShownPicture& picture) {
    // The second supply is asked only when the first returns false.
    return first_.picture(slot, picture) || second_.picture(slot, picture);
}

std::chrono::nanoseconds JoinedSupply::ownWork() {
    return first_.ownWork() + second_.ownWork();
}

} // namespace vx::host
