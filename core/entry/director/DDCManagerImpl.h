#pragma once
// The host's DDC/CI path: finds the viewer that shows a display and hands the message to the
// monitor behind it. At most 64 bytes travel either way. Runs on the caller's thread.

#include "core/entry/Director.h"
#include "core/entry/director/SourceViewerAssociationHelper.h"
#include "core/sys/logger/Logged.h"

#include <memory>

namespace vx::tk::posixvxm {

class DDCManagerImpl : public virtual sys::Logger::Logged, public DDCManager {
public:
    static constexpr std::uint32_t BlockSize = 64;

    // The helper is borrowed and outlives the manager.
    explicit DDCManagerImpl(ISourceViewerAssociationHelper* helper);

    // False when no viewer shows the display, the monitor is gone or it refuses the message.
    bool write(IVirtualDisplay& display, std::uint8_t* buffer, std::uint32_t size) override;
    // On success the first min(size, 64) bytes of the buffer hold the answer; otherwise the
    // buffer is unchanged.
    bool read(IVirtualDisplay& display, std::uint8_t* buffer, std::uint32_t size) override;

private:
    ISourceViewerAssociationHelper* helper_;
};

std::unique_ptr<DDCManager> createDdcManager(ISourceViewerAssociationHelper* helper);

} // namespace vx::tk::posixvxm
