/*
 * Streams written bytes to a client of a named pipe and answers queries on the host, without any
 * device. The pipe is created lazily: write() calls open() when it first runs with the medium
 * enabled, then sends in chunks. Both share enabled_; once it is false, write() releases the
 * server and from then on discards its data. Queries and capabilities take only the protocol
 * version from the link and work whether or not a pipe exists.
 */
#include "core/legacy/links/PipeConn.h"

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/DeviceLessLinks.h"
#include "core/platform/pipe/IpcPipeServer.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/WindowsSecurityIdentifier.h"
#include "os/Security.h"

#include <algorithm>

namespace vx::nazo {

namespace {

constexpr std::uint32_t pipeConnectMicroseconds = 1000000;
constexpr std::uint32_t pipeReadWriteAccess = 0xC0000000; // generic read and write

// The process's own user: the pipe's access list lets in that user's clients and nobody else,
// rather than whoever connects first.
std::unique_ptr<sys::SecurityIdentifier> pipeOwnUser() {
    // Null when the token or its user cannot be read; open() then serves no pipe at all rather
    // than one without this restriction.
    os::security::OwnedToken token;
    if (!os::security::openProcessToken(token.receive()))
        return nullptr;
    os::security::Sid sid = os::security::tokenUserSid(token.get());
    token.reset();
    if (sid == nullptr)
        return nullptr;
    return std::make_unique<sys::win32::WindowsSecurityIdentifier>(sid);
}

} // namespace

PipeConn::PipeConn(const std::string& name, std::uint32_t protocolVersion)
    : Logged("PipeConn"), protocolVersion_(protocolVersion), pipeName_(name),
      enabled_(deviceLessMediumEnabled("PIPE")) {}

PipeConn::~PipeConn() = default;

void PipeConn::open() {
    std::unique_ptr<sys::SecurityIdentifier> user = pipeOwnUser();
    if (!user) {
        VX_LOG(sys::Logger::Error) << "no identifier of the process's user; pipe not served";
        enabled_ = false;
        return;
    }
    try {
        server_ = std::make_unique<sys::IpcPipeServer>(pipeName_, chunkSize, std::move(user), true,
                                                       pipeReadWriteAccess);
        // Blocks the writing thread for up to one second. It happens once per link, since success
        // leaves server_ set and a timeout clears enabled_.
        if (!server_->getConnectFlag().wait(pipeConnectMicroseconds)) {
            VX_LOG(sys::Logger::Warn) << "no client on pipe " << pipeName_ << " within 1 s";
            enabled_ = false;
            return;
        }
        server_->finishConnectToClient();
        VX_LOG(sys::Logger::Info) << "client connected to pipe " << pipeName_;
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Warn) << "pipe " << pipeName_ << " not served: " << e.what();
        enabled_ = false;
    }
}

std::int32_t PipeConn::write(std::int32_t, const std::uint8_t* data, std::size_t length) {
    // An empty write opens the pipe too, although the loop below then sends nothing.
    if (!server_ && enabled_)
        open();
    if (server_ && enabled_) {
        for (std::size_t done = 0; done < length;) {
            // The last packet may be shorter: 150000 bytes go out as 65536, 65536 and 18928.
            const std::size_t n = std::min(chunkSize, length - done);
            bool sent = false;
            try {
                sent = server_->send(std::vector<std::uint8_t>(data + done, data + done + n));
            } catch (const sys::ExceptionBase& e) {
                VX_LOG(sys::Logger::Warn) << "pipe send failed: " << e.what();
            }
            // A send that throws leaves sent false and ends the same way as one that returns
            // false: the rest of the data is dropped.
            if (!sent) {
                VX_LOG(sys::Logger::Warn) << "pipe " << pipeName_ << " stops serving";
                enabled_ = false;
                break;
            }
            done += n;
        }
    }
    // Covers failures in open() as well as in send(), so the pipe is released at the end of the
    // write that failed.
    if (!enabled_)
        server_.reset();
    return static_cast<std::int32_t>(length);
}

std::size_t PipeConn::query(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* reply, std::size_t replyCapacity) {
    return answerEmulatedQuery(static_cast<std::uint16_t>(protocolVersion_), request, requestLength,
                               reply, replyCapacity);
}

bool PipeConn::readMonitorByte(std::uint8_t& value) {
    value = 0;
    return false;
}

std::vector<NazoConfiguration> PipeConn::configurations() {
    return {};
}

void PipeConn::readCapabilities(NazoCapabilities& capabilities) {
    deviceLessCapabilities(protocolVersion_, capabilities);
}

} // namespace vx::nazo
