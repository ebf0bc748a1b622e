/*
 * Runs a sliding-window protocol over UDP on its own thread. Commands from the queue fill ring
 * packets, which are sent as the window allows and kept until a status packet acknowledges them.
 * The counters keep oldest_ <= nextSend_ <= nextFill_, which separates packets in flight, packets
 * waiting to be sent and the one being filled; just the low byte of a number travels on the wire.
 * One deadline drives connection probes, retransmission and idling. A failure caught in run() is
 * stored for the caller and ends the thread.
 */
#include "core/legacy/network/NtpOutputStreamThread.h"

#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/time/StopWatchClock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vx::nazo {

namespace {

constexpr std::int32_t ntpCodeNotCoreFailure = 1;
constexpr std::int32_t ntpCodeResync = 7;
constexpr std::int32_t ntpCodeNoAnswer = 8;
constexpr int ntpSocketBuffer = 16384;

std::int64_t ntpNowUs() {
    const auto& clock = sys::StopWatchClock::instance();
    return clock.ticksToMicroseconds(clock.now());
}

// The signed distance a - b of two sequence bytes, in -127..128.
int ntpDistance(std::uint8_t a, std::uint8_t b) {
    // Sequence bytes wrap, so the shorter way round counts: 2 against 254 gives -252 + 256 = 4. A
    // difference of exactly half the circle ends at 128, whichever sign it started with.
    int d = static_cast<int>(a) - static_cast<int>(b);
    if (d > 127)
        d -= 256;
    if (d < -127)
        d += 256;
    return d;
}

} // namespace

const char* ntpStateName(NtpOutputStreamState state) {
    static const char* const names[] = {"Initialising", "Connecting", "ConnectFailed",
                                        "Connected",    "Resyncing",  "Disconnecting",
                                        "Disconnected"};
    const auto index = static_cast<std::int32_t>(state);
    return index >= 0 && index <= 6 ? names[index] : "?";
}

NtpOutputStreamThread::NtpOutputStreamThread(std::string host, std::uint16_t port)
    : sys::Logger::Logged("NtpOutputStream"), host_(std::move(host)), port_(port),
      scrambler_(&nullObfuscator()) {
    sys::option::RegistryDataStore machine("Nazolib\\Network", false);
    sys::option::RegistryDataStore user("Nazolib\\Network", true);
    std::vector<std::string> userNames;
    user.valueNames(userNames);
    // One value in the user's group is enough to select that store for both options; an option
    // missing there is not looked up in the machine store.
    sys::option::DataStore& store = userNames.empty()
                                        ? static_cast<sys::option::DataStore&>(machine)
                                        : static_cast<sys::option::DataStore&>(user);
    sys::option::Int window("WindowSize", 4, "packets in flight", "count");
    sys::option::Bool scramble("Scramble", true, "scramble the payload of data packets");
    try {
        window.load(store);
        scramble.load(store);
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Warn) << "network options not read, defaults kept: " << e.what();
    }
    // Outside 1..100 the window would exceed the ring or stall; such a value keeps the default.
    maximumWindow_ = window.get() >= 1 && window.get() <= RingSize ? window.get() : 4;
    if (maximumWindow_ != 4)
        VX_LOG(sys::Logger::Warn) << "window size " << maximumWindow_;
    scrambleOn_ = scramble.get();
    if (!scrambleOn_)
        VX_LOG(sys::Logger::Warn) << "payload scrambling is off";
    setState(NtpOutputStreamState::Connecting);
}

// Joining here keeps the members alive until run() has returned. Stop must have been posted, or
// the thread must have failed, or this waits for ever.
NtpOutputStreamThread::~NtpOutputStreamThread() {
    join(sys::WaitForever);
}

std::unique_ptr<sys::Exception> NtpOutputStreamThread::takeFailure() {
    std::lock_guard<std::mutex> lock(failureLock_);
    return std::move(failure_);
}

void NtpOutputStreamThread::setState(NtpOutputStreamState state) {
    const NtpOutputStreamState old = state_.exchange(state);
    if (old != state)
        VX_LOG(sys::Logger::Debug) << ntpStateName(old) << " -> " << ntpStateName(state);
}

