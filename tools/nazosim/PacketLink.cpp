/*
 * Turns the host's packet bytes into adapter messages and head streams, and the adapter's messages
 * into packets. receive() cuts packets under lock_: TRANS packets record which stream a session
 * carries, management data goes straight to the adapter, and other data is collected and decoded
 * by toHeads() once lock_ is released. The adapter is called with lock_ held, so fromAdapter()
 * takes no lock itself, and a sender it calls must not enter a method that locks. Messages for the
 * bulk path wait in unsent_ until the host announces its input session.
 */
#include "tools/nazosim/PacketLink.h"

#include "core/transport/Packet.h"

namespace vx::nazosim {

namespace tp = nazo::vx3::transport::packet;

namespace packet_link {
constexpr std::uint16_t TransFlagInput = 0x8;

// The largest adapters pad the packets of their picture endpoints to 8 bytes, every other
// endpoint's to 4.
std::size_t alignmentOf(std::uint8_t endpoint) {
    return endpoint == PacketLink::LowHeadsOut || endpoint == PacketLink::HighHeadsOut ? 8 : 4;
}
} // namespace packet_link

PacketLink::PacketLink(Adapter& adapter, Sender sender)
    : adapter_(adapter), sender_(std::move(sender)) {
    adapter_.setSink([this](Message message) { fromAdapter(std::move(message)); });
}

PacketLink::~PacketLink() {
    // The sink points to this link and must not outlive it.
    adapter_.setSink(nullptr);
}

void PacketLink::receive(const std::uint8_t* bytes, std::size_t size) {
    receive(ManagementEndpoint, bytes, size);
}

void PacketLink::receive(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size) {
    std::vector<HeadPiece> pieces;
    {
        std::lock_guard guard(lock_);
        cut(endpoint, bytes, size, pieces);
    }
    toHeads(pieces);
}

void PacketLink::cut(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
                     std::vector<HeadPiece>& pieces) {
    std::vector<std::uint8_t>& pending = pending_[endpoint];
    const std::size_t alignment = packet_link::alignmentOf(endpoint);
    pending.insert(pending.end(), bytes, bytes + size);
    std::size_t at = 0;
    while (pending.size() - at >= tp::HeaderSize) {
        const std::uint32_t length = tp::readU16(pending.data() + at + 2);
        // Without a valid length the next packet's start is unknown, so everything held for this
        // endpoint is discarded and cutting resumes with the next bytes received.
        if (length < tp::LengthBase) {
            // No packet starts here; what follows cannot be placed either.
            ++dropped_;
            at = pending.size();
            break;
        }
        // The length field counts what follows the first 4 bytes. A length of 21 occupies 25
        // bytes, padded to 28 at an alignment of 4 and to 32 at 8.
        const std::size_t occupied = 4 + std::size_t{length};
        const std::size_t padded = (occupied + alignment - 1) / alignment * alignment;
        if (pending.size() - at < occupied)
            break;
        packet(pending.data() + at, occupied, pieces);
        // A packet is taken as soon as its own bytes are there, even if its padding is not; min()
        // keeps the position inside the buffer.
        at = std::min(pending.size(), at + padded);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
}

void PacketLink::restart() {
    std::lock_guard guard(lock_);
    // With the sessions forgotten, data sent before a new TRANS packet counts as dropped, and the
    // adapter's messages are held again until the new host announces its input. The network path's
    // bytes are left to restartNetwork().
    pending_.clear();
    streamOfSession_.clear();
    inputSessionSeq_.reset();
    unsent_.clear();
}

void PacketLink::packet(const std::uint8_t* bytes, std::size_t size,
                        std::vector<HeadPiece>& pieces) {
    const auto view = tp::parse(bytes, size);
    if (!view) {
        ++dropped_;
        return;
    }
    // The stream id is payload byte 0 and the flags are bytes 2 and 3, hence the minimum of 4. A
    // shorter TRANS packet is ignored without being counted.
    if (view->type == tp::Trans && view->payloadLength >= 4) {
        const std::uint8_t stream = view->payload[0];
        const std::uint16_t flags = tp::readU16(view->payload + 2);
        // The low five bits are the session, so 0x45 belongs to session 5. Announcing a session
        // again replaces its stream.
        streamOfSession_[view->sessionSeq & 0x1F] = stream;
        if (stream == ManagementIn && (flags & packet_link::TransFlagInput) != 0) {
            // The whole byte is kept, not just the session, because sendToHost() puts it back into
            // each packet. It must be set before the waiting messages go out, oldest first.
            inputSessionSeq_ = view->sessionSeq;
            while (!unsent_.empty()) {
                sendToHost(unsent_.front());
                unsent_.pop_front();
            }
        }
        return;
    }
    if (view->type != tp::Data)
        return;
    const auto stream = streamOfSession_.find(view->sessionSeq & 0x1F);
    if (stream == streamOfSession_.end()) {
        ++dropped_;
        return;
    }
    // Any stream but ManagementOut is taken for a head's. Its bytes are copied, since they are
    // decoded after cut() has erased them from the endpoint's buffer.
    if (stream->second != ManagementOut) {
        pieces.push_back({stream->second, {view->payload, view->payload + view->payloadLength}});
        return;
    }
    std::uint32_t at = 0;
    while (at + 2 <= view->payloadLength) {
        const std::uint32_t atom = tp::readU16(view->payload + at);
        // On this path an atom must end inside its packet. One that runs over drops the rest of
        // the packet, while the atoms before it have already reached the adapter.
        if (at + 2 + atom > view->payloadLength) {
            ++dropped_;
            return;
        }
        // A management message's own length field is its atom's length: the atom is the message.
        adapter_.handle(Message(view->payload + at, view->payload + at + 2 + atom));
        at += 2 + atom;
    }
}

void PacketLink::toHeads(std::vector<HeadPiece>& pieces) {
    for (HeadPiece& piece : pieces) {
        HeadStream* head = nullptr;
        std::mutex* headLock = nullptr;
        {
            // Map nodes stay where they are: the head is reached outside the link's lock.
            std::lock_guard guard(lock_);
            // The first piece of a stream creates its head and, under the same hold of lock_, the
            // head's lock.
            head = &heads_[piece.stream];
            headLock = &headLocks_[piece.stream];
        }
        std::lock_guard decoding(*headLock);
        head->receive(piece.bytes.data(), piece.bytes.size());
        if (headObserver_)
            headObserver_(piece.stream, *head);
    }
}

bool PacketLink::readHead(std::uint8_t stream,
                          const std::function<void(const HeadStream&)>& read) const {
    const HeadStream* head = nullptr;
    std::mutex* headLock = nullptr;
    {
        std::lock_guard guard(lock_);
        const auto found = heads_.find(stream);
        if (found == heads_.end())
            return false;
        head = &found->second;
        // The entry exists already, because toHeads() adds it together with the head.
        headLock = &headLocks_[stream];
    }
    std::lock_guard decoding(*headLock);
    read(*head);
    return true;
}

std::size_t PacketLink::droppedPackets() const {
    std::lock_guard guard(lock_);
    return dropped_;
}

std::chrono::nanoseconds PacketLink::drawingWork() const {
    // The drawing threads count their work under a lock of their own.
    std::lock_guard guard(lock_);
    std::chrono::nanoseconds sum{0};
    for (const auto& [stream, head] : heads_)
        sum += head.drawingWork();
    return sum;
}

void PacketLink::receiveStream(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size) {
    // Head bytes go on without lock_, which toHeads() takes itself; holding it here would
    // deadlock.
    if (stream != ManagementOut) {
        std::vector<HeadPiece> pieces;
        pieces.push_back({stream, {bytes, bytes + size}});
        toHeads(pieces);
        return;
    }
    std::lock_guard guard(lock_);
    networkManagement_.insert(networkManagement_.end(), bytes, bytes + size);
    std::size_t at = 0;
    while (networkManagement_.size() - at >= 2) {
        const std::size_t atom = tp::readU16(networkManagement_.data() + at);
        // Unlike in a packet, an atom may continue in the next call: its first part stays in the
        // buffer, even if that is only half of the length field.
        if (networkManagement_.size() - at < 2 + atom)
            break;
        const auto first = networkManagement_.begin() + static_cast<std::ptrdiff_t>(at);
        adapter_.handle(Message(first, first + static_cast<std::ptrdiff_t>(2 + atom)));
        at += 2 + atom;
    }
    networkManagement_.erase(networkManagement_.begin(),
                             networkManagement_.begin() + static_cast<std::ptrdiff_t>(at));
}

void PacketLink::sendOverNetwork(std::function<void(Message)> sender) {
    std::lock_guard guard(lock_);
    networkSender_ = std::move(sender);
}

void PacketLink::restartNetwork() {
    std::lock_guard guard(lock_);
    networkManagement_.clear();
}

void PacketLink::fromAdapter(Message message) {
    // Once set, the network sender takes every message, whether or not a bulk input session was
    // announced.
    if (networkSender_) {
        networkSender_(std::move(message));
        return;
    }
    if (!inputSessionSeq_) {
        unsent_.push_back(std::move(message));
        return;
    }
    sendToHost(message);
}

void PacketLink::sendToHost(const Message& message) {
    std::vector<std::uint8_t> packet(tp::HeaderSize + message.size(), 0);
    tp::writeHeader(packet.data(), tp::Data, 0, 0, static_cast<std::uint32_t>(message.size()));
    // Written after writeHeader(), which was given zeros: this is the session and sequence byte
    // from the host's announcement. Callers make sure that it is set.
    packet[8] = *inputSessionSeq_;
    std::copy(message.begin(), message.end(), packet.begin() + tp::HeaderSize);
    sender_(std::move(packet));
}

} // namespace vx::nazosim
