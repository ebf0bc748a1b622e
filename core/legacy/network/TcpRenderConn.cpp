/*
 * Wraps draw commands and sync marks as atoms on one stream, and holds the caller back by the
 * number of marks not yet answered. write() and sync() set the stream's timeout before each phase,
 * because sending and waiting for answers have different limits. sequence_ and unanswered_ advance
 * together, so the number of the oldest open mark is computed from them, not stored.
 */
#include "core/legacy/network/TcpRenderConn.h"

#include "core/legacy/network/TabletStreams.h"
#include "core/sys/errors/Exceptions.h"

#include <array>
#include <cstring>

namespace vx::nazo {

namespace {

constexpr std::int32_t renderTooLong = 3;
constexpr std::int32_t renderBadChannel = 6;
constexpr std::int32_t renderNotSent = 7;
constexpr int renderMostAtomsPerSync = 64;

} // namespace

TcpRenderConn::TcpRenderConn(const std::string& host, std::uint16_t port)
    : Logged("TcpRenderConn", host), stream_(tablet::openAtoms(host, port)) {
    // Room for the largest atom with its marker, so the resize in write() does not reallocate.
    atom_.reserve(MaxWrite + 1);
}

std::int32_t TcpRenderConn::write(std::int32_t channel, const std::uint8_t* data,
                                  std::size_t length) {
    if (channel == 1 || channel < 0 || channel > 3)
        throw sys::ErrorCodeException(renderBadChannel);
    // Returns before the marker is added, so an atom holding nothing but the marker is not sent.
    if (length == 0)
        return 0;
    if (length > MaxWrite) {
        VX_LOG(sys::Logger::Error) << "write of " << length << " bytes is over " << MaxWrite;
        throw sys::ErrorCodeException(renderTooLong);
    }
    atom_.resize(length + 1);
    atom_[0] = DataMarker;
    std::memcpy(atom_.data() + 1, data, length);
    stream_->setTimeout(SendTimeoutMs);
    if (!tablet::sendAtom(*stream_, atom_.data(), static_cast<std::uint32_t>(atom_.size()))) {
        VX_LOG(sys::Logger::Error) << "draw commands of " << length << " bytes not sent";
        throw sys::ErrorCodeException(renderNotSent);
    }
    return static_cast<std::int32_t>(length);
}

bool TcpRenderConn::sync(bool wait) {
    if (!wait) {
        stream_->flush();
        return true;
    }
    stream_->setTimeout(SendTimeoutMs);
    const std::array<std::uint8_t, 2> mark{SyncMarker, sequence_};
    if (!tablet::sendAtom(*stream_, mark.data(), mark.size())) {
        VX_LOG(sys::Logger::Error) << "sync mark " << int{sequence_} << " not sent";
        throw sys::ErrorCodeException(renderNotSent);
    }
    // Counted only once the mark is sent: a failed send throws above and leaves both counters as
    // they were.
    ++sequence_;
    ++unanswered_;
    stream_->setTimeout(AnswerTimeoutMs);
    // Other atoms are not answers; a bounded number of them is read, so that a tablet that
    // keeps sending them cannot hold the caller here.
    for (int atoms = 0; unanswered_ > 1 && atoms < renderMostAtomsPerSync; ++atoms) {
        std::array<std::uint8_t, 2> answer{};
        const int got = tablet::receiveAtom(*stream_, answer.data(), answer.size());
        if (got == sys::AtomStream::NoAtomYet) {
            VX_LOG(sys::Logger::Debug) << unanswered_ << " sync marks still unanswered";
            break;
        }
        if (got >= 2 && answer[0] == SyncMarker) {
            // With marks 0 and 1 open, sequence_ is 2 and the answer due is 0. The cast keeps this
            // right across the wrap: 1 - 2 gives 255.
            const auto expected = static_cast<std::uint8_t>(sequence_ - unanswered_);
            if (answer[1] != expected)
                VX_LOG(sys::Logger::Warn)
                    << "sync answer " << int{answer[1]} << ", expected " << int{expected};
            // An answer with another number still settles one mark.
            --unanswered_;
        } else {
            VX_LOG(sys::Logger::Warn)
                << "unexpected render answer of type " << (got > 0 ? int{answer[0]} : -1);
        }
    }
    return true;
}

} // namespace vx::nazo
