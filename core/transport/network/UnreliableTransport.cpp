/*
 * Drives the link from poll(): an arriving datagram is parsed and passed by its type to one of the
 * trackers, and when none is there the trackers' timers run and their packets are sent through
 * stamp(). The trackers decide what to send and when to repeat it, while this code sets the
 * priority between them. A caller polls until it gets false, then may sleep for waitTimeUs() or
 * until the receive waitable is signalled. The constructor's reset exchange must succeed before
 * any of this starts.
 */
#include "core/transport/network/UnreliableTransport.h"

#include "core/platform/net/UDPBlockStream.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/network/BlockStreamPacketBearer.h"

#include <algorithm>

namespace vx::nazo::vx3::transport {
namespace {

// Before any tracker writes its packets into the bearer's transfer units.
std::unique_ptr<PacketBearer> checkedBearer(std::unique_ptr<PacketBearer> bearer) {
    if (bearer->tuSize() < static_cast<std::int32_t>(UnreliableTransport::SmallestTu))
        throw std::runtime_error("Transfer unit of " + std::to_string(bearer->tuSize()) +
                                 " bytes is too small for the network link: MAP packets need " +
                                 std::to_string(UnreliableTransport::SmallestTu));
    return bearer;
}

} // namespace

// The initialisers depend on the members' declaration order: clock_ and bearer_ come before the
// trackers that refer to them. Destruction runs in reverse, so the TU handles held here and in the
// trackers go back before the bearer is gone.
UnreliableTransport::UnreliableTransport(const std::string& name,
                                         std::unique_ptr<PacketBearer> bearer,
                                         const LinkConfiguration& configuration,
                                         const sys::Clock& clock)
    : Identity("UnreliableTransport", name, nullptr), Logged("UnreliableTransport", name),
      baseClock_(clock), clock_(clock), bearer_(checkedBearer(std::move(bearer))),
      outTracker_(clock_, *bearer_, configuration), inTracker_(clock_, *bearer_, *this),
      transTracker_(clock_, *bearer_, *this), receiveTu_(bearer_->allocate()),
      packetCount_(this, "Packet Count", 0), thingsDone_(this, "Things Done", 0),
      malformed_(this, "Malformed Datagrams", 0) {
    resetReceiver();
}

UnreliableTransport::~UnreliableTransport() = default;

void UnreliableTransport::resetReceiver() {
    TuHandle tu = bearer_->allocate();
    for (int attempt = 0; attempt < ResetTries; ++attempt) {
        // Written anew on each try, because replies are received into the same TU and overwrite
        // it.
        packet::writeHeader(tu->data(), packet::Reset, packet::FlagEcho, 0, 0);
        bearer_->send(*tu, packet::HeaderSize);
        // Uses the base clock, since clock_ is refreshed only in poll() and would not show the
        // time passing in this loop. 50 tries of 10 ms give up after about half a second.
        const std::int64_t sentAt = baseClock_.now();
        const std::int64_t wait = baseClock_.millisecondsToTicks(ResetWaitMs);
        for (std::int64_t elapsed = 0; elapsed < wait; elapsed = baseClock_.now() - sentAt) {
            // A short remainder can round down to 0 microseconds; the minimum of 1 keeps it a real
            // wait.
            const auto left = static_cast<std::uint32_t>(
                std::max<std::int64_t>(1, baseClock_.ticksToMicroseconds(wait - elapsed)));
            if (!bearer_->receiveWaitable().wait(left))
                continue;
            const std::int32_t length = bearer_->receive(*tu);
            // The length is tested first because the TU still holds the reset just written: if
            // nothing was read, its type byte would match by itself. Other datagrams are dropped
            // and the wait goes on.
            if (length >= static_cast<std::int32_t>(packet::HeaderSize) &&
                tu->data()[4] == packet::Reset) {
                setExtraHeaderLength(tu->data()[11]);
                VX_LOG(sys::Logger::Info)
                    << "receiver reset after " << attempt + 1 << " tries; extra header length "
                    << int(extraHeaderLength());
                return;
            }
        }
    }
    throw std::runtime_error("Failed to reset receiver - no echoed VX3 reset packets received");
}

void UnreliableTransport::sendBlock(std::unique_ptr<PacketBlock> block) {
    outTracker_.queueBlock(std::move(block));
}

void UnreliableTransport::registerTransaction(TransactionFacilitator& transaction) {
    transTracker_.enqueue(transaction);
}

void UnreliableTransport::cancelTransaction(TransactionFacilitator& transaction) {
    outTracker_.cancel(&transaction);
    transTracker_.cancel(transaction);
}

// The result is in clock ticks and at most 60 s. With no TRANS packet in flight its tracker
// answers 100 s, so the cap or a block tracker's timer decides.
std::int64_t UnreliableTransport::timeUntilWork() const {
    const std::int64_t t =
        std::min({baseClock_.millisecondsToTicks(60000), transTracker_.timeUntilDeadline(),
                  outTracker_.timeUntilMapDue(), inTracker_.mapInterval()});
    if (t < 0)
        VX_ASSERT_FAILED("the time until the link's next work is not negative");
    return t;
}

// Clamped before the cast, as a negative time would turn into a huge unsigned one: -1 would become
// 4294967295 microseconds, over an hour. The 60 s cap, 60000000 microseconds, fits in 32 bits.
std::uint32_t UnreliableTransport::waitTimeUs() {
    return static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, baseClock_.ticksToMicroseconds(timeUntilWork())));
}

