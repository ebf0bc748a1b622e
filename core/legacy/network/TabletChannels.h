#pragma once
// The three channels of a network tablet, each its own TCP connection of atoms: the control
// channel (request and reply), the render channel (the draw-command stream and its sync marks)
// and the event channel (messages from the tablet).

#include <cstddef>
#include <cstdint>

namespace vx::nazo {

struct NazoCapabilities;

class ControlConn {
public:
    virtual ~ControlConn() = default;
    // Writes the fields the tablet's renderer defines; leaves the others as they were.
    virtual void capabilities(NazoCapabilities& capabilities) = 0;
    // One request and its reply: the reply length, 0 when none came in time.
    virtual std::size_t transact(const std::uint8_t* request, std::size_t requestLength,
                                 std::uint8_t* reply, std::size_t replyCapacity) = 0;
    virtual std::size_t checkStatus() = 0;
};

class RenderConn {
public:
    virtual ~RenderConn() = default;
    virtual std::int32_t write(std::int32_t channel, const std::uint8_t* data,
                               std::size_t length) = 0;
    virtual std::size_t maxWriteSize() const = 0;
    virtual std::size_t ringSize() const = 0;
    virtual bool sync(bool wait) = 0;
    virtual bool isIdle() const = 0;
};

class EventConn {
public:
    virtual ~EventConn() = default;
};

} // namespace vx::nazo
