#include "core/platform/upnp/DeviceWatcherImpl.h"

#include "core/platform/upnp/Win32Device.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/IWaitable.h"
#include "os/Thread.h"

#include <chrono>
#include <thread>

namespace vx::sys::upnp {

namespace {
constexpr auto RetryPause = std::chrono::milliseconds(1000);
constexpr auto StartPoll = std::chrono::milliseconds(100);
// E_OUTOFMEMORY, what the platform answers a text it cannot convert with.
constexpr std::uint32_t OutOfMemoryResult = 0x8007000E;
} // namespace

std::unique_ptr<DeviceWatcher> DeviceWatcher::create(const std::string& deviceType) {
    // A type the platform cannot hold would fail every start of the search for ever.
    if (!os::upnp::isSearchableType(deviceType))
        throw SystemErrorCodeException(OutOfMemoryResult);
    return std::make_unique<DeviceWatcherImpl>(deviceType);
}

DeviceWatcherImpl::DeviceWatcherImpl(const std::string& deviceType)
    : Logger::Logged("DeviceWatcherThread", deviceType), Thread("DeviceWatcherThread"),
      deviceType_(deviceType) {
    start();
}

DeviceWatcherImpl::~DeviceWatcherImpl() {
    // A thread that ended before it made its queue needs no quit message.
    while (threadId_.load() == 0 && isRunning())
        std::this_thread::sleep_for(StartPoll);
    if (const std::uint32_t id = threadId_.load(); id != 0 && !os::upnp::postQuit(id))
        VX_LOG(Logger::Error) << "the quit message did not reach the watcher thread";
    join(sys::WaitForever);
}

void DeviceWatcherImpl::run() {
    // The queue comes before the id is published, so that the quit message cannot be lost.
    os::upnp::createThreadQueue();
    threadId_.store(os::currentThreadId());
    std::uint32_t error = 0;
    std::unique_ptr<os::upnp::Search> search = os::upnp::Search::start(deviceType_, *this, error);
    while (!search) {
        VX_LOG(Logger::Warn) << "the UPnP search for " << deviceType_ << " did not start, error 0x"
                             << std::hex << error;
        if (os::upnp::takeQuit()) {
            VX_LOG(Logger::Info) << "released before the search started";
            os::upnp::destroyThreadQueue();
            return;
        }
        std::this_thread::sleep_for(RetryPause);
        if (os::upnp::takeQuit()) {
            VX_LOG(Logger::Info) << "released before the search started";
            os::upnp::destroyThreadQueue();
            return;
        }
        search = os::upnp::Search::start(deviceType_, *this, error);
    }
    VX_LOG(Logger::Info) << "searching for " << deviceType_;
    os::upnp::runUntilQuit();
    VX_LOG(Logger::Info) << "search for " << deviceType_ << " ends";
    search.reset();
    os::upnp::destroyThreadQueue();
}

void DeviceWatcherImpl::deviceAdded(std::shared_ptr<os::upnp::Device> device) {
    DiscoverEvent event;
    event.kind = DiscoverEvent::DeviceAdded;
    event.device = std::make_shared<Win32Device>(std::move(device));
    notify(event);
}

void DeviceWatcherImpl::deviceRemoved(const std::u16string& uniqueDeviceName) {
    DiscoverEvent event;
    event.kind = DiscoverEvent::DeviceRemoved;
    event.uniqueDeviceName = Win32Device::narrowOf(uniqueDeviceName);
    notify(event);
}

} // namespace vx::sys::upnp
