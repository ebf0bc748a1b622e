/*
 * Runs simulated adapters inside the host's process and notes which frame marker each head comes
 * to show, and when. plug joins a port, an adapter and a packet link; bytes then arrive through
 * received on the port's threads, or through the callbacks set in openNetwork. The link's head
 * observer calls observe, which queues new markers for takeShown, while the processor time of the
 * decoding gathers in work_. unplug counts the traffic, ends the sources of bytes, and only then
 * frees the link they write to.
 */
#include "tools/nazosim/demo/InProcessAdapters.h"

#include "tools/nazosim/network/NetworkAddressReply.h"
#include "tools/vxhost/Descriptors.h"

#include "tools/vxhost/StreamDisplay.h"
#include "tools/vxhost/SyntheticDesktop.h"

#include "os/ProcessUsage.h"

namespace vx::nazosim {

InProcessAdapters::InProcessAdapters(AdapterDescription description)
    : description_(std::move(description)) {}

InProcessAdapters::~InProcessAdapters() {
    // The indices are copied first because unplug takes lock_ itself and erases from plugged_:
    // called from inside the loop it would lock the mutex twice and break the iteration.
    std::vector<int> indices;
    {
        std::lock_guard guard(lock_);
        for (const auto& [index, plugged] : plugged_)
            indices.push_back(index);
    }
    for (const int index : indices)
        unplug(index);
}

host::AdapterPort* InProcessAdapters::plug(int index, std::string& error) {
    // An adapter still plugged in under this index goes first, so that its traffic enters the
    // totals before the new one takes its place.
    unplug(index);
    auto plugged = std::make_unique<Plugged>();
    plugged->adapter = std::make_unique<Adapter>(description_);
    // The callbacks below keep this pointer. The object stays at its heap address while its
    // ownership moves into plugged_ and, in unplug, out again.
    Plugged* raw = plugged.get();
    // Only the last decimal digit of the index goes in: 0 gives NZDEMO0, 12 gives NZDEMO2, so
    // indices ten apart share a serial.
    const std::u16string serial =
        u"NZDEMO" + std::u16string(1, static_cast<char16_t>(u'0' + index % 10));
    plugged->port = std::make_unique<host::AdapterPort>(
        serial,
        [this, raw](std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size) {
            received(*raw, endpoint, bytes, size);
        },
        // The network address (zeros without a network path) and other control requests,
        // answered with zeros.
        [raw](const host::SetupPacket& setup, void* data, std::uint16_t& moved) {
            // The top bit of a USB request type marks a transfer from the device to the host.
            // Without it, or without a buffer, the request succeeds with nothing moved.
            moved = 0;
            if ((setup.requestType & 0x80) == 0 || data == nullptr)
                return 0;
            auto* bytes = static_cast<std::uint8_t*>(data);
            std::fill_n(bytes, setup.length, 0);
            moved = setup.length;
            if (raw->network && isNetworkAddressRequest(setup.requestType, setup.request,
                                                        setup.value, setup.index)) {
                // The reply is cut to what the host asked for: of a reply longer than 4 bytes, a
                // request for 4 moves 4, while a shorter reply lowers `moved` to its own size.
                const std::vector<std::uint8_t> reply =
                    networkAddressReply(raw->network->address(), raw->network->port());
                moved =
                    static_cast<std::uint16_t>(std::min<std::size_t>(setup.length, reply.size()));
                std::copy_n(reply.begin(), moved, bytes);
            }
            return 0;
        });
    // Set before the link is put in place under linkLock: received uses this pointer only after it
    // has found a link, so it cannot meet a null one.
    plugged->portItself = plugged->port.get();
    // The network callbacks may run before the link exists; they test for it under linkLock and
    // drop what comes until then.
    if (description_.networkAddress != 0 && !openNetwork(*plugged, error))
        return nullptr;
    {
        // The port itself, not its owner: while the port is being destroyed its owner is
        // already empty, and the port refuses what still comes.
        host::AdapterPort* port = plugged->port.get();
        // Held until the observer and the network sender are set, so that no thread decodes
        // through a link only half connected.
        std::lock_guard link(plugged->linkLock);
        plugged->link = std::make_unique<PacketLink>(
            *plugged->adapter,
            [port](std::vector<std::uint8_t> packet) { port->toHost(std::move(packet)); });
        plugged->link->setHeadObserver([this, raw](std::uint8_t stream, const HeadStream& head) {
            observe(*raw, stream, head);
        });
        if (plugged->network) {
            NetworkReceiver* network = plugged->network.get();
            plugged->link->sendOverNetwork(
                [network](Message message) { network->toHost(std::move(message)); });
        }
    }
    // On this return the Plugged object is destroyed in reverse order of its fields: the network,
    // the port, then the link, the same order that unplug keeps.
    if (description_.outputs.empty()) {
        error = "the adapter has no outputs";
        return nullptr;
    }
    std::lock_guard guard(lock_);
    // Read before the move, which leaves `plugged` empty.
    host::AdapterPort* port = plugged->port.get();
    plugged_[index] = std::move(plugged);
    return port;
}

void InProcessAdapters::unplug(int index) {
    // Taken out of the map under lock_ but torn down after it is released: count may wait up to
    // five seconds for the network path, and the other adapters stay reachable meanwhile. An index
    // not plugged in is no error, which plug relies on.
    std::unique_ptr<Plugged> gone;
    {
        std::lock_guard guard(lock_);
        const auto found = plugged_.find(index);
        if (found == plugged_.end())
            return;
        gone = std::move(found->second);
        plugged_.erase(found);
    }
    // The counters live in the port and the network receiver, so they are read before either is
    // destroyed.
    count(*gone);
    // The network path and the port first: nothing reaches the link after them.
    gone->network.reset();
    gone->port.reset();
    // The guard is declared after `gone`, so it lets go of linkLock before `gone` destroys that
    // mutex. The link's last drawing work has to be read before the reset.
    std::lock_guard link(gone->linkLock);
    const std::chrono::nanoseconds drawing = newDrawingWork(*gone);
    gone->link.reset();
    std::lock_guard guard(shownLock_);
    work_ += drawing;
}

// Turns the link's running total into what is new since the last call: readings of 5 ms and then 8
// ms return 5 and then 3, so no work is counted twice.
std::chrono::nanoseconds InProcessAdapters::newDrawingWork(Plugged& plugged) {
    if (!plugged.link)
        return std::chrono::nanoseconds(0);
    const std::chrono::nanoseconds total = plugged.link->drawingWork();
    const std::chrono::nanoseconds added = total - plugged.drawingCounted;
    plugged.drawingCounted = total;
    return added;
}

bool InProcessAdapters::openNetwork(Plugged& plugged, std::string& error) {
    Plugged* raw = &plugged;
    NetworkReceiver::Streams streams;
    streams.management = [raw](const std::uint8_t* bytes, std::size_t size) {
        std::lock_guard link(raw->linkLock);
        if (raw->link)
            raw->link->receiveStream(NetworkReceiver::ManagementOut, bytes, size);
    };
    streams.picture = [this, raw](std::uint8_t stream, const std::uint8_t* bytes,
                                  std::size_t size) {
        // Thread time leaves out the wait for linkLock. The drawing done on other threads is not
        // in it and is added from the link.
        const os::ProcessTimes before = os::currentThreadTimes();
        std::chrono::nanoseconds drawing{0};
        {
            std::lock_guard link(raw->linkLock);
            if (raw->link)
                raw->link->receiveStream(stream, bytes, size);
            drawing = newDrawingWork(*raw);
        }
        const std::chrono::nanoseconds spent = host::processorTimeSince(before) + drawing;
        std::lock_guard guard(shownLock_);
        work_ += spent;
    };
    streams.reset = [raw] {
        std::lock_guard link(raw->linkLock);
        if (raw->link)
            raw->link->restartNetwork();
    };
    // The host counts what reaches the adapter on every path as bytes on the wire.
    host::AdapterPort* port = plugged.port.get();
    // The bare port pointer holds because unplug destroys the network receiver before the port.
    streams.datagram = [port](std::size_t size) { port->addWireBytes(size); };
    plugged.network = std::make_unique<NetworkReceiver>(description_.networkAddress,
                                                        description_.networkPort, streams);
    // The reason is copied out before the reset destroys the receiver that holds it.
    if (!plugged.network->listening()) {
        error = "no network path: " + plugged.network->failure();
        plugged.network.reset();
        return false;
    }
    return true;
}

void InProcessAdapters::count(Plugged& plugged) {
    // What was taken is decoded before it is counted.
    if (plugged.network)
        plugged.network->waitHandedOver(std::chrono::seconds(5));
    std::lock_guard guard(shownLock_);
    if (plugged.port)
        totals_.usbBytes += plugged.port->device().outBytes(host::vx3_adapter::ManagementOut) +
                            plugged.port->device().outBytes(host::vx3_adapter::LowHeadsOut) +
                            plugged.port->device().outBytes(host::vx3_adapter::HighHeadsOut);
    // The bytes of the three OUT endpoints are counted for every adapter; what follows exists only
    // with a network path.
    if (!plugged.network)
        return;
    const NetworkPeer::Counters counters = plugged.network->counters();
    totals_.datagrams += counters.datagrams;
    totals_.datagramBytes += plugged.network->datagramBytes();
    totals_.streamBytes += counters.payloadBytes;
    totals_.resends += counters.resends;
    totals_.dataPackets += counters.dataPackets;
    totals_.dataHeaderBytes += counters.dataHeaderBytes;
    totals_.dataPayloadBytes += counters.dataPayloadBytes;
    totals_.resentPayloadBytes += counters.resentPayloadBytes;
    totals_.otherPackets += counters.otherPackets;
    totals_.otherBytes += counters.otherBytes;
    totals_.lastAddress = plugged.network->text();
}

InProcessAdapters::NetworkTotals InProcessAdapters::networkTotals() {
    std::lock_guard guard(shownLock_);
    return totals_;
}

namespace in_process_adapters {
// When the core handed over the bytes this thread decodes now; empty on the network path, whose
// datagrams the host does not time.
thread_local std::optional<std::chrono::steady_clock::time_point> decodingSubmitted;
} // namespace in_process_adapters

void InProcessAdapters::received(Plugged& plugged, std::uint8_t endpoint, const std::uint8_t* bytes,
                                 std::size_t size) {
    // The port's thread's own processor time: on a loaded machine its wall time also counts
    // the time it waited for a processor.
    const os::ProcessTimes before = os::currentThreadTimes();
    PacketLink* link = nullptr;
    {
        std::lock_guard guard(plugged.linkLock);
        link = plugged.link.get();
    }
    // The link goes only once the port's threads have ended, and takes two endpoints at once:
    // one head's decoding does not wait for the other's.
    if (link != nullptr) {
        // Set around this one decode, so that observe, running on this thread, can attach the time
        // to a marker. Cleared afterwards, or a later marker could carry an old time.
        in_process_adapters::decodingSubmitted = plugged.portItself->handingOverSubmitted(endpoint);
        link->receive(endpoint, bytes, size);
        in_process_adapters::decodingSubmitted.reset();
    }
    std::chrono::nanoseconds drawing{0};
    {
        // Locked again because two endpoint threads may finish together, and both read and advance
        // drawingCounted.
        std::lock_guard guard(plugged.linkLock);
        drawing = newDrawingWork(plugged);
    }
    // The heads' drawing threads work for this thread, and are counted with it.
    const std::chrono::nanoseconds spent = host::processorTimeSince(before) + drawing;
    std::lock_guard guard(shownLock_);
    work_ += spent;
}

void InProcessAdapters::observe(Plugged& plugged, std::uint8_t stream, const HeadStream& head) {
    // The marker is read between frames only: within one, its cells may be half of each.
    const auto& decoded = head.store().stream();
    const std::size_t boundaries = decoded.pages.size() + decoded.presents.size();
    {
        std::lock_guard guard(shownLock_);
        // A stream not seen before starts at 0, so a head without a single boundary is passed over
        // as well.
        std::size_t& seen = plugged.boundariesSeen[stream];
        if (boundaries == seen)
            return;
        seen = boundaries;
    }
    const auto& picture = head.picture();
    if (picture.width <= 0 || picture.height <= 0)
        return;
    const int height = plugged.adapter->visibleHeight(picture.width, picture.height);
    const host::DesktopRect marker = host::SyntheticDesktop::markerAreaOf(picture.width, height);
    // A picture too small to hold the whole marker is skipped, since reading it would leave the
    // pixels.
    if (marker.left < 0 || marker.bottom > height || picture.width < marker.right)
        return;
    const auto mark = host::readFrameMark(marker.left, marker.top,
                                          [&](int x, int y) { return picture.at(x, y)[1]; });
    if (!mark)
        return;
    std::lock_guard guard(shownLock_);
    // The same marker twice in a row is one frame shown, not two. The lock was released while the
    // marker was read, so the state is looked up afresh.
    const auto last = plugged.lastMark.find(stream);
    if (last != plugged.lastMark.end() && last->second == *mark)
        return;
    plugged.lastMark[stream] = *mark;
    // picture finds a display's head through this entry.
    plugged.slotOfStream[stream] = mark->slot;
    shown_.push_back(
        {*mark, std::chrono::steady_clock::now(), in_process_adapters::decodingSubmitted});
}

std::vector<host::ShownMark> InProcessAdapters::takeShown() {
    std::lock_guard guard(shownLock_);
    std::vector<host::ShownMark> taken;
    // The swap empties the list under the lock, so each marker is handed out once.
    taken.swap(shown_);
    return taken;
}

bool InProcessAdapters::picture(std::uint8_t slot, host::ShownPicture& picture) {
    std::lock_guard guard(lock_);
    for (const auto& [index, plugged] : plugged_) {
        std::lock_guard link(plugged->linkLock);
        if (!plugged->link)
            continue;
        const Adapter& adapter = *plugged->adapter;
        std::vector<std::uint8_t> streams;
        {
            // The matching streams are copied and shownLock_ released before readHead. observe
            // takes shownLock_ while a head is in use, so waiting for a head under it could
            // deadlock.
            std::lock_guard seen(shownLock_);
            for (const auto& [stream, shownSlot] : plugged->slotOfStream)
                if (shownSlot == slot)
                    streams.push_back(stream);
        }
        for (const std::uint8_t stream : streams) {
            const bool read = plugged->link->readHead(stream, [&](const HeadStream& head) {
                const auto& decoded = head.picture();
                picture.width = decoded.width;
                // Rows below the visible height are cut off, so that the picture can be compared
                // with the presented one.
                picture.height = adapter.visibleHeight(decoded.width, decoded.height);
                picture.rgb.assign(decoded.rgb.begin(),
                                   decoded.rgb.begin() +
                                       static_cast<std::ptrdiff_t>(picture.width) * picture.height *
                                           3);
            });
            if (read)
                return true;
        }
    }
    return false;
}

std::chrono::nanoseconds InProcessAdapters::ownWork() {
    std::lock_guard guard(shownLock_);
    return work_;
}

} // namespace vx::nazosim
