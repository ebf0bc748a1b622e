/*
 * Forwards events to a client under a registration of its own, which carries a single class and
 * event mask. Its address identifies the registration to the managers, while isEquivalent finds it
 * again by content.
 */
#include "core/platform/pnp/SingleUuidEventClient.h"

#include "core/sys/assert/Assert.h"

namespace vx::sys::win32 {

SingleUuidEventClient::SingleUuidEventClient(IPnPEventClient* client,
                                             const PnPInterfaceEntry& entry)
    : entry_(entry), client_(client) {
    if (client_ == nullptr) {
        VX_ASSERT_FAILED("client != nullptr");
    }
}

void SingleUuidEventClient::onArrival(const GUID& interfaceGuid, const std::string& devicePath) {
    if (client_ != nullptr) {
        client_->onArrival(interfaceGuid, devicePath);
    }
}

void SingleUuidEventClient::onRemoval(const GUID& interfaceGuid, const std::string& devicePath) {
    if (client_ != nullptr) {
        client_->onRemoval(interfaceGuid, devicePath);
    }
}

bool SingleUuidEventClient::onQueryRemove(const GUID& interfaceGuid,
                                          const std::string& devicePath) {
    // Without a client the answer is true, so an empty registration does not block a removal.
    return client_ == nullptr || client_->onQueryRemove(interfaceGuid, devicePath);
}

bool SingleUuidEventClient::isEquivalent(const SingleUuidEventClient& other) const {
    // The event mask counts too: the same client and class registered for other events is a
    // different registration.
    return client() == other.client() && entry_.interfaceGuid == other.entry_.interfaceGuid &&
           entry_.events == other.entry_.events;
}

} // namespace vx::sys::win32
