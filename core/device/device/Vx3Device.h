#pragma once
// The common part of every adapter of the current chip families: it owns the adapter's
// transport, management channel and device protocol, builds its outputs and heads from the
// configuration, applies head/output assignments through the head groups that the chip class
// adds, turns the differences into monitor events for the heads' controls, and passes transport
// errors, output state changes and firmware trace announcements on as device state changes.
//
// No thread and no lock of its own: the device manager's thread and the heads' controls call it
// as they arrange; the three event handlers run on the threads that raise the events.

#include "core/device/device/DefaultOutputFactory.h"
#include "core/device/device/Device.h"
#include "core/device/device/NazoSelectiveSuspender.h"
#include "core/device/device/Vx3PageLayoutPolicy.h"
#include "core/device/device/properties/Vx3DeviceProperties.h"
#include "core/device/firmware/IDfuInterface.h"
#include "core/device/protocol/DeviceManagementProtocol.h"
#include "core/device/protocol/FirmwareTraceLogger.h"
#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/device/topology/HeadFactory.h"
#include "core/device/topology/HeadGroup.h"
#include "core/device/topology/HeadGroupFactory.h"
#include "core/device/topology/ModeFilters.h"
#include "core/device/topology/SDMOutputFinder.h"
#include "core/monitor/edid/Edid.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/properties/PropertiesRegistrar.h"
#include "core/transport/BufferSinkWriter.h"
#include "core/transport/Transport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device {

