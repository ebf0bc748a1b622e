#pragma once
// The host's monitor services: they record every announcement, arrival, departure and device
// removal the core reports, process-wide (the services are plain functions), and may print each
// one as it comes. The core calls them from its own threads; every method may be called from
// any thread.

#include "core/entry/HostTables.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vx::host {

struct MonitorAnnouncement {
    void* hostDevice;
    std::uint32_t value;
    std::array<std::uint8_t, 3> descriptor;
};

struct MonitorArrival {
    void* hostDevice;
    std::uint32_t target;
    std::uint32_t outputIndex;
    std::uint32_t technology;
    // Tells one announcement from the next of the same target: counts from 1 in a run.
    std::uint64_t serial;
};

struct MonitorDeparture {
    void* hostDevice;
    std::uint32_t target;
};

class HostMonitors {
public:
    static HostMonitors& instance();

    void clear();
    // Called with one line per report, as it arrives; null for none.
    void setPrinter(std::function<void(const std::string&)> printer);

    std::vector<MonitorAnnouncement> announcements() const;
    std::vector<MonitorArrival> arrivals() const;
    std::vector<MonitorDeparture> departures() const;
    std::vector<void*> removals() const;
    // Targets that arrived and have not departed since, nor gone with their device's removal
    // (the host takes a device's monitors away with the device), in order of arrival.
    std::vector<std::uint32_t> liveTargets() const;
    // The arrivals of those targets, in the same order.
    std::vector<MonitorArrival> liveArrivals() const;
    // Waits until at least that many arrivals were recorded; false when the time ran out.
    bool waitForArrivals(std::size_t count, std::chrono::milliseconds limit) const;

    void announce(void* hostDevice, std::uint32_t value, const std::uint8_t* descriptor);
    void deviceRemoving(void* hostDevice);
    void arrived(void* hostDevice, std::uint32_t target, std::uint32_t outputIndex,
                 std::uint32_t technology);
    void departed(void* hostDevice, std::uint32_t target);

private:
    void print(const std::string& line);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::function<void(const std::string&)> printer_;
    std::vector<MonitorAnnouncement> announcements_;
    std::vector<MonitorArrival> arrivals_;
    std::vector<MonitorDeparture> departures_;
    std::vector<void*> removals_;
    std::vector<MonitorArrival> live_;
};

// The monitor services answered by HostMonitors::instance().
_MUXCOREDDI_MONITOR recordedMonitorServices();

} // namespace vx::host
