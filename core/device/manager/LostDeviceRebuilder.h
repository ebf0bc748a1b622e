#pragma once
// Builds one lost device again at a time, on a thread of its own. The adapter may have stopped
// reading, and although each transfer wait of an attempt is bounded, an attempt can take
// seconds: the device manager's thread only hands the name over, goes on answering its other
// callers meanwhile, and takes the outcome once the builder has told it the attempt ended. A
// stop ends the attempt's transfer waits at once, so that a device manager that stops or goes
// never waits out an adapter that does not answer.
//
// Threads: every operation is for the owner's thread; the build runs on the builder's, which
// calls the finished callback (that only posts) when the build has ended.

#include "core/device/stack/DeviceFactory.h"
#include "core/platform/usb/async/TransferStop.h"
#include "core/sys/threads/Thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx::nazo::vx3::device {

class LostDeviceRebuilder : public sys::Thread {
public:
    // Runs on the builder's thread, its transfer waits bounded and stoppable; must not throw.
    using Build = std::function<DeviceStack()>;

    struct Built {
        std::string name;
        DeviceStack stack;
    };

    // Each transfer wait of a build takes transferBound at most.
    LostDeviceRebuilder(std::chrono::milliseconds transferBound, std::function<void()> finished);
    // Stops the build in progress and waits for it to end; its device goes with the builder.
    ~LostDeviceRebuilder() override;

    // Starts building the name again; false while an earlier build runs or waits to be taken.
    bool begin(const std::string& name, Build build);
    // True from begin until the build has been taken.
    bool busy() const { return busy_; }
    // The name being built, or waiting to be taken; empty when none.
    const std::string& name() const { return job_.name; }
    // Ends the transfer waits of the build in progress at once.
    void stop();
    // The finished build, once; nothing while none has finished.
    std::optional<Built> take();

protected:
    void run() override;

private:
    std::chrono::milliseconds transferBound_;
    std::function<void()> finished_;
    // Written by the owner before the thread starts, read and written by the thread until it
    // says it has finished.
    Built job_;
    Build build_;
    std::unique_ptr<sys::usb::TransferStop> stop_;
    bool busy_ = false;
    std::atomic<bool> done_{false};
};

} // namespace vx::nazo::vx3::device
