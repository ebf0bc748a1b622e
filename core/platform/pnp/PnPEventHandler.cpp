/*
 * Adds device handles to the event filtering of the base class. An arrival for a client that wants
 * removal queries stores an item for the path; a removal or an allowed query drops it again, and
 * pathOfHandle turns a handle back into its path. The lock guards the item list and is not held
 * while the client is called.
 */
#include "core/platform/pnp/PnPEventHandler.h"

#include "core/sys/text/StringUtils.h"

#include <algorithm>

namespace vx::sys::win32 {

PnPEventHandler::PnPEventHandler(IPnPEventClient* client, const GUID& interfaceGuid,
                                 std::uint32_t events,
                                 const RegisterNotification& registerNotification,
                                 const OpenDevice& openDevice)
    : PnPEventFilter(client, interfaceGuid, events, "PnPNotificationHandler"),
      registerNotification_(registerNotification), openDevice_(openDevice) {}

PnPEventHandler::~PnPEventHandler() {
    ScopedLock guard(lock_);
    while (!items_.empty()) {
        items_.pop_back();
    }
}

void PnPEventHandler::onArrival(const GUID& interfaceGuid, const std::string& devicePath) {
    VX_LOG(Logger::Verbose) << "arrival of " << devicePath;
    PnPEventFilter::onArrival(interfaceGuid, devicePath);
    if ((events_ & PnPQueryRemove) != 0) {
        // Built before the lock is taken, so that opening the device and registering its
        // notification do not hold up other users of the list. An item whose open failed is stored
        // too, with a null handle.
        auto item = std::make_unique<QueryRemoveItem>(devicePath, interfaceGuid,
                                                      registerNotification_, openDevice_);
        ScopedLock guard(lock_);
        items_.push_back(std::move(item));
    }
}

void PnPEventHandler::onRemoval(const GUID& interfaceGuid, const std::string& devicePath) {
    VX_LOG(Logger::Verbose) << "removal of " << devicePath;
    PnPEventFilter::onRemoval(interfaceGuid, devicePath);
    closeItem(devicePath);
}

bool PnPEventHandler::onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) {
    VX_LOG(Logger::Verbose) << "removal query of " << devicePath;
    const bool allowed = PnPEventFilter::onQueryRemove(interfaceGuid, devicePath);
    // A handle left open would stand in the way of the removal just allowed.
    if (allowed) {
        closeItem(devicePath);
    }
    return allowed;
}

std::string PnPEventHandler::pathOfHandle(os::Handle handle) {
    VX_LOG(Logger::Verbose) << "looking up the path of a device handle";
    ScopedLock guard(lock_);
    for (const auto& item : items_) {
        // Items that could not be opened hold null; without the first test a null argument would
        // match one of them.
        if (item->handle() != nullptr && item->handle() == handle) {
            return item->path();
        }
    }
    return {};
}

void PnPEventHandler::closeItem(const std::string& devicePath) {
    ScopedLock guard(lock_);
    // Ignoring case lets an event find its item even when it spells the path in another case than
    // the arrival did.
    const auto found =
        std::find_if(items_.begin(), items_.end(), [&](const std::unique_ptr<QueryRemoveItem>& i) {
            return equalsIgnoreCase(i->path(), devicePath);
        });
    if (found != items_.end()) {
        items_.erase(found);
    }
}

} // namespace vx::sys::win32
