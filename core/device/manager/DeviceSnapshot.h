#pragma once
// What the device manager remembers of a device it dropped, to give the next device of the same
// name the same head-to-output assignment.

#include "core/device/device/Device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::device {

struct DeviceSnapshot {
    std::unique_ptr<OutputAssignment> assignment;
    // May be null: the device had no values to give.
    std::unique_ptr<std::vector<std::int32_t>> headValues;
    // Taken because the device was lost or found suspended (not by stop or a persistent open).
    bool afterLoss = false;
    // The arrival of the bus device the device was built on (empty off the bus): once it has
    // left, the device is not built again.
    sys::WeakIdentity arrival;

    static std::unique_ptr<DeviceSnapshot> of(const Device& device, bool afterLoss) {
        auto snapshot = std::make_unique<DeviceSnapshot>();
        snapshot->assignment = device.outputAssignment();
        snapshot->headValues = device.headValues();
        snapshot->afterLoss = afterLoss;
        snapshot->arrival = device.arrival();
        return snapshot;
    }
    std::unique_ptr<DeviceSnapshot> copy() const {
        auto snapshot = std::make_unique<DeviceSnapshot>();
        if (assignment)
            snapshot->assignment = assignment->clone();
        if (headValues)
            snapshot->headValues = std::make_unique<std::vector<std::int32_t>>(*headValues);
        snapshot->afterLoss = afterLoss;
        snapshot->arrival = arrival;
        return snapshot;
    }
};

} // namespace vx::nazo::vx3::device
