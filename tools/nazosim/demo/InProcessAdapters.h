#pragma once
// Simulated adapters inside the host's own process: each plugged adapter is a firmware model
// behind the direct path's packet link, fed by the host port's own thread with the bulk OUT bytes
// the core sends, its replies going back to the port's bulk IN endpoint. Every head's stream is
// decoded as it arrives, and the frame marker it comes to show is noted with the time.
// Every method may be called from any thread.

#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/PacketLink.h"
#include "tools/nazosim/network/NetworkReceiver.h"
#include "tools/vxhost/AdapterPort.h"
#include "tools/vxhost/StreamJob.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vx::nazosim {

class InProcessAdapters : public host::AdapterSupply {
public:
    explicit InProcessAdapters(AdapterDescription description);
    ~InProcessAdapters() override;

    host::AdapterPort* plug(int index, std::string& error) override;
    int displaysOf(int) const override { return static_cast<int>(description_.outputs.size()); }
    void unplug(int index) override;
    std::vector<host::ShownMark> takeShown() override;
    bool picture(std::uint8_t slot, host::ShownPicture& picture) override;
    std::chrono::nanoseconds ownWork() override;

    // What the adapters' network paths took, over every adapter unplugged so far (zero for an
    // adapter description without one), and what their bulk OUT endpoints took.
    struct NetworkTotals {
        std::uint64_t datagrams = 0;
        std::uint64_t datagramBytes = 0;
        std::uint64_t streamBytes = 0;
        std::uint64_t resends = 0;
        std::uint64_t dataPackets = 0;
        std::uint64_t dataHeaderBytes = 0;
        std::uint64_t dataPayloadBytes = 0;
        std::uint64_t resentPayloadBytes = 0;
        std::uint64_t otherPackets = 0;
        std::uint64_t otherBytes = 0;
        std::uint64_t usbBytes = 0;
        std::string lastAddress;
    };
    NetworkTotals networkTotals();

private:
    struct Plugged {
        std::unique_ptr<Adapter> adapter;
        std::mutex linkLock;
        std::unique_ptr<PacketLink> link;
        // The part of the link's drawing work already counted (under linkLock).
        std::chrono::nanoseconds drawingCounted{0};
        // The slot each stream's head shows, from its marker (under shownLock_: the heads are
        // decoded on the threads of their endpoints).
        std::map<std::uint8_t, std::uint8_t> slotOfStream;
        std::map<std::uint8_t, host::FrameMark> lastMark;
        // The frame boundaries (page and show commands) each stream's head has seen.
        std::map<std::uint8_t, std::size_t> boundariesSeen;
        std::unique_ptr<host::AdapterPort> port;
        // The port while it lives, for its own threads: being destroyed, it is no longer in
        // `port` while those threads still hand over their last transfers.
        host::AdapterPort* portItself = nullptr;
        // The adapter's network path, when its description has one.
        std::unique_ptr<NetworkReceiver> network;
    };
    // Opens the network path of a plugged adapter; false with the reason in `error`.
    bool openNetwork(Plugged& plugged, std::string& error);
    void count(Plugged& plugged);
    // The drawing work the link did since it was last asked; called under the link's lock.
    static std::chrono::nanoseconds newDrawingWork(Plugged& plugged);
    void received(Plugged& plugged, std::uint8_t endpoint, const std::uint8_t* bytes,
                  std::size_t size);
    void observe(Plugged& plugged, std::uint8_t stream, const HeadStream& head);

    AdapterDescription description_;
    // Taken in this order: the adapters, a link, what was seen; a head's lock (the link's) is
    // taken before what was seen, never after.
    std::mutex lock_;
    std::map<int, std::unique_ptr<Plugged>> plugged_;
    std::mutex shownLock_;
    std::vector<host::ShownMark> shown_;
    std::chrono::nanoseconds work_{0};
    NetworkTotals totals_;
};

} // namespace vx::nazosim
