#pragma once
// Two supplies of adapters as one: the first's `firstCount` adapters, then the second's, which
// numbers them from 0 again. Marks, pictures and work are the two supplies' together. The two
// must outlive it; its methods may be called from any thread that may call theirs.

#include "tools/vxhost/StreamJob.h"

namespace vx::host {

class JoinedSupply : public AdapterSupply {
public:
    JoinedSupply(AdapterSupply& first, int firstCount, AdapterSupply& second);

    PluggedAdapter* plug(int index, std::string& error) override;
    int displaysOf(int index) const override;
    void unplug(int index) override;
    std::vector<ShownMark> takeShown() override;
    bool picture(std::uint8_t slot, ShownPicture& picture) override;
    std::chrono::nanoseconds ownWork() override;

private:
    AdapterSupply& first_;
    int firstCount_;
    AdapterSupply& second_;
};

} // namespace vx::host
