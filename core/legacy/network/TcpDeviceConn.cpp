/*
 * Runs the host's side of a tablet's device port. Construction connects, sends the hello, polls
 * until a descriptor with a version other than 0 has arrived, and answers whether that version is
 * accepted. Afterwards the owner must keep asking for the adapter info: each such call reads what
 * has come in, checks the age of the outstanding request and sends a new one when none is
 * outstanding. A ports message makes the link available, and only then can a facade with its three
 * channels be created. A failed link is closed and is not reopened; a new object is needed.
 */
#include "core/legacy/network/TcpDeviceConn.h"

#include "core/legacy/network/ByteStreamControlConn.h"
#include "core/legacy/network/IpadNazo.h"
#include "core/legacy/network/NetworkMedia.h"
#include "core/legacy/network/TabletMessages.h"
#include "core/legacy/network/TabletStreams.h"
#include "core/legacy/network/TcpEventConn.h"
#include "core/legacy/network/TcpRenderConn.h"
#include "core/platform/net/Networking.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/time/StopWatchClock.h"

#include <algorithm>

namespace vx::nazo {

namespace {

constexpr std::int32_t deviceMediumOff = 6;
constexpr std::int32_t deviceLinkFailed = 7;
constexpr std::uint32_t deviceReadableWaitUs = 100;
constexpr std::uint32_t deviceRequestTimeoutMs = 100;
constexpr std::uint32_t deviceGoodbyeTimeoutMs = 500;
constexpr int deviceMostMessagesPerPoll = 64;

} // namespace

TcpDeviceConn::TcpDeviceConn(const std::string& host, std::uint16_t port,
                             const std::atomic<bool>* abandoned)
    : TcpDeviceConn(host, port, sys::StopWatchClock::instance(), abandoned) {}

// The clock is kept by reference and must outlive the link. When this body throws, the destructor
// does not run, so the failure paths after the connect call close() themselves to say goodbye.
TcpDeviceConn::TcpDeviceConn(const std::string& host, std::uint16_t port, const sys::Clock& clock,
                             const std::atomic<bool>* abandoned)
    : Logged("TcpDeviceConn", host), host_(host), clock_(clock) {
    if (!networkMediumEnabled("IPAD")) {
        VX_LOG(sys::Logger::Error) << "not connecting: medium IPAD is off";
        throw sys::ErrorCodeException(deviceMediumOff);
    }
    // The connect blocks, and its time does not count towards the deadline, which is set after the
    // hello.
    stream_ = tablet::openAtoms(host, port);
    const std::string name = computerNameSentToTablets() ? sys::getComputerName() : std::string();
    const std::vector<std::uint8_t> hello = tablet::helloMessage(name);
    stream_->setTimeout(0);
    if (!tablet::sendAtom(*stream_, hello.data(), static_cast<std::uint32_t>(hello.size()))) {
        VX_LOG(sys::Logger::Error) << "hello not sent";
        close();
        throw sys::ErrorCodeException(deviceLinkFailed);
    }
    // One deadline for the whole description: a tablet that answers every request with
    // version 0 would otherwise keep this thread polling for ever.
    const std::int64_t deadline = clock_.now() + clock_.millisecondsToTicks(AnswerLimitMs);
    try {
        // Version 0 stands for "not known yet". The first poll usually just sends the request, and
        // a later one reads the answer. The poll that reads it also sends the next request, so a
        // request is already outstanding when the loop ends.
        while (info_.protocolVersion == 0) {
            if (clock_.now() - deadline > 0) {
                VX_LOG(sys::Logger::Warn)
                    << "no protocol version from the tablet within " << AnswerLimitMs << " ms";
                throw sys::ErrorCodeException(deviceLinkFailed);
            }
            if (abandoned != nullptr && *abandoned) {
                VX_LOG(sys::Logger::Info) << "the link is no longer wanted";
                throw sys::ErrorCodeException(deviceLinkFailed);
            }
            // The wait is kept short so that the deadline and the abandoned flag are looked at
            // again soon, even when the tablet stays silent.
            stream_->getWaitable().wait(deviceReadableWaitUs);
            poll();
        }
    } catch (const sys::Exception& e) {
        VX_LOG(sys::Logger::Warn) << "no description from the tablet: "
                                  << sys::toNarrow(e.message());
        close();
        throw;
    }
    const auto version = static_cast<std::uint16_t>(info_.protocolVersion);
    const bool accepted = tablet::versionAccepted(version);
    if (accepted)
        VX_LOG(sys::Logger::Info) << "protocol version " << tablet::versionText(version);
    else
        VX_LOG(sys::Logger::Warn) << "protocol version " << tablet::versionText(version)
                                  << " refused";
    const auto reply = tablet::versionReply(accepted);
    // The reply goes out for a refused version too, so that the tablet is told; the flush comes
    // before the close below.
    const bool sent = tablet::sendAtom(*stream_, reply.data(), reply.size());
    stream_->flush();
    if (!accepted || !sent) {
        // A tablet we cannot speak to is not kept half-open.
        if (!sent)
            VX_LOG(sys::Logger::Error) << "version reply not sent";
        close();
        throw sys::ErrorCodeException(deviceLinkFailed);
    }
}

TcpDeviceConn::~TcpDeviceConn() {
    close();
}

// Adds the running stretch to the ticks already counted, and converts only the sum. A request sent
// at 2000 ms has an age of 15001 ms at 17001 ms, which is over the limit; an age of exactly 15000
// ms is not.
std::int64_t TcpDeviceConn::requestAgeMs() const {
    std::int64_t ticks = clockAccumulated_;
    if (clockRunning_)
        ticks += clock_.now() - clockStart_;
    return clock_.ticksToMilliseconds(ticks);
}

void TcpDeviceConn::poll() {
    if (!stream_)
        throw sys::ErrorCodeException(deviceLinkFailed);
    // Reading comes before the age check, so an answer that is already waiting clears the request,
    // even if the owner polls late.
    handleIncoming();
    if (requestOutstanding_) {
        const std::int64_t age = requestAgeMs();
        VX_LOG(sys::Logger::Debug) << "info request outstanding for " << age << " ms";
        if (age > AnswerLimitMs) {
            VX_LOG(sys::Logger::Warn) << "the tablet has not answered for " << age << " ms";
            throw sys::ErrorCodeException(deviceLinkFailed);
        }
        return;
    }
    // Reached only with no request outstanding, so at most one is under way and its age is
    // unambiguous.
    stream_->setTimeout(deviceRequestTimeoutMs);
    if (!tablet::sendAtom(*stream_, &tablet::InfoRequestType, 1)) {
        VX_LOG(sys::Logger::Warn) << "info request not sent";
        throw sys::ErrorCodeException(deviceLinkFailed);
    }
    requestOutstanding_ = true;
    if (!clockRunning_) {
        clockAccumulated_ = 0;
        clockStart_ = clock_.now();
        clockRunning_ = true;
    }
}

void TcpDeviceConn::handleIncoming() {
    // With no time-out, the reads below take what is there and do not wait for more.
    stream_->setTimeout(0);
    std::array<std::uint8_t, tablet::MessageBuffer> buffer{};
    // Bounded, so that a tablet that keeps sending cannot hold the caller here; the rest waits
    // for the next poll.
    for (int taken = 0; taken < deviceMostMessagesPerPoll; ++taken) {
        const int got = stream_->read(buffer.data(), buffer.size());
        if (got == sys::AtomStream::NoAtomYet)
            break;
        // Limits the length to the buffer, so that parseMessage cannot be told of bytes beyond the
        // array.
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::size_t>(got), buffer.size());
        const tablet::Message message = tablet::parseMessage(buffer.data(), length);
        switch (message.kind) {
        case tablet::Message::Kind::DeviceInfo:
            // The description is replaced as a whole by each device info, even one that was not
            // asked for.
            info_ = describeDescriptor(message.descriptor.data(), host_);
            if (!requestOutstanding_)
                VX_LOG(sys::Logger::Warn) << "device info without a request";
            requestOutstanding_ = false;
            if (clockRunning_) {
                clockAccumulated_ += clock_.now() - clockStart_;
                clockRunning_ = false;
            }
            break;
        case tablet::Message::Kind::Ports:
            // All three ports are needed for a facade. A message with a 0 among them leaves the
            // earlier ports and availability as they were.
            if (std::find(message.ports.begin(), message.ports.end(), 0) != message.ports.end()) {
                VX_LOG(sys::Logger::Warn) << "ports message with a port 0 ignored";
                break;
            }
            ports_ = message.ports;
            available_ = true;
            VX_LOG(sys::Logger::Info)
                << "channel ports " << ports_[0] << ", " << ports_[1] << ", " << ports_[2];
            break;
        case tablet::Message::Kind::Short:
            VX_LOG(sys::Logger::Warn) << "message of type " << int{message.type} << " and "
                                      << length << " bytes is too short, ignored";
            break;
        case tablet::Message::Kind::Other:
            VX_LOG(sys::Logger::Warn) << "message of type " << int{message.type} << " ignored";
            break;
        }
    }
    // The state is looked at after the reads, so messages that arrived before the tablet closed
    // are still taken in.
    const sys::TcpConnectionState state = stream_->getConnectionState();
    if (state == sys::Closed || state == sys::Failed) {
        VX_LOG(sys::Logger::Info) << "the tablet closed the connection";
        throw sys::ErrorCodeException(deviceLinkFailed);
    }
}

