/*
 * Drives the core through two tables: initialize() passes the host's table in and has the core
 * fill the entry table, and the queries then call through that. They must therefore come after
 * initialize(), since the entries are zero before it.
 */
#include "tools/vxhost/Host.h"

#include "tools/vxhost/HostMonitors.h"

namespace vx::host {

// Only a reference to the core is kept, so the core must outlive the host.
Host::Host(const CoreLibrary& core)
    : core_(core), table_(scriptedUsbServices(), recordedMonitorServices()) {}

std::int32_t Host::initialize() {
    return core_.initialize(&table_, &entry_);
}

std::int32_t Host::unload() {
    return core_.unload();
}

namespace host_session {

// The first call, without a buffer, asks for the count, and the second fills a buffer of that
// size. A count still at 0 gives an empty list without a second call.
template <class Call> std::vector<_MUXCOREDDI_MODE> countThenFill(Call call) {
    std::uint32_t count = 0;
    call(&count, nullptr);
    std::vector<_MUXCOREDDI_MODE> modes(count);
    if (count != 0)
        call(&count, modes.data());
    return modes;
}

} // namespace host_session

std::vector<_MUXCOREDDI_MODE> Host::defaultModes() const {
    return host_session::countThenFill([this](std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
        entry_.ddiGetDefaultModes(count, buffer);
    });
}

std::vector<_MUXCOREDDI_MODE> Host::parseEdid(const std::vector<std::uint8_t>& description) const {
    return host_session::countThenFill(
        [this, &description](std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
            entry_.ddiParseEdid(static_cast<std::uint32_t>(description.size()), description.data(),
                                count, buffer);
        });
}

std::vector<_MUXCOREDDI_MODE> Host::modes(std::uint32_t target) const {
    return host_session::countThenFill(
        [this, target](std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
            entry_.ddiGetModes(target, count, buffer);
        });
}

std::vector<std::uint8_t> Host::edid(std::uint32_t target) const {
    // The same two steps as countThenFill, counted in bytes.
    std::uint32_t size = 0;
    entry_.ddiGetEdid(target, &size, nullptr);
    std::vector<std::uint8_t> bytes(size);
    if (size != 0)
        entry_.ddiGetEdid(target, &size, bytes.data());
    return bytes;
}

} // namespace vx::host
