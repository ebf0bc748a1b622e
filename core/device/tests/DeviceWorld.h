/*
 * Builds one real device object over simulated hardware and records what it reports. The
 * DeviceWorld constructor opens the management protocol on the simulated channel and reads the
 * configuration. After that, build() moves both channel and protocol into the chosen device class
 * and subscribes the event recorder, and release() unsubscribes, lets the device go and drains the
 * command queue. Queued commands run on the calling thread, inside runUntil() or release(). The
 * sender, property and event recorders append under a lock, because reports may come from other
 * threads.
 */
#pragma once
// The world of the device tests: a simulated adapter over its in-process link, the property
// objects' registrar and command queue (the test thread plays the device manager's thread), and
// the factories the device stack would hand a chip device class.

#include "core/device/chip/KorrenDevice.h"
#include "core/device/chip/PexaDevice.h"
#include "core/device/chip/TindleDevice.h"
#include "core/device/chip/TindleDeviceCommon.h"
#include "core/device/device/NullDevice.h"
#include "core/device/protocol/DeviceManagementProtocol.h"
#include "core/device/tests/SimulatedChannel.h"
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/HeadGroupFactory.h"
#include "core/device/topology/HeadOutputMappingPolicyFactory.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/tests/RecordingRegistrar.h"
#include "core/transport/DirectUsbTransport.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device::test {

// The list is public and has no locking accessor, so a test that reads it while another thread may
// still send must hold `lock` itself.
class RecordingSender : public sys::Sender {
public:
    void send(std::uint32_t message) override {
        std::lock_guard guard(lock);
        messages.push_back(message);
    }
    std::mutex lock;
    std::vector<std::uint32_t> messages;
};

// Collects what the property objects report.
class PropertyReports : public sys::EventTemplate<sys::properties::NazoPropertyEvent>::Handler {
public:
    void handle(const sys::EventTemplate<sys::properties::NazoPropertyEvent>::Source*,
                const sys::properties::NazoPropertyEvent& event) override {
        std::lock_guard guard(lock);
        reports.push_back(event);
    }
    // Returns copies made under the lock, in arrival order, so the caller can walk the result
    // while handle() goes on appending. A kind that was not reported gives an empty list.
    std::vector<sys::properties::NazoPropertyEvent> of(std::uint32_t kind) {
        std::lock_guard guard(lock);
        std::vector<sys::properties::NazoPropertyEvent> found;
        for (const auto& report : reports)
            if (report.property == kind)
                found.push_back(report);
        return found;
    }
    std::mutex lock;
    std::vector<sys::properties::NazoPropertyEvent> reports;
};

// Records the groups asked for and builds each over the fixed protocol of the whole adapter.
class RecordingHeadGroupFactory : public HeadGroupFactory {
public:
    // `asked` is held by reference and written on every create(), so the vector must outlive the
    // factory.
    RecordingHeadGroupFactory(ManagementProtocolIo& io, const DeviceConfig& config,
                              ChipFamily family, std::vector<std::uint8_t>& asked)
        : inner_(createDefaultHeadGroupFactory(io, config, family)), asked_(asked) {}
    std::unique_ptr<HeadGroup> create(std::uint8_t group,
                                      IHeadOutputMappingPolicyFactory& policyFactory,
                                      const OutputList& outputs,
                                      const SDMOutputFinder& finder) override {
        // The requested number is only recorded; the inner factory is given 0 whatever was asked.
        // A device asking for groups 0 and 1 leaves {0, 1} in the list and gets two head groups,
        // both created as group 0.
        asked_.push_back(group);
        return inner_->create(0, policyFactory, outputs, finder);
    }

private:
    std::unique_ptr<HeadGroupFactory> inner_;
    std::vector<std::uint8_t>& asked_;
};

