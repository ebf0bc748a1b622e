/*
 * Carries one build at a time through a handover between two threads. begin fills job_ and starts
 * the thread, run stores the stack there, sets done_ and calls the callback, and take joins the
 * thread before it moves the result out. busy_ belongs to the owner's thread alone, while the
 * atomic done_ marks the moment job_ passes back from the builder. A build that found no thread is
 * taken like a finished one, with the outcome NotNow.
 */
#include "core/device/manager/LostDeviceRebuilder.h"

#include "core/platform/usb/async/TransferWaitBound.h"
#include "core/sys/threads/IWaitable.h"

namespace vx::nazo::vx3::device {

LostDeviceRebuilder::LostDeviceRebuilder(std::chrono::milliseconds transferBound,
                                         std::function<void()> finished)
    : sys::Logger::Logged("LostDeviceRebuilder"), sys::Thread("LostDeviceRebuilder"),
      transferBound_(transferBound), finished_(std::move(finished)) {}

LostDeviceRebuilder::~LostDeviceRebuilder() {
    stop();
    join(sys::WaitForever);
}

bool LostDeviceRebuilder::begin(const std::string& name, Build build) {
    if (busy_)
        return false;
    job_ = Built{name, {}};
    build_ = std::move(build);
    stop_ = std::make_unique<sys::usb::TransferStop>();
    done_ = false;
    busy_ = true;
    // Not alive after start: either the body has ended already, or no thread ran it.
    if (!start() && !done_) {
        VX_LOG(sys::Logger::Error) << name << ": no thread builds the lost device again";
        job_.stack.outcome = DeviceOutcome::NotNow;
        done_ = true;
    }
    return true;
}

void LostDeviceRebuilder::stop() {
    if (busy_)
        stop_->raise();
}

std::optional<LostDeviceRebuilder::Built> LostDeviceRebuilder::take() {
    if (!busy_ || !done_)
        return std::nullopt;
    // The body has stored its outcome; the platform thread ends right after it.
    join(sys::WaitForever);
    busy_ = false;
    build_ = nullptr;
    Built built = std::move(job_);
    job_ = Built{};
    return built;
}

void LostDeviceRebuilder::run() {
    {
        const sys::usb::TransferWaitBound bound(transferBound_, stop_.get());
        job_.stack = build_();
    }
    // Set before the callback, so that an owner woken by it finds the build ready to take.
    done_ = true;
    finished_();
}

} // namespace vx::nazo::vx3::device
