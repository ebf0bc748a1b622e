#pragma once
// The adapter side of the management protocol: a model of an adapter's firmware that answers
// every request the host sends with a well-formed reply and raises the events of plugs, buttons,
// trace text and head groups when the host has asked for them. It keeps what the host set (video
// modes, assignments, units, blanking, power, DDC, panel properties) for tests to look at.
// Thread-safe: requests and the injections of events may come from any thread.

#include "core/device/protocol/ManagementMessage.h"
#include "tools/nazosim/AdapterDescription.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vx::nazosim {

using nazo::vx3::device::Message;

// What the host set on one head.
struct HeadState {
    bool hasMode = false;
    std::uint8_t dmaFormat = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t stride = 0;
    std::uint16_t lines = 0;
    std::uint16_t modeFlags = 0;
    std::uint8_t blanking = 0;
    std::uint8_t powerSaving = 0;
    std::uint8_t firstUnit = 0;
    std::uint8_t unitCount = 0;
    std::vector<std::uint8_t> cursor;
};

struct OutputState {
    OutputDescription description;
    std::uint8_t head = 255;
    bool active = true;
    bool plugEvents = false;
    // The last value of SetOutputConfig, as it came.
    std::uint8_t configuration = 0;
    std::vector<std::uint8_t> ddc;
};

class Adapter {
public:
    // Where replies and events go, in the order the adapter sends them.
    using Sink = std::function<void(Message)>;

    explicit Adapter(AdapterDescription description);

    void setSink(Sink sink);

    // Answers one request (a message as the host frames it). A request too short for its own
    // header, or whose length field is wrong, is ignored as the firmware would.
    void handle(const Message& request);

    // Event injections; each is sent only when the host has enabled that kind of event.
    void plug(std::size_t output, std::vector<std::uint8_t> edid);
    void unplug(std::size_t output);
    // Changes what the output reports without an event (a plug the adapter does not announce).
    void setPresence(std::size_t output, std::uint8_t presence);
    void pressButton(std::uint8_t code, std::uint8_t state);
    // Queues text for "GetTraceMessage" and announces it.
    void trace(const std::string& text);
    // A mode change of the head group (the Korren family's head groups).
    void changeHeadGroup(std::uint8_t group);

    HeadState head(std::size_t index) const;
    // The rows a monitor shows of a decoded picture of that size: the picture covers whole
    // tiles, the monitor the mode the host set on a head of that width (all rows when no head
    // has such a mode).
    int visibleHeight(int width, int height) const;
    OutputState output(std::size_t index) const;
    // Every request received, oldest first.
    std::vector<Message> requests() const;
    bool traceEventsEnabled() const;
    bool buttonEventsEnabled() const;
    std::uint8_t debugLevel() const;

private:
    void answer(const Message& request, std::uint16_t status,
                const std::vector<std::uint8_t>& body);
    void event(std::uint16_t id, std::uint8_t subject, std::uint8_t extra);
    std::vector<std::uint8_t> deviceConfig() const;
    std::vector<std::uint8_t> capabilities() const;
    std::vector<std::uint8_t> outputConfig(std::size_t output) const;
    std::vector<std::uint8_t> headGroupConfiguration() const;
    void setVideoMode(const std::uint8_t* p);
    // 0 success, else the status the firmware answers a malformed request with.
    std::uint16_t apply(std::uint16_t id, const std::uint8_t* p, std::size_t size,
                        std::vector<std::uint8_t>& body);

    // Sends what the last operation produced, outside the lock.
    void flush();

    mutable std::mutex lock_;
    std::vector<Message> outgoing_;
    AdapterDescription description_;
    Sink sink_;
    std::vector<HeadState> heads_;
    std::vector<OutputState> outputs_;
    std::vector<Message> requests_;
    std::deque<std::string> traceText_;
    std::map<std::uint32_t, std::uint32_t> panelProperties_;
    bool buttonEvents_ = false;
    bool traceEvents_ = false;
    bool headGroupEvents_ = false;
    bool ecoEnabled_ = false;
    std::uint8_t debugLevel_ = 0;
    std::uint32_t flips_ = 0;
};

// Statuses the simulated firmware answers with.
namespace Status {
constexpr std::uint16_t Ok = 0;
constexpr std::uint16_t BadRequest = 2;
constexpr std::uint16_t NoSuchTarget = 3;
constexpr std::uint16_t Unsupported = 4;
constexpr std::uint16_t NothingWaiting = 11;
} // namespace Status

} // namespace vx::nazosim