void NtpOutputStreamThread::publishCounters() {
    fillCountShared_.store(fillCount_);
    oldestShared_.store(oldest_);
    nextFillShared_.store(nextFill_);
}

void NtpOutputStreamThread::run() {
    try {
        Thread::setCurrentPriority(6);
        socket_ = sys::UDPBlockStream::create(host_.c_str(), port_, false, ntpSocketBuffer,
                                              ntpSocketBuffer);
        for (auto& block : ring_)
            block = socket_->allocateBlock();
        receive_ = socket_->allocateBlock();
        // The sequence takes one byte of a packet, so a one-byte block would leave no payload and
        // doWrite() would loop without progress.
        if (receive_->bytes.size() <= 1)
            throw sys::InternalError("Data block too small", 0);
        blockSize_ = static_cast<std::uint32_t>(ring_[0]->bytes.size());
        socket_->setTimeout(0);
        now_ = ntpNowUs();
        deadline_ = now_ + ConnectRetryUs;
        connectStart_ = now_;
        timerHandler();
        // The order fixes the indices that waitOnSet() tests: 0 for the socket, 1 for the queue.
        set_.add(socket_->getWaitable());
        set_.add(queue_.getNotEmptyWaitable());
        loop();
    } catch (const sys::Exception& e) {
        std::lock_guard<std::mutex> lock(failureLock_);
        failure_ = e.clone();
    } catch (const std::exception& e) {
        VX_LOG(sys::Logger::Error) << "stream thread failed: " << e.what();
        std::lock_guard<std::mutex> lock(failureLock_);
        failure_ = std::make_unique<sys::ErrorCodeException>(ntpCodeNotCoreFailure);
    }
    if (socket_) {
        for (auto& block : ring_) {
            socket_->freeBlock(block);
            block = nullptr;
        }
        socket_->freeBlock(receive_);
        receive_ = nullptr;
        socket_.reset();
    }
    // Comes last: a caller that sees Disconnected goes straight to takeFailure(), so failure_ must
    // be stored by then.
    setState(NtpOutputStreamState::Disconnected);
}

// Sleeps until the socket or the queue signals or the deadline arrives, but for 1 ms to 30 s at a
// time. The lower bound also covers a deadline already past, whose negative difference would wrap
// in the unsigned cast.
void NtpOutputStreamThread::waitOnSet() {
    const std::int64_t now = ntpNowUs();
    const std::int64_t until = std::min<std::int64_t>(deadline_, now + 30LL * 1000000);
    const std::int64_t wait = std::max<std::int64_t>(1000, until - now);
    const std::uint32_t index = set_.waitForAny(static_cast<std::uint32_t>(wait));
    if (index == 0)
        receiveStatus();
    else if (index != 1 && index != sys::WaitableSet::None)
        std::fprintf(stderr, "??? %d\n", static_cast<int>(index));
    if (index == sys::WaitableSet::None)
        serviceStep(true);
}

void NtpOutputStreamThread::loop() {
    for (;;) {
        if (queue_.isEmpty()) {
            waitOnSet();
            continue;
        }
        if (!handleCommand())
            return;
    }
}

// The command stays at the head of the queue while it is carried out, because waitForCompletion()
// takes an empty queue as proof that results are written and borrowed memory is released.
bool NtpOutputStreamThread::handleCommand() {
    NtpOutputStreamCommand& command = queue_.getFirst();
    switch (command.type) {
    case NtpOutputStreamCommand::Read:
        doRead(command);
        break;
    case NtpOutputStreamCommand::Write:
        doWrite(command);
        break;
    case NtpOutputStreamCommand::Flush:
        doFlush();
        break;
    case NtpOutputStreamCommand::Stop:
        return false;
    case NtpOutputStreamCommand::SetScrambler:
        scrambler_ = static_cast<const ObfuscatorBase*>(command.data);
        break;
    default:
        VX_LOG(sys::Logger::Error) << "unknown command " << command.type;
        break;
    }
    queue_.Remove();
    return true;
}

void NtpOutputStreamThread::doRead(NtpOutputStreamCommand& command) {
    *command.result =
        backChannel_.read(static_cast<std::uint8_t*>(command.destination), command.length);
}

