#pragma once
// The link of a network tablet, put together from its control channel (requests, EDID,
// capabilities) and its render channel (draw commands and sync marks). The tablet has no I2C bus,
// no registers, no configurations and no clock of its own. Used by the thread that drives the
// tablet.

#include "core/legacy/links/NazoConn.h"
#include "core/legacy/network/TabletChannels.h"

#include <memory>

namespace vx::nazo {

class BuildNazoConn : public NazoConn {
public:
    BuildNazoConn(std::unique_ptr<ControlConn> control, std::unique_ptr<RenderConn> render);
    ~BuildNazoConn() override;

    std::size_t maxTransferSize() override { return render_->maxWriteSize(); }
    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) override { return 0; }
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity) override;
    // What the tablet answers to a read of 128 bytes from offset 0, cut to its reply's length.
    std::vector<std::uint8_t> readEdid() override;
    bool readMonitorByte(std::uint8_t& value) override;
    std::vector<NazoConfiguration> configurations() override;
    void selectConfiguration(std::int32_t) override {}
    void readCapabilities(NazoCapabilities& capabilities) override;
    bool sync(bool endOfBatch) override { return render_->sync(endOfBatch); }
    bool isIdle() override { return render_->isIdle(); }
    std::size_t maxPacketSize(std::int32_t) override { return render_->ringSize(); }

private:
    std::unique_ptr<ControlConn> control_;
    std::unique_ptr<RenderConn> render_;
};

} // namespace vx::nazo
