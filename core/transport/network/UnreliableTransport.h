#pragma once
// The network link: every packet is one datagram, and datagrams may be lost. Three trackers make
// it reliable (outgoing blocks, incoming blocks, TRANS packets); each poll receives one packet,
// or else runs the timers and sends what is ready: one TRANS or MAP packet, or a batch of up to
// SendBatch block packets handed to the system at once, since a call into it per datagram bounded
// the link's rate. The constructor resets the receiver at the far end
// and learns from its echo how many extra header bytes every DATA packet carries.
//
// After construction everything runs on the transport thread. A received datagram is checked
// against its length before any field is used; a malformed one is dropped and counted.
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/transport/network/AsyncTransportCommon.h"
#include "core/transport/network/CachedClock.h"
#include "core/transport/network/InBlockTracker.h"
#include "core/transport/network/LinkConfiguration.h"
#include "core/transport/network/OutBlockTracker.h"
#include "core/transport/network/TransactionTracker.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace vx::nazo::vx3::transport {

// A datagram that ends the link: the adapter asked for something this host cannot do.
class LinkFatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UnreliableTransport : public AsyncTransportCommon,
                            public virtual sys::instrumentation::Instrumented,
                            public virtual sys::Logger::Logged {
public:
    static constexpr int ResetTries = 50;
    static constexpr std::int32_t ResetWaitMs = 10;
    // Small beside the window, so that a MAP that comes in meanwhile waits little.
    static constexpr std::size_t SendBatch = 32;
    // The largest packet the link writes, a MAP or MAPRESET with its bitmap.
    static constexpr std::uint32_t SmallestTu = packet::HeaderSize + OutBlockTracker::MapBytes;

    // Throws std::runtime_error when the bearer's transfer units are smaller than SmallestTu,
    // before anything is sent, and "Failed to reset receiver - no echoed VX3 reset packets
    // received" when the far end never echoes the reset. The clock outlives the transport.
    UnreliableTransport(const std::string& name, std::unique_ptr<PacketBearer> bearer,
                        const LinkConfiguration& configuration, const sys::Clock& clock);
    ~UnreliableTransport() override;

    PacketBearer& bearer() override { return *bearer_; }
    void sendBlock(std::unique_ptr<PacketBlock> block) override;
    void registerTransaction(TransactionFacilitator& transaction) override;
    void cancelTransaction(TransactionFacilitator& transaction) override;
    sys::IWaitable& receiveWaitable() override { return bearer_->receiveWaitable(); }
    std::uint32_t waitTimeUs() override;
    // Throws LinkFatalError "MAPRESET not implemented" when the adapter sends a MAPRESET.
    bool poll() override;
    void shutdown() override {}

    std::int64_t timeUntilWork() const;
    const TransactionTracker& transTracker() const { return transTracker_; }

private:
    // The tests' view of its state.
    friend struct UnreliableTransportTestAccess;

    void resetReceiver();
    bool receiveOne();
    bool sendReady();
    // The map request bits and a clear routing word, as every packet leaves: its length.
    std::uint32_t stamp(TuBuffer& tu);

    const sys::Clock& baseClock_;
    CachedClock clock_;
    std::unique_ptr<PacketBearer> bearer_;
    OutBlockTracker outTracker_;
    InBlockTracker inTracker_;
    TransactionTracker transTracker_;
    TuHandle receiveTu_;
    sys::instrumentation::Counter32 packetCount_;
    sys::instrumentation::Counter32 thingsDone_;
    sys::instrumentation::Counter32 malformed_;
};

// A link to "host" or "host:port" (the default port otherwise) over a UDP stream connected to
// that peer, so that datagrams from anyone else never reach the link. Throws std::runtime_error
// for a port that is not 1 to 65535, and what opening the stream or resetting the receiver
// throws.
std::unique_ptr<UnreliableTransport> createUnreliableTransport(const std::string& address,
                                                               std::int32_t defaultPort);

} // namespace vx::nazo::vx3::transport