void NtpOutputStreamThread::doWrite(NtpOutputStreamCommand& command) {
    if (command.length > std::numeric_limits<std::uint32_t>::max())
        throw sys::InternalError("WRITE command contained too much data", 0);
    const auto* source = static_cast<const std::uint8_t*>(command.data);
    std::uint64_t remaining = command.length;
    while (remaining > 0) {
        // Opening a packet costs one credit and acknowledgements give credits back, so at most 100
        // slots are taken. Before the connection credit_ is 0, which holds data back until the
        // handshake has set the numbering.
        if (fillCount_ == 0) {
            while (credit_ == 0) {
                if (!serviceStep(false))
                    waitOnSet();
            }
            if (nextFill_ - oldest_ > RingSize)
                throw sys::InternalError("Cache error", 0);
            --credit_;
        }
        sys::Block& block = *ring_[static_cast<std::uint32_t>(nextFill_) % RingSize];
        // With 1472-byte blocks, a write of 3000 into an empty packet fills two packets with 1471
        // each and leaves 58 bytes in a third, which stays open until more data or a flush.
        const auto n = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(remaining, blockSize_ - 1 - fillCount_));
        std::memcpy(block.bytes.data() + block.offset + 1 + fillCount_, source, n);
        source += n;
        remaining -= n;
        fillCount_ += n;
        if (fillCount_ == blockSize_ - 1)
            closePacket();
        publishCounters();
    }
    *command.result = command.length;
}

void NtpOutputStreamThread::closePacket() {
    const std::uint32_t index = static_cast<std::uint32_t>(nextFill_) % RingSize;
    lengths_[index] = fillCount_ + 1;
    // Scrambling happens once, here, before nextFill_ moves on: sendStep() puts the same low byte
    // on the wire, and a retransmission resends the stored bytes, which a second XOR would turn
    // back to plain.
    if (scrambleOn_)
        scrambler_->scramble(*ring_[index], static_cast<std::uint8_t>(nextFill_));
    fillCount_ = 0;
    ++nextFill_;
    publishCounters();
    sendStep();
}

void NtpOutputStreamThread::doFlush() {
    if (fillCount_ > 0)
        closePacket();
    while (fillCount_ != 0 || oldest_ != nextFill_) {
        if (!serviceStep(false))
            waitOnSet();
    }
}

// Incoming status is handled before the timer is checked, so an acknowledgement already received
// moves the deadline and spares a needless retransmission. With repeat set, passes go on until one
// makes no progress.
bool NtpOutputStreamThread::serviceStep(bool repeat) {
    bool any = false;
    for (;;) {
        now_ = ntpNowUs();
        bool progress = receiveStatus();
        while (nextSend_ > oldest_ && receiveStatus())
            progress = true;
        if (state_.load() == NtpOutputStreamState::Connected && nextSend_ < nextFill_ &&
            nextSend_ - oldest_ < window_ && sendStep() > 0)
            progress = true;
        any = any || progress;
        if (!repeat || !progress)
            break;
    }
    if (deadline_ <= now_)
        timerHandler();
    return any;
}

int NtpOutputStreamThread::sendStep() {
    if (state_.load() != NtpOutputStreamState::Connected)
        return 0;
    const std::int32_t limit = std::min({nextFill_, oldest_ + maximumWindow_, oldest_ + window_});
    int sent = 0;
    for (; nextSend_ < limit; ++nextSend_, ++sent) {
        sys::Block& block = *ring_[static_cast<std::uint32_t>(nextSend_) % RingSize];
        block.bytes[block.offset] = static_cast<std::uint8_t>(nextSend_);
        socket_->send(block, lengths_[static_cast<std::uint32_t>(nextSend_) % RingSize]);
        deadline_ = ntpNowUs() + RetransmitUs;
    }
    return sent;
}