// Collects the events a device raises, from whichever thread raises them.
class DeviceEvents : public sys::EventTemplate<MonitorChangedEvent>::Handler,
                     public sys::EventTemplate<MonitorButtonEvent>::Handler,
                     public sys::EventTemplate<DeviceStateChangedEvent>::Handler {
public:
    void handle(const sys::EventTemplate<MonitorChangedEvent>::Source*,
                const MonitorChangedEvent& event) override {
        std::lock_guard guard(lock);
        monitors.push_back(event);
    }
    void handle(const sys::EventTemplate<MonitorButtonEvent>::Source*,
                const MonitorButtonEvent& event) override {
        std::lock_guard guard(lock);
        buttons.push_back(event);
    }
    void handle(const sys::EventTemplate<DeviceStateChangedEvent>::Source*,
                const DeviceStateChangedEvent& event) override {
        std::lock_guard guard(lock);
        states.push_back(event.kind);
    }
    // {kind, head, value} of every monitor event so far, then forgotten.
    std::vector<std::array<std::int32_t, 3>> takeMonitors() {
        std::lock_guard guard(lock);
        std::vector<std::array<std::int32_t, 3>> taken;
        for (const auto& event : monitors)
            taken.push_back({event.kind, event.id.index(), event.value});
        // Clearing under the same lock as the copy puts an event raised meanwhile into either this
        // result or the next one, so none is lost in between.
        monitors.clear();
        return taken;
    }
    // States are kept, not consumed: the count covers everything since subscription, so a test
    // waiting for one more event has to compare with a count taken before.
    std::size_t stateCount(std::int32_t kind) {
        std::lock_guard guard(lock);
        return static_cast<std::size_t>(std::count(states.begin(), states.end(), kind));
    }
    std::size_t buttonCount() {
        std::lock_guard guard(lock);
        return buttons.size();
    }
    std::mutex lock;
    std::vector<MonitorChangedEvent> monitors;
    std::vector<MonitorButtonEvent> buttons;
    std::vector<std::int32_t> states;
};

// Selects the class to construct, not the chip family: build() gives TindleCommon and Tindle the
// same ChipFamily::Tindle.
enum class DeviceClass { Pexa, TindleCommon, Tindle, Korren };

struct DeviceWorld {
    static constexpr const char* Name = "USB_0000_1";

    explicit DeviceWorld(
        nazosim::AdapterDescription description = nazosim::defaultAdapterDescription())
        : simulated(std::move(description)), registrar(reports), queue("device manager") {
        safeRegistrar.registrar = &registrar;
        protocol = DefaultDeviceManagementProtocolFactory().create(*simulated.channel);
        // An adapter that returns no configuration leaves a default DeviceConfig, so the world
        // still comes up. Both reads need the channel, which build() later takes away.
        config = protocol->getDeviceConfig().value_or(DeviceConfig{});
    }

    ~DeviceWorld() { release(); }

