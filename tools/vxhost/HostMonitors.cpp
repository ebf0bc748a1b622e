/*
 * Core reports enter through four plain C functions, which forward to the one HostMonitors object.
 * Each report method appends to its own history vector under lock_, wakes waiters on changed_, and
 * prints last. live_ is kept beside the histories: an arrival adds to it, while a departure or a
 * device removal takes entries out without touching arrivals_. The getters return copies, so a
 * caller can walk a result while new reports come in.
 */
#include "tools/vxhost/HostMonitors.h"

#include <algorithm>
#include <sstream>

namespace vx::host {

// The static is built on the first call, and the language makes that safe when several threads
// arrive at once.
HostMonitors& HostMonitors::instance() {
    static HostMonitors monitors;
    return monitors;
}

// Serial numbers start again at 1 after this, because they come from the length of arrivals_. The
// printer stays set.
void HostMonitors::clear() {
    std::lock_guard guard(lock_);
    announcements_.clear();
    arrivals_.clear();
    departures_.clear();
    removals_.clear();
    live_.clear();
}

void HostMonitors::setPrinter(std::function<void(const std::string&)> printer) {
    std::lock_guard guard(lock_);
    printer_ = std::move(printer);
}

std::vector<MonitorAnnouncement> HostMonitors::announcements() const {
    std::lock_guard guard(lock_);
    return announcements_;
}

std::vector<MonitorArrival> HostMonitors::arrivals() const {
    std::lock_guard guard(lock_);
    return arrivals_;
}

std::vector<MonitorDeparture> HostMonitors::departures() const {
    std::lock_guard guard(lock_);
    return departures_;
}

std::vector<void*> HostMonitors::removals() const {
    std::lock_guard guard(lock_);
    return removals_;
}

std::vector<std::uint32_t> HostMonitors::liveTargets() const {
    std::lock_guard guard(lock_);
    std::vector<std::uint32_t> live;
    for (const MonitorArrival& arrival : live_)
        live.push_back(arrival.target);
    return live;
}

std::vector<MonitorArrival> HostMonitors::liveArrivals() const {
    std::lock_guard guard(lock_);
    return live_;
}

bool HostMonitors::waitForArrivals(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock guard(lock_);
    // The test counts the whole history, not live_, so a monitor that arrived and left again still
    // counts. If enough arrivals are already recorded it returns true without waiting.
    return changed_.wait_for(guard, limit, [&] { return arrivals_.size() >= count; });
}

void HostMonitors::announce(void* hostDevice, std::uint32_t value, const std::uint8_t* descriptor) {
    MonitorAnnouncement announcement{hostDevice, value, {}};
    // A non-null descriptor must point to at least three bytes; for null the three stay 0.
    if (descriptor != nullptr)
        std::copy(descriptor, descriptor + 3, announcement.descriptor.begin());
    std::ostringstream line;
    // unsigned{} makes the stream print the bytes as numbers; a std::uint8_t would come out as a
    // character.
    line << "monitor announced: value " << value << ", descriptor {"
         << unsigned{announcement.descriptor[0]} << ", " << unsigned{announcement.descriptor[1]}
         << ", " << unsigned{announcement.descriptor[2]} << "}";
    {
        std::lock_guard guard(lock_);
        announcements_.push_back(announcement);
    }
    changed_.notify_all();
    // print() takes lock_ itself, and std::mutex is not recursive, so it has to come after the
    // guarded block has closed.
    print(line.str());
}

void HostMonitors::deviceRemoving(void* hostDevice) {
    {
        std::lock_guard guard(lock_);
        removals_.push_back(hostDevice);
        // One device may have several live targets, and all of them go.
        live_.erase(
            std::remove_if(live_.begin(), live_.end(),
                           [&](const MonitorArrival& a) { return a.hostDevice == hostDevice; }),
            live_.end());
    }
    changed_.notify_all();
    print("device removing");
}

void HostMonitors::arrived(void* hostDevice, std::uint32_t target, std::uint32_t outputIndex,
                           std::uint32_t technology) {
    std::ostringstream line;
    line << "monitor arrived: target " << target << ", output " << outputIndex << ", technology "
         << technology;
    {
        std::lock_guard guard(lock_);
        // The size is read before the vector grows, so the third arrival since clear() gets serial
        // 3.
        arrivals_.push_back({hostDevice, target, outputIndex, technology, arrivals_.size() + 1});
        // The latest arrival of a target describes it.
        live_.erase(std::remove_if(live_.begin(), live_.end(),
                                   [&](const MonitorArrival& a) { return a.target == target; }),
                    live_.end());
        // A target that arrives again moves to the end of live_ and carries its new serial.
        live_.push_back(arrivals_.back());
    }
    changed_.notify_all();
    print(line.str());
}

void HostMonitors::departed(void* hostDevice, std::uint32_t target) {
    {
        std::lock_guard guard(lock_);
        departures_.push_back({hostDevice, target});
        // The match is by target alone. A departure of a target that is not live is still recorded
        // and leaves live_ as it was.
        live_.erase(std::remove_if(live_.begin(), live_.end(),
                                   [&](const MonitorArrival& a) { return a.target == target; }),
                    live_.end());
    }
    changed_.notify_all();
    print("monitor departed: target " + std::to_string(target));
}

void HostMonitors::print(const std::string& line) {
    std::function<void(const std::string&)> printer;
    {
        // The printer is copied under the lock and called without it, so it may call back into
        // this object without deadlock.
        std::lock_guard guard(lock_);
        printer = printer_;
    }
    if (printer)
        printer(line);
}

namespace host_monitors {

extern "C" {

std::int32_t hostAnnounceMonitor(void* hostDevice, std::uint32_t value,
                                 const std::uint8_t* descriptor) {
    HostMonitors::instance().announce(hostDevice, value, descriptor);
    return 0;
}

std::int32_t hostDeviceRemoving(void* hostDevice) {
    HostMonitors::instance().deviceRemoving(hostDevice);
    return 0;
}

std::int32_t hostMonitorArrived(void* hostDevice, std::uint32_t target, std::uint32_t outputIndex,
                                std::uint32_t technology) {
    HostMonitors::instance().arrived(hostDevice, target, outputIndex, technology);
    return 0;
}

std::int32_t hostMonitorDeparted(void* hostDevice, std::uint32_t target) {
    HostMonitors::instance().departed(hostDevice, target);
    return 0;
}

} // extern "C"

} // namespace host_monitors

_MUXCOREDDI_MONITOR recordedMonitorServices() {
    using namespace host_monitors;
    // The initialisers are matched by position, so their order must follow the fields of
    // _MUXCOREDDI_MONITOR.
    return _MUXCOREDDI_MONITOR{hostAnnounceMonitor, hostDeviceRemoving, hostMonitorArrived,
                               hostMonitorDeparted};
}

} // namespace vx::host