bool NtpOutputStreamThread::receiveStatus() {
    const auto g = static_cast<std::uint8_t>(oldest_);
    int length = 0;
    socket_->receive(*receive_, length);
    if (length <= 0)
        return false;
    const std::uint8_t* p = receive_->bytes.data() + receive_->offset;
    if (state_.load() != NtpOutputStreamState::Connected) {
        setState(NtpOutputStreamState::Connected);
        // The first packet from the peer completes the handshake and sets the numbering: a first
        // byte of 41 makes 42 the next packet, and 255 makes 256, whose low byte is 0.
        oldest_ = nextSend_ = nextFill_ = static_cast<std::int32_t>(p[0]) + 1;
        fillCount_ = 0;
        credit_ = RingSize;
        backChannel_.reset(p, static_cast<std::size_t>(length));
        window_ = widest_ = 1;
        retransmits_ = 0;
        publishCounters();
        return true;
    }
    const NtpBackChannel::Outcome outcome = backChannel_.take(p, static_cast<std::size_t>(length));
    if (!outcome.taken) {
        VX_LOG(sys::Logger::Info) << "short status packet of " << length << " bytes dropped";
        return false;
    }
    if (outcome.lost > 0)
        VX_LOG(sys::Logger::Warn) << "back channel lost " << outcome.lost << " bytes";
    if (outcome.dropped > 0)
        VX_LOG(sys::Logger::Warn) << "back-channel store full; " << outcome.dropped << " dropped";
    if (oldest_ == nextSend_)
        return false;
    const std::uint8_t a = p[0];
    const std::uint8_t l = p[1];
    // m counts from the oldest packet: 0 acknowledges that one alone, 2 acknowledges three at
    // once, and a negative value refers to packets already released.
    const int m = ntpDistance(a, g);
    // A late acknowledgement can cover packets sent before retransmit() shrank the window. With
    // widest_ 4, packets 20 to 23 sent and 20 then resent, nextSend_ is 21; an acknowledgement of
    // 22 gives m = 2, so nextSend_ becomes 23 and the window 3, and the test below accepts it.
    if (m >= window_ && m < widest_ && oldest_ + m < nextFill_) {
        nextSend_ = oldest_ + m + 1;
        window_ = m + 1;
    }
    if (m >= 0 && m < nextSend_ - oldest_) {
        if (window_ < maximumWindow_)
            ++window_;
        widest_ = std::max(widest_, window_);
        oldest_ += m + 1;
        credit_ += m + 1;
        deadline_ = now_ + (nextSend_ > oldest_ ? RetransmitUs : IdleUs);
        retransmits_ = 0;
        publishCounters();
        return true;
    }
    const int ahead = ntpDistance(a, l);
    if (l == a || ahead >= 0)
        return true;
    // A second byte ahead of the first leads to a resend, unless its lead exceeds what is in
    // flight: with oldest_ 20 and nextSend_ 23, bytes 19 and 21 give ahead = -2, and 22 <= 23
    // resends.
    if (oldest_ - ahead <= nextSend_)
        retransmit();
    return true;
}

// Falls back to sending the oldest packet alone. The tenth call without an accepted
// acknowledgement in between gives up instead; driven by the timer alone, that comes about one
// second after the last new packet was sent.
void NtpOutputStreamThread::retransmit() {
    if (++retransmits_ < MaximumRetransmits) {
        window_ = 1;
        nextSend_ = oldest_;
        sendStep();
        return;
    }
    setState(NtpOutputStreamState::Resyncing);
    oldest_ = nextSend_ = nextFill_;
    publishCounters();
    VX_LOG(sys::Logger::Error) << "no acknowledgement after " << MaximumRetransmits
                               << " retransmissions";
    throw sys::ErrorCodeException(ntpCodeResync);
}

void NtpOutputStreamThread::timerHandler() {
    switch (state_.load()) {
    case NtpOutputStreamState::Connected:
        if (nextSend_ > oldest_)
            retransmit();
        else
            deadline_ = now_ + IdleUs;
        break;
    case NtpOutputStreamState::Connecting:
        // Probes leave at about 0, 200 and 400 ms; the call at 600 ms finds the 500 ms limit
        // passed and fails.
        if (now_ - connectStart_ >= ConnectLimitUs) {
            VX_LOG(sys::Logger::Error) << "no answer from " << host_ << ":" << port_;
            throw sys::ErrorCodeException(ntpCodeNoAnswer);
        }
        ring_[0]->bytes[ring_[0]->offset] = 0;
        socket_->send(*ring_[0], 1);
        deadline_ = now_ + ConnectRetryUs;
        break;
    case NtpOutputStreamState::Resyncing:
        throw sys::ErrorCodeException(ntpCodeResync);
    default:
        break;
    }
}

} // namespace vx::nazo
