#pragma once
// How an adapter's frame-buffer memory is divided among its heads: three pages per head, of a
// size the policy gives each head. The Pexa policy for adapters that can drive 4K monitors moves
// the whole memory to a single head while it alone drives a monitor that needs it, and asks the
// head's control to rebind the head whenever a head's layout changes. Policies have no lock;
// they run on the threads that build the device and apply its assignments.

#include "core/device/device/ChipFamily.h"
#include "core/device/device/Device.h"
#include "core/device/protocol/DeviceRecords.h"
#include "core/device/topology/Head.h"
#include "core/device/topology/HeadOutputMappingPolicy.h"
#include "core/manager/PageLayoutParameters.h"
#include "core/sys/logger/Logged.h"

#include <functional>
#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

class Vx3PageLayoutPolicy {
public:
    virtual ~Vx3PageLayoutPolicy() = default;
    virtual void assignmentChanged(const OutputAssignment& assignment) = 0;
    virtual PageLayoutParameters headLayout(std::uint32_t head) = 0;
};

// Three pages of an equal share of the memory per head; no pages for a device that reports no
// heads.
PageLayoutParameters sharedPageLayout(const DeviceConfig& config);
// Three pages of the whole memory for one head.
PageLayoutParameters singlePageLayout(const DeviceConfig& config);

class Vx3GenericPageLayoutPolicy : public Vx3PageLayoutPolicy {
public:
    explicit Vx3GenericPageLayoutPolicy(const DeviceConfig& config)
        : shared_(sharedPageLayout(config)) {}
    void assignmentChanged(const OutputAssignment&) override {}
    PageLayoutParameters headLayout(std::uint32_t) override { return shared_; }

private:
    PageLayoutParameters shared_;
};

class KorrenPageLayoutPolicy : public Vx3PageLayoutPolicy {
public:
    void assignmentChanged(const OutputAssignment&) override {}
    PageLayoutParameters headLayout(std::uint32_t) override {
        return PageLayoutParameters(3, 134'217'728, 4096, 16384);
    }
};

using RaiseMonitorChanged = std::function<void(const MonitorChangedEvent&)>;

class Pexa4kPageLayoutPolicy : public Vx3PageLayoutPolicy, public sys::Logger::Logged {
public:
    // Bytes per pixel of the frame store's pixel format.
    static constexpr std::uint64_t BytesPerPixel = 3;

    // The heads, outputs and configuration are the device's, not owned.
    Pexa4kPageLayoutPolicy(std::string name, const HeadList& heads, const OutputList& outputs,
                           const DeviceConfig& config, RaiseMonitorChanged raiseMonitorChanged);

    void assignmentChanged(const OutputAssignment& assignment) override;
    PageLayoutParameters headLayout(std::uint32_t head) override;

    // The single layout when one of the output's timings needs more than a shared page and fits
    // a single one; the shared layout otherwise.
    PageLayoutParameters bestLayoutFor(Output& output) const;

private:
    // The tests' view of its state.
    friend struct Pexa4kPageLayoutPolicyTestAccess;

    std::string name_;
    const HeadList& heads_;
    const OutputList& outputs_;
    const DeviceConfig& config_;
    RaiseMonitorChanged raiseMonitorChanged_;
    PageLayoutParameters shared_;
    PageLayoutParameters single_;
};

class IVx3PageLayoutPolicyFactory {
public:
    virtual ~IVx3PageLayoutPolicyFactory() = default;
    virtual std::unique_ptr<Vx3PageLayoutPolicy>
    create(const std::string& name, const HeadList& heads, const OutputList& outputs,
           const DeviceConfig& config, RaiseMonitorChanged raiseMonitorChanged) = 0;
};

class Vx3PageLayoutPolicyFactory : public IVx3PageLayoutPolicyFactory {
public:
    // Adapters with more pixels than this can drive a 3840 x 2160 monitor.
    static constexpr std::uint32_t Pexa4kPixels = 8'294'399;

    explicit Vx3PageLayoutPolicyFactory(ChipFamily family) : family_(family) {}

    std::unique_ptr<Vx3PageLayoutPolicy> create(const std::string& name, const HeadList& heads,
                                                const OutputList& outputs,
                                                const DeviceConfig& config,
                                                RaiseMonitorChanged raiseMonitorChanged) override;

    ChipFamily family() const { return family_; }

private:
    ChipFamily family_;
};

} // namespace vx::nazo::vx3::device
