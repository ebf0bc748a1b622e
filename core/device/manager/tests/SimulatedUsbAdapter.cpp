/*
 * Bytes the host writes go straight into the packet link on the caller's thread, and packets the
 * link sends back queue in inbox_ until the host reads them. The flag from getWaitable tells the
 * host when a read is worthwhile. lock_ guards the link, the model and the inbox, while the broken
 * and silent states are atomics tested before it is taken. The factory half creates its controller
 * and writer factory on the first transport that opens and reuses them for later ones.
 */
#include "core/device/manager/tests/SimulatedUsbAdapter.h"

#include "core/device/device/NullDevice.h"
#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/transport/DirectUsbTransport.h"

#include <cstring>

namespace vx::nazo::vx3::device::test {

SimulatedUsbAdapter::SimulatedUsbAdapter(nazosim::AdapterDescription description)
    : adapter_(std::move(description)) {
    mend();
}

// Dropping the link here, while the inbox and the flag still exist, matters because its callback
// uses both; by member order they would be destroyed before it.
SimulatedUsbAdapter::~SimulatedUsbAdapter() {
    std::lock_guard guard(lock_);
    link_.reset();
}

// Packets that come while silent are dropped, not held, so ending the silence does not deliver
// them. The lock is recursive because the link may call this from inside receive, when write
// already holds it on the same thread.
void SimulatedUsbAdapter::toHost(std::vector<std::uint8_t> packet) {
    if (silent_)
        return;
    std::lock_guard guard(lock_);
    inbox_.push_back(std::move(packet));
    readable_.raise();
}

std::int32_t SimulatedUsbAdapter::write(std::uint8_t, const void* data, std::uint32_t length) {
    if (broken_)
        return sys::usb::ResultGone;
    std::lock_guard guard(lock_);
    link_->receive(static_cast<const std::uint8_t*>(data), length);
    return static_cast<std::int32_t>(length);
}

std::int32_t SimulatedUsbAdapter::read(std::uint8_t, void* buffer, std::uint32_t length) {
    if (broken_)
        return sys::usb::ResultGone;
    std::lock_guard guard(lock_);
    if (inbox_.empty()) {
        // An empty inbox returns at once instead of waiting; callers wait on the flag.
        readable_.lower();
        return sys::usb::ResultTimedOut;
    }
    std::vector<std::uint8_t> packet = std::move(inbox_.front());
    inbox_.pop_front();
    if (inbox_.empty())
        readable_.lower();
    // Each read consumes one whole packet: with a 600-byte packet and a length of 512 it returns
    // 512, and the other 88 bytes are gone.
    const std::size_t size = std::min<std::size_t>(packet.size(), length);
    std::memcpy(buffer, packet.data(), size);
    return static_cast<std::int32_t>(size);
}

// The adapter offers no network path and answers no vendor request.
std::int32_t SimulatedUsbAdapter::controlTransfer(std::uint8_t, std::uint8_t, std::uint16_t,
                                                  std::uint16_t, void*, std::uint16_t,
                                                  std::uint32_t) {
    return sys::usb::ResultFailed;
}

sys::IWaitable* SimulatedUsbAdapter::getWaitable() {
    return &readable_;
}

void SimulatedUsbAdapter::withAdapter(const std::function<void(nazosim::Adapter&)>& work) {
    std::lock_guard guard(lock_);
    work(adapter_);
}

void SimulatedUsbAdapter::withLink(const std::function<void(const nazosim::PacketLink&)>& work) {
    std::lock_guard guard(lock_);
    work(*link_);
}

void SimulatedUsbAdapter::breakLink() {
    // Set before the flag is raised, so that a reader woken by it gets ResultGone.
    broken_ = true;
    readable_.raise();
}

// The constructor also uses this to make the first link. The adapter model is kept and silence is
// left as it was; only the link and unread packets are discarded.
void SimulatedUsbAdapter::mend() {
    std::lock_guard guard(lock_);
    link_.reset();
    inbox_.clear();
    readable_.lower();
    link_ = std::make_unique<nazosim::PacketLink>(
        adapter_, [this](std::vector<std::uint8_t> packet) { toHost(std::move(packet)); });
    broken_ = false;
}

std::unique_ptr<transport::Transport> SimulatedTransportFactory::createTransport() {
    return make(false, nullptr);
}

std::unique_ptr<transport::Transport> SimulatedTransportFactory::createKorrenTransport() {
    return make(true, nullptr);
}

std::unique_ptr<transport::Transport>
SimulatedTransportFactory::createKorrenTransport(std::unique_ptr<transport::Transport> previous) {
    return make(true, std::move(previous));
}

std::unique_ptr<transport::Transport>
SimulatedTransportFactory::make(bool korren, std::unique_ptr<transport::Transport> previous) {
    // A refused call counts no transport, and a previous transport passed in is destroyed with the
    // parameter.
    if (!opens || (korren && !korrenOpens))
        return nullptr;
    ++transportsMade;
    if (!controller_) {
        controller_ = makeUsbConnectionController(
            adapter_, std::make_unique<transport::DefaultResetableEndpoints>(), clock_);
        // The writers get a bare pointer to the controller's USB handle, so both are made together
        // and kept together.
        writers_ = std::make_shared<transport::DefaultAsyncWriterFactory>(
            controller_->usbHandle().get(), sys::usb::createNoOpAsyncTransferWatcherFactory(), 0);
        if (ledger_ != nullptr)
            ledger_->push_back(controller_);
    }
    if (korren)
        writers_->setZeroLengthBoundary(4096);
    const auto& controller = controller_;
    const auto& writers = writers_;
    if (korren)
        return std::make_unique<transport::DirectUsbTransport>(
            controller, writers, std::make_unique<transport::KorrenStreamAlignmentPolicy>(),
            std::make_unique<transport::KorrenEndpointStrategy>(),
            std::make_unique<transport::KorrenSessionIdPolicy>(), std::move(previous));
    return std::make_unique<transport::DirectUsbTransport>(
        controller, writers, std::make_unique<transport::DefaultStreamAlignmentPolicy>(),
        std::make_unique<transport::DefaultEndpointStrategy>(),
        std::make_unique<transport::DefaultSessionIdPolicy>(), std::move(previous));
}

bool SimulatedTransportFactory::anyTransportAlive() const {
    // The factory's own reference counts as one, so only a count of 2 or more means someone else
    // holds the controller.
    return controller_ && controller_.use_count() > 1;
}

bool anyAlive(const SimulatedTransportFactory::Ledger& ledger) {
    // A living factory also keeps its controller from expiring, so ask only after it is gone.
    for (const auto& controller : ledger)
        if (!controller.expired())
            return true;
    return false;
}

} // namespace vx::nazo::vx3::device::test
