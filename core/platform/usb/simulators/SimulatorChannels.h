#pragma once
// What a simulated handle needs of the channels to a device simulator: packet pipes (a named
// pipe client whose messages are whole packets) and byte streams (a TCP connection, optionally
// carrying atoms: a 16-bit little-endian length and that many bytes). The process's channel
// factory is installed by whoever provides those transports.

#include "core/sys/threads/IWaitable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys::usb {

using Message = std::vector<std::uint8_t>;

class IPacketChannel {
public:
    virtual ~IPacketChannel() = default;
    // Connects a channel that is not connected, waiting up to the time for the server; false
    // when it did not connect (or was connected already).
    virtual bool connect(std::uint32_t timeoutMilliseconds) = 0;
    virtual bool isConnected() const = 0;
    // One whole packet that has arrived, without waiting; false when none is there.
    virtual bool readPacket(Message& packet) = 0;
    // Sends the bytes as one packet; an empty one is not sent (false).
    virtual bool writePacket(const Message& packet) = 0;
    // Signalled while a packet is there to read.
    virtual IWaitable* receiveWaitable() = 0;
};

class IByteStreamChannel {
public:
    virtual ~IByteStreamChannel() = default;
    virtual bool isConnected() const = 0;
    virtual void setTimeout(std::uint32_t milliseconds) = 0;
    // The bytes read (an atom stream: one whole atom, or 0 until one has arrived); 0 when
    // nothing is there.
    virtual std::int32_t read(void* buffer, std::uint32_t size) = 0;
    // An atom stream puts the length in front. Failures throw.
    virtual void write(const void* data, std::uint32_t size) = 0;
    virtual IWaitable* waitable() = 0;
};

class ISimulatorChannelFactory {
public:
    virtual ~ISimulatorChannelFactory() = default;
    // The client end of the named pipe on the local machine, not yet connected.
    virtual std::unique_ptr<IPacketChannel> openPipe(const std::string& name) = 0;
    // A stream connected to host and port, with no delay, keep-alive on, no linger and time-out
    // 0; throws when the connection cannot be made.
    virtual std::unique_ptr<IByteStreamChannel> openTcp(const std::string& host, std::uint16_t port,
                                                        bool atoms) = 0;
};

// The process's factory; null until one is installed.
ISimulatorChannelFactory* simulatorChannelFactory();
// Installs a factory (null removes it); the caller keeps it alive while installed.
void setSimulatorChannelFactory(ISimulatorChannelFactory* factory);

} // namespace vx::sys::usb
