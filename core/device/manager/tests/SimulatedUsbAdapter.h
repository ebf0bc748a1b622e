#pragma once
// A simulated adapter reached the way a USB adapter is: the host's bulk OUT bytes go through the
// simulator's packet link to its firmware model and heads, the firmware's packets come back on
// bulk IN. The transport factory below builds real direct USB transports over it, so the whole
// device stack runs against the simulator inside the test's process.

#include "core/platform/usb/simulators/LoopbackDevice.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/AsyncWriterFactory.h"
#include "core/transport/TransportFactory.h"
#include "core/transport/UsbConnectionController.h"
#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/PacketLink.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vx::nazo::vx3::device::test {

class SimulatedUsbAdapter : public sys::usb::LoopbackDevice {
public:
    explicit SimulatedUsbAdapter(nazosim::AdapterDescription description);
    ~SimulatedUsbAdapter() override;

    std::int32_t write(std::uint8_t endpoint, const void* data, std::uint32_t length) override;
    std::int32_t read(std::uint8_t endpoint, void* buffer, std::uint32_t length) override;
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMilliseconds) override;
    sys::IWaitable* getWaitable() override;

    // Under the link's lock: the firmware model's injections (plugs, buttons) and the heads.
    void withAdapter(const std::function<void(nazosim::Adapter&)>& work);
    void withLink(const std::function<void(const nazosim::PacketLink&)>& work);
    // Every bulk transfer fails from now on, as on a pulled cable; mend undoes it (and starts
    // the firmware's packet link afresh, as an adapter that was reset).
    void breakLink();
    void mend();
    // While silent the adapter takes what the host sends and sends nothing back, as firmware
    // that hung with its link up.
    void silence(bool silent) { silent_ = silent; }

private:
    void toHost(std::vector<std::uint8_t> packet);

    std::recursive_mutex lock_;
    nazosim::Adapter adapter_;
    std::unique_ptr<nazosim::PacketLink> link_;
    std::deque<std::vector<std::uint8_t>> inbox_;
    std::atomic<bool> broken_{false};
    std::atomic<bool> silent_{false};
    // Raised while the host has packets to read.
    sys::Flag readable_{false, true};
};

// Transports over one simulated adapter, whatever the name; none while `opens` is false.
class SimulatedTransportFactory : public transport::TransportFactory {
public:
    using Ledger = std::vector<std::weak_ptr<transport::UsbConnectionController>>;

    // The ledger (may be null, outlives the factory) records the controller of the transports
    // made, so that a test can tell when none is left after the factory is gone.
    explicit SimulatedTransportFactory(SimulatedUsbAdapter& adapter, Ledger* ledger = nullptr)
        : adapter_(adapter), ledger_(ledger) {}

    std::unique_ptr<transport::Transport> createTransport() override;
    std::unique_ptr<transport::Transport> createKorrenTransport() override;
    std::unique_ptr<transport::Transport>
    createKorrenTransport(std::unique_ptr<transport::Transport> previous) override;
    sys::WeakIdentity openedDevice() const override { return arrival; }

    // True while a transport made here, or a stream of one, is alive.
    bool anyTransportAlive() const;

    // What the factory tells of the bus device it opened.
    sys::WeakIdentity arrival;
    bool opens = true;
    bool korrenOpens = true;
    int transportsMade = 0;

private:
    std::unique_ptr<transport::Transport> make(bool korren,
                                               std::unique_ptr<transport::Transport> previous);

    SimulatedUsbAdapter& adapter_;
    Ledger* ledger_;
    sys::StopWatchClock clock_;
    // One controller and one writer factory serve every transport made, as for a real adapter:
    // the streams of a transport taken over keep their writers.
    std::shared_ptr<transport::UsbConnectionController> controller_;
    std::shared_ptr<transport::DefaultAsyncWriterFactory> writers_;
};

// Whether a transport of a ledger's controllers is alive.
bool anyAlive(const SimulatedTransportFactory::Ledger& ledger);

} // namespace vx::nazo::vx3::device::test