    // Builds the class over the simulated adapter and subscribes `events` to it.
    std::shared_ptr<Vx3Device> build(DeviceClass kind) {
        // Call build() once per world: it moves the channel and the protocol out, so a second call
        // would start from empty pointers. This reference stays valid after the move, since moving
        // a unique_ptr changes the owner and not the object's address.
        ManagementProtocolIo& io = *simulated.channel;
        const ChipFamily family = kind == DeviceClass::Pexa     ? ChipFamily::Pexa
                                  : kind == DeviceClass::Korren ? ChipFamily::Korren
                                                                : ChipFamily::Tindle;
        // A USB transport over a device that swallows every picture block.
        controller = makeUsbConnectionController(
            usbDevice, std::make_unique<transport::DefaultResetableEndpoints>(), clock);
        writerFactory = std::make_shared<transport::DefaultAsyncWriterFactory>(
            controller->usbHandle().get(), sys::usb::createNoOpAsyncTransferWatcherFactory(), 0);
        const bool korren = kind == DeviceClass::Korren;
        std::unique_ptr<transport::StreamAlignmentPolicy> alignment;
        std::unique_ptr<transport::EndpointStrategy> endpoints;
        std::unique_ptr<transport::SessionIdPolicy> sessions;
        // The three transport policies are switched as a set: Korren has its own, while Pexa and
        // both Tindle classes share the defaults.
        if (korren) {
            alignment = std::make_unique<transport::KorrenStreamAlignmentPolicy>();
            endpoints = std::make_unique<transport::KorrenEndpointStrategy>();
            sessions = std::make_unique<transport::KorrenSessionIdPolicy>();
        } else {
            alignment = std::make_unique<transport::DefaultStreamAlignmentPolicy>();
            endpoints = std::make_unique<transport::DefaultEndpointStrategy>();
            sessions = std::make_unique<transport::DefaultSessionIdPolicy>();
        }
        auto transportOwned = std::make_unique<transport::DirectUsbTransport>(
            controller, writerFactory, std::move(alignment), std::move(endpoints),
            std::move(sessions));
        // Borrowed pointer, taken before ownership passes to the device; it must not be used once
        // the device is destroyed.
        transport = transportOwned.get();
        auto mapping = std::make_unique<HeadOutputMappingPolicyFactory>(
            config, std::make_unique<OutputPriorityProviderFactory>(), family, Name);
        auto groups = std::make_unique<RecordingHeadGroupFactory>(io, config, family, askedGroups);
        auto trace = createFirmwareTraceLogger(io, Name);
        // The move waits until the group factory and the trace logger have been created from `io`.
        // From here on simulated.channel is empty.
        std::unique_ptr<ManagementProtocolIo> channel = std::move(simulated.channel);
        // Pexa and Korren take the mode filters as an extra last argument; the two Tindle classes
        // do not.
        switch (kind) {
        case DeviceClass::Pexa:
            device = std::make_shared<PexaDevice>(
                Name, std::move(transportOwned), std::move(channel), std::move(protocol), config,
                outputFactory, sender, &safeRegistrar, &queue, nullptr, std::move(mapping),
                std::move(trace), std::move(groups), headFactory, modeFilters);
            break;
        case DeviceClass::TindleCommon:
            device = std::make_shared<TindleDeviceCommon>(
                Name, std::move(transportOwned), std::move(channel), std::move(protocol), config,
                outputFactory, sender, &safeRegistrar, &queue, nullptr, std::move(mapping),
                std::move(trace), std::move(groups), headFactory);
            break;
        case DeviceClass::Tindle:
            device = std::make_shared<TindleDevice>(
                Name, std::move(transportOwned), std::move(channel), std::move(protocol), config,
                outputFactory, sender, &safeRegistrar, &queue, nullptr, std::move(mapping),
                std::move(trace), std::move(groups), headFactory);
            break;
        case DeviceClass::Korren:
            device = std::make_shared<KorrenDevice>(
                Name, std::move(transportOwned), std::move(channel), std::move(protocol), config,
                outputFactory, sender, &safeRegistrar, &queue, nullptr, std::move(mapping),
                std::move(trace), std::move(groups), headFactory, modeFilters);
            break;
        }
        // The device is a source of three event types, so each call names the base it means.
        // Subscribing follows construction, so events raised inside the constructor are not
        // recorded.
        device->sys::EventTemplate<MonitorChangedEvent>::Source::addHandler(&events);
        device->sys::EventTemplate<MonitorButtonEvent>::Source::addHandler(&events);
        device->sys::EventTemplate<DeviceStateChangedEvent>::Source::addHandler(&events);
        return device;
    }

    // A second call does nothing, so a test may release early and the destructor can still call
    // this. The handlers come off first, which keeps events raised during teardown out of
    // `events`.
    void release() {
        if (!device)
            return;
        device->sys::EventTemplate<MonitorChangedEvent>::Source::removeHandler(&events);
        device->sys::EventTemplate<MonitorButtonEvent>::Source::removeHandler(&events);
        device->sys::EventTemplate<DeviceStateChangedEvent>::Source::removeHandler(&events);
        device.reset();
        // Runs last, so that commands left by the teardown are carried out while the registrar and
        // the other members still exist. A test that keeps its own shared_ptr to the device delays
        // the teardown past this point.
        queue.runAll();
    }

    // Runs the device manager's queue until the condition holds (up to 10 s).
    bool runUntil(const std::function<bool()>& condition) {
        // The queue is drained before each check, so the condition sees the effect of commands
        // queued since the previous try.
        return eventually([&] {
            queue.runAll();
            return condition();
        });
    }

    // Declaration order matters: `registrar` is constructed from `reports`, and `device` comes
    // last so that it would be destroyed before the members build() passed to it.
    SimulatedChannel simulated;
    PropertyReports reports;
    sys::test::RecordingRegistrar registrar;
    sys::properties::ThreadSafePropertiesRegistrar safeRegistrar;
    sys::CommandQueue queue;
    RecordingSender sender;
    DefaultOutputFactory outputFactory;
    DefaultHeadFactory headFactory;
    PassThroughFilterFactory modeFilters;
    std::unique_ptr<DeviceManagementProtocol> protocol;
    DeviceConfig config;
    std::vector<std::uint8_t> askedGroups;
    sys::usb::MeasuringDevice usbDevice;
    sys::StopWatchClock clock;
    std::shared_ptr<transport::UsbConnectionController> controller;
    std::shared_ptr<transport::AsyncWriterFactory> writerFactory;
    transport::Transport* transport = nullptr;
    DeviceEvents events;
    std::shared_ptr<Vx3Device> device;
};

} // namespace vx::nazo::vx3::device::test
