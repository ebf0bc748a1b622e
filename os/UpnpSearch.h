#pragma once
// UPnP device search by device type, in terms of the Windows UPnP device finder: a search runs
// on one thread, whose message loop delivers the devices that arrive and leave. Windows uses
// the COM device finder in a single-threaded apartment; the Linux backend uses GUPnP and GSSDP
// on a main context that the searching thread owns.
//
// Every call but postQuit is made on the searching thread.

#include <cstdint>
#include <memory>
#include <string>

namespace vx::os::upnp {

enum class Text {
    UniqueDeviceName,
    DocumentUrl,
    FriendlyName,
    Description,
    Type,
    ManufacturerName,
    ManufacturerUrl,
    Upc,
    ModelName,
    ModelNumber,
    ModelUrl,
    SerialNumber,
    PresentationUrl,
};

enum class Flag {
    IsRootDevice,
    HasChildren,
};

// One device found: a reference to the platform's device, released with the object. Any
// thread may read it.
class Device {
public:
    virtual ~Device() = default;
    // False when the property cannot be read or the device gives no text for it.
    virtual bool text(Text which, std::u16string& value) const = 0;
    // The Linux backend cannot tell a root device from an embedded one: IsRootDevice fails
    // there.
    virtual bool flag(Flag which, bool& value) const = 0;
};

// Called on the searching thread, from within runUntilQuit.
class SearchCallback {
public:
    virtual ~SearchCallback() = default;
    virtual void deviceAdded(std::shared_ptr<Device> device) = 0;
    virtual void deviceRemoved(const std::u16string& uniqueDeviceName) = 0;
    virtual void searchComplete() = 0;
};

// One asynchronous search (CoInitialize, the finder, CreateAsyncFind and StartAsyncFind);
// releasing it cancels the search, releases the finder and ends the apartment.
class Search {
public:
    // Null when the search cannot start; error is the failing step's result (an HRESULT).
    static std::unique_ptr<Search> start(const std::string& deviceType, SearchCallback& callback,
                                         std::uint32_t& error);
    virtual ~Search() = default;
};

// Whether a search can be given the device type as its text: Windows converts it with the
// thread's code page, the Linux backend needs UTF-8. Any thread.
bool isSearchableType(const std::string& deviceType);

// Makes the calling thread's message queue, so that a quit posted to it from now on arrives;
// call it before the thread's id is handed out.
void createThreadQueue();
// Ends the calling thread's queue.
void destroyThreadQueue();
// Takes at most one message (PeekMessageW with removal): true when it was the quit message.
// Other messages are dropped.
bool takeQuit();
// The message loop (GetMessageW and DispatchMessageW) until the quit message.
void runUntilQuit();
// PostThreadMessageW of the quit message; false (lastError() set) when the thread has no queue.
bool postQuit(std::uint32_t threadId);

} // namespace vx::os::upnp
