#pragma once
// The last check of a mode for one output: the modes a connector of the adapter's chip cannot
// carry. Filters keep no state and answer on any thread.

#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::device {

class DeviceDependentModeFilter {
public:
    virtual ~DeviceDependentModeFilter() = default;
    // False removes the mode for an output of that connector kind.
    virtual bool keep(const sys::VideoTiming& timing, std::uint32_t connectorKind) const = 0;
};

class PassThroughFilter : public DeviceDependentModeFilter {
public:
    bool keep(const sys::VideoTiming&, std::uint32_t) const override { return true; }
};

// HDMI connectors of these chips carry at most 2560 x 1600 active.
class No4kHdmi : public DeviceDependentModeFilter {
public:
    static constexpr std::uint32_t Hdmi = 4;
    static constexpr std::uint16_t MaxWidth = 2560;
    static constexpr std::uint16_t MaxHeight = 1600;
    bool keep(const sys::VideoTiming& timing, std::uint32_t connectorKind) const override;
};

// 1366 x 768 exactly, on every connector.
class NoHdReady : public DeviceDependentModeFilter {
public:
    bool keep(const sys::VideoTiming& timing, std::uint32_t connectorKind) const override;
};

// A frame-store chip decodes a frame of a limited number of tiles: a larger mode could never be
// shown, whatever the connector.
class TindleTileLimit : public DeviceDependentModeFilter {
public:
    bool keep(const sys::VideoTiming& timing, std::uint32_t connectorKind) const override;
};

class ModeFilterFactory {
public:
    virtual ~ModeFilterFactory() = default;
    virtual std::unique_ptr<DeviceDependentModeFilter> create() const = 0;
};

class PassThroughFilterFactory : public ModeFilterFactory {
public:
    std::unique_ptr<DeviceDependentModeFilter> create() const override {
        return std::make_unique<PassThroughFilter>();
    }
};

class No4kHdmiFactory : public ModeFilterFactory {
public:
    std::unique_ptr<DeviceDependentModeFilter> create() const override {
        return std::make_unique<No4kHdmi>();
    }
};

class NoHdReadyFactory : public ModeFilterFactory {
public:
    std::unique_ptr<DeviceDependentModeFilter> create() const override {
        return std::make_unique<NoHdReady>();
    }
};

class TindleTileLimitFactory : public ModeFilterFactory {
public:
    std::unique_ptr<DeviceDependentModeFilter> create() const override {
        return std::make_unique<TindleTileLimit>();
    }
};

} // namespace vx::nazo::vx3::device
