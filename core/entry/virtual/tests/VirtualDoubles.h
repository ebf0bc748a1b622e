#pragma once
// Small worlds for the virtual-display tests: an update sink that records what a painter
// writes, and (from SinkCanvas.h) a canvas that hands a painter that sink.

#include "core/dez/update/UpdateOp.h"
#include "core/entry/virtual/tests/SinkCanvas.h"
#include "core/sys/threads/Flag.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::tk::posixvxm::test {

// Never full, and empty whenever asked: every question whether it is empty is recorded as a
// drain, so that the order of writes and waits can be checked. Each written operation is also
// handed to the observer, on the writer's thread.
class RecordingSink : public sys::FifoWriter<dez::update::_UpdateOp> {
public:
    static constexpr int Drain = -1;

    bool setAccess(const sys::SecurityIdentifier&, bool, std::uint32_t) override { return true; }
    void Add(const dez::update::_UpdateOp& op) override;
    sys::IWaitable& getEmptyWaitable() override { return empty_; }
    sys::IWaitable& getNotFullWaitable() override { return notFull_; }
    sys::FifoInfo getInfo() const override { return {}; }
    bool isEmpty() const override;
    bool isFull() const override { return false; }

    // The kinds written, with Drain where a writer waited for the sink to empty.
    std::vector<int> kinds() const;
    std::vector<dez::update::_UpdateOp> ops() const;
    void clear();

    std::function<void(const dez::update::_UpdateOp&)> observer;

private:
    mutable std::mutex lock_;
    mutable std::vector<int> kinds_;
    std::vector<dez::update::_UpdateOp> ops_;
    sys::Flag empty_{true, true};
    sys::Flag notFull_{true, true};
};

} // namespace vx::tk::posixvxm::test