// The caller's info is written only on success. After a failure the stream is gone, so a further
// call fails with the same code.
void TcpDeviceConn::getAdapterInfo(LinkAdapterInfo& info) {
    try {
        poll();
    } catch (const sys::Exception& e) {
        // However the loss shows (a refused send, a closed read, a stream error), the caller
        // sees one failure: the link is gone.
        VX_LOG(sys::Logger::Warn) << "the link failed: " << sys::toNarrow(e.message());
        close();
        throw sys::ErrorCodeException(deviceLinkFailed);
    }
    info = info_;
}

// Needs a ports message to have arrived. If a later channel cannot be opened, the exception passes
// to the caller and the channels already opened are released by their owners; the device link
// itself is left as it is.
std::unique_ptr<Nazo> TcpDeviceConn::createNazo() {
    if (!stream_ || !available_) {
        VX_LOG(sys::Logger::Warn) << "no facade: the tablet is not available";
        throw sys::ErrorCodeException(deviceLinkFailed);
    }
    auto control = std::make_unique<ByteStreamControlConn>(tablet::openTcp(host_, ports_[0]));
    auto render = std::make_unique<TcpRenderConn>(host_, ports_[1]);
    auto events = std::make_unique<TcpEventConn>(host_, ports_[2]);
    return std::make_unique<IpadNazo>(std::move(control), std::move(render), std::move(events));
}

// May be called repeatedly: without a stream no goodbye is sent. A goodbye that fails is only
// logged, and the stream is dropped all the same. The last description stays readable.
void TcpDeviceConn::close() {
    if (stream_) {
        VX_LOG(sys::Logger::Info) << "closing the link";
        stream_->setTimeout(deviceGoodbyeTimeoutMs);
        if (!tablet::sendAtom(*stream_, &tablet::GoodbyeType, 1))
            VX_LOG(sys::Logger::Info) << "goodbye not sent";
    }
    stream_.reset();
    available_ = false;
    requestOutstanding_ = false;
}

} // namespace vx::nazo
