#pragma once
// One host driver process: its host table (scripted USB devices, recorded monitor services), the
// entry table the core fills, and the core it drives. Also the host's side of the count-then-fill
// calls: the count first, then a buffer of that size.

#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/HostTable.h"

#include <cstdint>
#include <vector>

namespace vx::host {

class Host {
public:
    explicit Host(const CoreLibrary& core);

    std::int32_t initialize();
    std::int32_t unload();

    const _MUXCOREDDI_HOST& table() const { return table_; }
    // Zero until initialize filled it.
    const _MUXCOREDDI_ENTRY& entry() const { return entry_; }

    std::vector<_MUXCOREDDI_MODE> defaultModes() const;
    std::vector<_MUXCOREDDI_MODE> parseEdid(const std::vector<std::uint8_t>& description) const;
    std::vector<_MUXCOREDDI_MODE> modes(std::uint32_t target) const;
    std::vector<std::uint8_t> edid(std::uint32_t target) const;

private:
    const CoreLibrary& core_;
    HostTable table_;
    _MUXCOREDDI_ENTRY entry_{};
};

} // namespace vx::host
