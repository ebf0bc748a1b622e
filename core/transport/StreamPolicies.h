#pragma once
// Per stream id: which bulk endpoints carry a stream, how its packets are aligned and which
// session its packets carry; a default set and a Korren set. Immutable, safe on any thread.
//
// Stream 4 carries management requests, 5 management replies (the one input stream), and 0, 1,
// 8 to 13 the picture streams of heads 0 to 7.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vx::nazo::vx3::transport {

// "Invalid stream id: " and the id in decimal.
class WrongStreamIdException : public std::runtime_error {
public:
    explicit WrongStreamIdException(std::uint8_t streamId)
        : std::runtime_error("Invalid stream id: " + std::to_string(streamId)) {}
};

class EndpointStrategy {
public:
    virtual ~EndpointStrategy() = default;
    // Throw WrongStreamIdException for a stream the table does not carry.
    virtual std::uint8_t inEndpoint(std::uint8_t streamId) const = 0;
    virtual std::uint8_t outEndpoint(std::uint8_t streamId) const = 0;
    // The transfer size the adapter's endpoints are built for; the asynchronous writers end a
    // transfer that fills a whole multiple of it with a zero-length packet. 0 for none.
    virtual std::int32_t transferSizeHint() const = 0;
};

class DefaultEndpointStrategy : public EndpointStrategy {
public:
    std::uint8_t inEndpoint(std::uint8_t streamId) const override;
    std::uint8_t outEndpoint(std::uint8_t streamId) const override;
    std::int32_t transferSizeHint() const override { return 0; }
};

class KorrenEndpointStrategy : public EndpointStrategy {
public:
    std::uint8_t inEndpoint(std::uint8_t streamId) const override;
    std::uint8_t outEndpoint(std::uint8_t streamId) const override;
    std::int32_t transferSizeHint() const override { return 4096; }
};

class StreamAlignmentPolicy {
public:
    virtual ~StreamAlignmentPolicy() = default;
    virtual std::int32_t alignment(std::uint8_t streamId) const = 0;
};

class DefaultStreamAlignmentPolicy : public StreamAlignmentPolicy {
public:
    std::int32_t alignment(std::uint8_t) const override { return 4; }
};

class KorrenStreamAlignmentPolicy : public StreamAlignmentPolicy {
public:
    std::int32_t alignment(std::uint8_t streamId) const override;
};

class SessionIdPolicy {
public:
    virtual ~SessionIdPolicy() = default;
    // The alternate numbering keeps a second set of sessions apart from the usual one.
    virtual std::uint8_t sessionId(std::uint8_t streamId, bool alternate) const = 0;
    virtual std::unique_ptr<SessionIdPolicy> clone() const = 0;
};

class DefaultSessionIdPolicy : public SessionIdPolicy {
public:
    std::uint8_t sessionId(std::uint8_t streamId, bool alternate) const override {
        return alternate ? static_cast<std::uint8_t>(streamId + 2) : streamId;
    }
    std::unique_ptr<SessionIdPolicy> clone() const override {
        return std::make_unique<DefaultSessionIdPolicy>();
    }
};

class KorrenSessionIdPolicy : public SessionIdPolicy {
public:
    std::uint8_t sessionId(std::uint8_t streamId, bool alternate) const override {
        return alternate ? static_cast<std::uint8_t>(31 - streamId) : streamId;
    }
    std::unique_ptr<SessionIdPolicy> clone() const override {
        return std::make_unique<KorrenSessionIdPolicy>();
    }
};

} // namespace vx::nazo::vx3::transport