bool UnreliableTransport::poll() {
    clock_.refresh();
    // Receiving goes first, so that an echo or MAP already waiting is taken in before the timers
    // judge its packet late. Timers and sending wait until a poll finds no datagram.
    if (receiveOne()) {
        thingsDone_ += 1;
        return true;
    }
    outTracker_.checkTimeouts();
    inTracker_.checkMapTimer();
    transTracker_.checkTimeouts();
    if (sendReady()) {
        thingsDone_ += 1;
        return true;
    }
    return false;
}

bool UnreliableTransport::receiveOne() {
    const std::int32_t length = bearer_->receive(*receiveTu_);
    if (length < 1)
        return false;
    const std::optional<packet::View> parsed =
        packet::parse(receiveTu_->data(), static_cast<std::size_t>(length));
    if (!parsed) {
        malformed_ += 1;
        VX_LOG(sys::Logger::Debug) << "dropped a malformed datagram of " << length << " bytes";
        // Still true: a datagram was taken from the bearer, and more may be waiting behind it.
        return true;
    }
    const packet::View& view = *parsed;
    // Only the low four bits select the type; a type without a case is ignored but counts as work
    // done.
    switch (view.type & 0xF) {
    case packet::Nop:
        inTracker_.onRequestBits(view);
        break;
    case packet::Trans:
        transTracker_.onTrans(view);
        break;
    case packet::Map:
        // The bitmap must be complete before handleMap() gets a bare pointer to it, which carries
        // no length.
        if (view.payloadLength < OutBlockTracker::MapBytes) {
            malformed_ += 1;
            VX_LOG(sys::Logger::Debug) << "dropped a MAP without its bitmap";
            break;
        }
        // Keeps the low ten bits, 0 to 1023: a field of 0x1405 gives 5.
        outTracker_.handleMap(view.blockField & 0x3FF, view.payload);
        break;
    case packet::Data:
        inTracker_.onData(view);
        break;
    case packet::MapReset:
        throw LinkFatalError("MAPRESET not implemented");
    default:
        break;
    }
    return true;
}

// Works on the finished packet just before it is sent, so a resent block carries the current map
// request and not its old one. The upper five flag bits stay: 0x85 with request 2 becomes 0x82.
// The length field leaves out the first four bytes, so a field of 20 means a datagram of 24.
std::uint32_t UnreliableTransport::stamp(TuBuffer& tu) {
    std::uint8_t* header = tu.data();
    header[5] = static_cast<std::uint8_t>((header[5] & 0xF8) | outTracker_.mapRequest());
    header[0] = 0;
    header[1] = 0;
    return packet::readU16(header + 2) + 4u;
}

// TRANS packets come before MAPs, and both before blocks. Either of the first two is sent alone
// and at once.
bool UnreliableTransport::sendReady() {
    TuBuffer* tu = transTracker_.takeTrans();
    if (tu == nullptr)
        tu = inTracker_.takeMap();
    if (tu != nullptr) {
        bearer_->send(*tu, stamp(*tu));
        packetCount_ += 1;
        return true;
    }
    // Each block packet stays with its block until a MAP acknowledges it, which only a later
    // poll reads, and the tracker's NOP or MAPRESET comes at most once and last: the batch's TUs
    // are distinct and alive until they are sent.
    TuBuffer* batch[SendBatch];
    std::uint32_t lengths[SendBatch];
    std::size_t count = 0;
    // The count is tested before nextPacket() is called; the other way round, a full batch would
    // take a packet from the tracker and not send it.
    while (count < SendBatch && (tu = outTracker_.nextPacket()) != nullptr) {
        lengths[count] = stamp(*tu);
        batch[count++] = tu;
    }
    if (count == 0)
        return false;
    bearer_->sendMany(batch, lengths, count);
    packetCount_ += static_cast<std::uint32_t>(count);
    return true;
}

std::unique_ptr<UnreliableTransport> createUnreliableTransport(const std::string& address,
                                                               std::int32_t defaultPort) {
    std::string host = address;
    std::int32_t port = defaultPort;
    const std::size_t colon = address.find(':');
    if (colon != std::string::npos) {
        host = address.substr(0, colon);
        const std::string digits = address.substr(colon + 1);
        // At most five digits keep std::stoi within range, and the digit test refuses signs and
        // spaces it would accept. "host:80" gives 80, while "host:", "host:+80" and an address
        // with a second colon give 0 and so reach the throw below; the default port is used only
        // when there is no colon.
        if (!digits.empty() && digits.size() <= 5 &&
            digits.find_first_not_of("0123456789") == std::string::npos)
            port = std::stoi(digits);
        else
            port = 0;
        if (port < 1 || port > 65535)
            throw std::runtime_error("Bad port in network address \"" + address + "\"");
    }
    std::unique_ptr<sys::BlockStream> stream = sys::UDPBlockStream::create(
        host.c_str(), static_cast<std::uint16_t>(port), false, 262144, 16384);
    // The bearer's identity takes its context from this one, made before the transport.
    const sys::Identity owner("UnreliableTransport", address, nullptr);
    return std::make_unique<UnreliableTransport>(
        address, makeBlockingBlockStreamPacketBearer(owner, std::move(stream)),
        LinkConfiguration::standard(), sys::StopWatchClock::instance());
}

} // namespace vx::nazo::vx3::transport
