/*
 * Fans the events of one interface class out to a handler per client. The constructor registers
 * the class notification, addClient replays the devices already present to the new handler, and
 * later events run through the whole client map. Removal queries come in by path or by device
 * handle; the handle form is translated to a path first and then takes the same route.
 */
#include "core/platform/pnp/PnPInterfaceGuidEventHandler.h"

#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/devinfo/USBDeviceFinder.h"
#include "core/platform/pnp/BroadcastBlocks.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::sys::win32 {

PnPInterfaceGuidEventHandler::PnPInterfaceGuidEventHandler(
    const GUID& interfaceGuid, const RegisterNotification& registerNotification,
    const OpenDevice& openDevice)
    : Logger::Logged("PnPInterfaceGuidEventHandler", guidText(interfaceGuid)),
      registerNotification_(registerNotification), openDevice_(openDevice),
      interfaceGuid_(interfaceGuid) {
    const auto filter = interfaceFilter(interfaceGuid);
    std::uint32_t error = 0;
    registration_ = registerOrEmpty(registerNotification_, &filter, error);
    // A failed registration is logged and not thrown: the object stays usable, and addClient still
    // replays present devices.
    if (!registration_)
        VX_LOG(Logger::Error) << "registering the notifications of " << interfaceGuid
                              << " failed, only present devices are seen: "
                              << describeSystemError(error);
}

PnPInterfaceGuidEventHandler::~PnPInterfaceGuidEventHandler() {
    // The handlers go first, each closing its device handles and their notifications, and the
    // class notification goes last.
    clients_.clear();
    registration_.reset();
}

void PnPInterfaceGuidEventHandler::addClient(IPnPEventClient* client, std::uint32_t events) {
    VX_LOG(Logger::Verbose) << "adding a client for events " << events;
    auto handler = std::make_unique<PnPEventHandler>(client, interfaceGuid_, events,
                                                     registerNotification_, openDevice_);
    PnPEventHandler* added = handler.get();
    // The map takes ownership, and the raw pointer stays valid because the handler itself does not
    // move. Adding a client again replaces its handler, which closes the handles the old one held.
    clients_[client] = std::move(handler);
    const auto paths = device::USBDeviceFinder(interfaceGuid_).find();
    if ((events & PnPArrival) != 0) {
        for (const auto& path : paths) {
            // Replayed through the handler, not straight to the client, so that a client wanting
            // removal queries also gets its handle on each present device. The other clients of
            // the class hear nothing of the replay.
            added->onArrival(interfaceGuid_, path);
        }
    }
}

void PnPInterfaceGuidEventHandler::removeClient(IPnPEventClient* client) {
    VX_LOG(Logger::Verbose) << "removing a client";
    clients_.erase(client);
}

void PnPInterfaceGuidEventHandler::onArrival(const GUID& interfaceGuid,
                                             const std::string& devicePath) {
    VX_LOG(Logger::Verbose) << "arrival of " << devicePath;
    for (auto& [client, handler] : clients_) {
        handler->onArrival(interfaceGuid, devicePath);
    }
}

void PnPInterfaceGuidEventHandler::onRemoval(const GUID& interfaceGuid,
                                             const std::string& devicePath) {
    VX_LOG(Logger::Verbose) << "removal of " << devicePath;
    for (auto& [client, handler] : clients_) {
        handler->onRemoval(interfaceGuid, devicePath);
    }
}

bool PnPInterfaceGuidEventHandler::onQueryRemove(const GUID& interfaceGuid,
                                                 const std::string& devicePath) {
    VX_LOG(Logger::Verbose) << "removal query of " << devicePath;
    // Every client is asked, so that each closes its handle when it allows; one refusal refuses.
    bool allowed = true;
    for (auto& [client, handler] : clients_) {
        // The call must stay on the left of the operator, or a refusal would skip the remaining
        // clients. With answers true, false, true, allowed goes true, false, false and the third
        // client is still asked.
        allowed = handler->onQueryRemove(interfaceGuid, devicePath) && allowed;
    }
    return allowed;
}

bool PnPInterfaceGuidEventHandler::queryRemoveByHandle(const GUID& interfaceGuid,
                                                       os::Handle device) {
    VX_LOG(Logger::Verbose) << "removal query by handle";
    for (auto& [client, handler] : clients_) {
        // The path is a copy, so it outlives the item that an allowing client destroys during the
        // query below. That query goes to all clients, as others may hold the same device by
        // handles of their own.
        const std::string path = handler->pathOfHandle(device);
        if (!path.empty()) {
            return onQueryRemove(interfaceGuid, path);
        }
    }
    return true;
}

} // namespace vx::sys::win32
