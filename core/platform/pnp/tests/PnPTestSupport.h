#pragma once
// Fakes of the Plug and Play tests: platform calls that record what they were asked, and a
// client that records its events and answers removal queries as told.

#include "core/platform/pnp/PnPOsCalls.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"
#include "os/DeviceNotification.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vx::sys::test {

inline constexpr GUID displayGuid = {
    0xB4E2A684, 0x1F70, 0x4A2D, {0x81, 0x87, 0x7D, 0x82, 0x54, 0xF3, 0xFA, 0x8E}};
inline constexpr GUID audioGuid = {
    0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Hands out distinct non-null fake handles and notifications; they are never really closed.
class FakeCalls {
public:
    FakeCalls();

    win32::RegisterNotification registerNotification;
    win32::OpenDevice openDevice;

    std::vector<std::uint32_t> registeredTypes;
    std::vector<std::string> opened;
    std::vector<os::Handle> handles;
    bool failOpen = false;
    bool failRegister = false;

private:
    std::uintptr_t next_ = 0x10;
};

class RecordingClient : public BasePnPEventClient {
public:
    explicit RecordingClient(std::vector<PnPInterfaceEntry> entries);

    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) override;
    bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) override;

    std::vector<std::string> events() const;
    // Waits up to five seconds until `count` events were seen.
    bool waitForEvents(std::size_t count) const;

    std::atomic<bool> allowRemoval{true};

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A device-interface block as the system delivers it, with its path.
std::vector<std::uint8_t> interfaceBlock(const GUID& guid, const std::string& path);
os::devices::BroadcastHandle handleBlock(os::Handle handle);

} // namespace vx::sys::test