class Vx3Device : public Device,
                  public virtual sys::Logger::Logged,
                  public sys::EventTemplate<OutputStateChangedEvent>::Handler,
                  public sys::EventTemplate<FirmwareTraceEvent>::Handler,
                  public sys::EventTemplate<transport::TransportErrorEvent>::Handler {
public:
    static constexpr std::uint8_t NoOutput = 255;

    // What changed for one head between the assignment a caller passed and the one applied.
    struct HeadDiff {
        Head* head = nullptr;
        std::uint8_t headId = 0;
        std::uint8_t newOutput = NoOutput;
        std::uint8_t baseOutput = NoOutput;
        bool baseActive = false;
        bool newActive = false;
    };

    ~Vx3Device() override;

    Head& head(std::uint8_t index) override;
    std::uint8_t headCount() const override { return config_.headCount; }
    void reapplyOutputAssignment() override;
    void applyOutputAssignment(std::unique_ptr<OutputAssignment> assignment,
                               std::unique_ptr<std::vector<std::int32_t>> values) override;
    std::unique_ptr<OutputAssignment> outputAssignment() const override;
    void resetStreamEndpoints() override;
    bool setSuspendCondition(bool condition) override;
    bool setSuspendBlocked(bool blocked) override;
    std::unique_ptr<std::vector<std::int32_t>> headValues() const override;
    void processFirmwareTrace() override;
    bool querySuspendedDevice() override;
    bool isSuspended() const override;
    void trySelectiveSuspend() override;
    std::string name() const override { return name_; }
    void announceMonitors() override;
    sys::VersionTriple firmwareVersion() const override;

    // Called after the head groups resolved an assignment, before it is applied.
    virtual void applyOutputActivation(OutputAssignment& assignment);
    // Detaches every head that the assignment leaves without an output.
    virtual void activateOutputs(const OutputAssignment& assignment);

    const DeviceConfig& config() const { return config_; }
    const OutputList& outputs() const { return outputs_; }

    void handle(const sys::EventTemplate<OutputStateChangedEvent>::Source* source,
                const OutputStateChangedEvent& event) override;
    void handle(const sys::EventTemplate<FirmwareTraceEvent>::Source* source,
                const FirmwareTraceEvent& event) override;
    void handle(const sys::EventTemplate<transport::TransportErrorEvent>::Source* source,
                const transport::TransportErrorEvent& event) override;

protected:
    // Owned arguments are moved in; the output and head factories, the message queue, the
    // registrar and the command queue are not owned (the queue and registrar outlive the
    // device). The page-layout, mode-filter and suspender factories are used only here. The
    // chip class adds the head groups after this constructor.
    Vx3Device(std::string name, std::unique_ptr<transport::Transport> transport,
              std::unique_ptr<ManagementProtocolIo> io,
              std::unique_ptr<DeviceManagementProtocol> deviceProtocol, const DeviceConfig& config,
              OutputFactory& outputFactory, sys::Sender& messageQueue,
              sys::properties::ThreadSafePropertiesRegistrar* registrar,
              sys::ICommandQueueWriter* commandQueue,
              std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu,
              std::unique_ptr<FirmwareTraceLogger> traceLogger, HeadFactory& headFactory,
              std::unique_ptr<IVx3PageLayoutPolicyFactory> pageLayoutFactory,
              const ModeFilterFactory& modeFilterFactory,
              std::unique_ptr<INazoSelectiveSuspenderFactory> suspenderFactory);

    transport::Transport& transport() { return *transport_; }
    ManagementProtocolIo& io() { return *io_; }
    DeviceManagementProtocol& deviceProtocol() { return *deviceProtocol_; }
    libfirmwareupdater::IDfuInterface* dfu() { return dfu_.get(); }
    const SDMOutputFinder& sdmFinder() const { return sdmFinder_; }
    transport::BufferSinkWriter& headWriter(std::uint8_t index) { return *headWriters_.at(index); }
    std::uint8_t headUnits(std::uint8_t index) const { return headUnits_.at(index); }
    // True when the index is a head of this device; an assertion failure otherwise.
    bool checkHeadIndex(std::uint8_t index) const;
    // Builds head groups 0 to count - 1 with the chip class's factories and appends them;
    // std::invalid_argument when a factory is missing or makes no group.
    void addHeadGroups(HeadGroupFactory* groupFactory,
                       IHeadOutputMappingPolicyFactory* mappingPolicyFactory, std::uint8_t count);
    void replaceSuspender(std::unique_ptr<INazoSelectiveSuspender> suspender);
    void raiseMonitorChanged(const MonitorChangedEvent& event);
    void raiseMonitorButton(const MonitorButtonEvent& event);

private:
    std::vector<HeadDiff> diffHeads(const OutputAssignment& base,
                                    const OutputAssignment& applied) const;
    bool sdmRuleHolds(const std::vector<HeadDiff>& diffs, std::size_t index) const;
    void checkMonitor(const HeadDiff& diff, bool sdmRule);
    void checkValue(const HeadDiff& diff, const std::vector<std::int32_t>& values);
    std::unique_ptr<OutputAssignment> resolve(const OutputAssignment& base);
    void raiseState(std::int32_t kind);

    std::string name_;
    std::unique_ptr<transport::Transport> transport_;
    std::unique_ptr<ManagementProtocolIo> io_;
    std::unique_ptr<DeviceManagementProtocol> deviceProtocol_;
    DeviceConfig config_;
    std::unique_ptr<OutputAssignment> assignment_;
    HeadList heads_;
    std::vector<std::unique_ptr<transport::BufferSinkWriter>> headWriters_;
    OutputList outputs_;
    SDMOutputFinder sdmFinder_;
    std::vector<std::shared_ptr<sys::EventTemplate<OutputStateChangedEvent>::Listen>>
        outputListens_;
    std::vector<std::int32_t> headValues_;
    std::map<std::uint8_t, sys::Edid> knownEdids_;
    std::vector<bool> seenHeads_;
    std::unique_ptr<sys::EventTemplate<transport::TransportErrorEvent>::Listen>
        transportSubscription_;
    std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu_;
    std::vector<std::uint8_t> headUnits_;
    std::unique_ptr<Vx3DeviceProperties> properties_;
    std::unique_ptr<FirmwareTraceLogger> traceLogger_;
    std::unique_ptr<SelectiveSuspendSwitch> suspendSwitch_;
    std::unique_ptr<INazoSelectiveSuspender> suspender_;
    std::unique_ptr<sys::EventTemplate<FirmwareTraceEvent>::Listen> traceSubscription_;
    std::unique_ptr<Vx3PageLayoutPolicy> pageLayout_;
    std::vector<std::unique_ptr<HeadGroup>> headGroups_;
};

} // namespace vx::nazo::vx3::device
