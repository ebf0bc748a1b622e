/*
 * Drives the firmware trace logger over a channel that answers in the test itself, and checks the
 * requests sent, the events raised and the lines added to the log file. An announcement makes the
 * logger raise an event, and fetchTraceMessages() asks for text and logs its lines. The log file
 * outlives a single test, so its messages are compared with a count taken beforehand. The channel
 * is declared before the logger, which still sends through it while being destroyed.
 */
#include "core/device/protocol/FirmwareTraceLoggerImpl.h"
#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/LogSystem.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

namespace vx::nazo::vx3::device {

// Gives the tests the exact backlog_, so they can follow it step by step and not just see the
// moment tracing is switched off.
struct FirmwareTraceLoggerImplTestAccess {
    static std::uint32_t backlog(const FirmwareTraceLoggerImpl& object) { return object.backlog_; }
};

} // namespace vx::nazo::vx3::device

namespace vx::nazo::vx3::device::test {

namespace {

// A channel answered by the test itself, on the caller's thread; an announcement is delivered
// synchronously, so the fetches can be made to fall behind one by one.
class ScriptedChannel : public ManagementProtocolIo {
public:
    void buildRequest(std::uint16_t id, std::uint16_t size, Message& request) override {
        request.assign(HeaderSize + size, 0);
        // The length field leaves out its own two bytes: a request of HeaderSize + 1 bytes states
        // HeaderSize - 1.
        writeU16(request.data(), static_cast<std::uint16_t>(request.size() - 2));
        writeU16(request.data() + 2, id);
    }
    std::uint16_t sendAndWait(const Message& request, Message& reply) override {
        requests.push_back(request);
        if (duringRequest)
            duringRequest(request);
        // Built after the hook has run, so a hook can still change status or traceReply for the
        // request in hand.
        reply = frameMessage(messageIdOf(request), 0, status, traceReply);
        return status;
    }
    void subscribe(std::uint16_t id, Callback* callback) override {
        subscribers.emplace(id, callback);
    }
    void unsubscribe(std::uint16_t id, Callback* callback) override {
        for (auto entry = subscribers.begin(); entry != subscribers.end(); ++entry) {
            if (entry->first == id && entry->second == callback) {
                subscribers.erase(entry);
                // Leaves at once: erase() has invalidated entry, and just one matching
                // registration is to go.
                return;
            }
        }
    }
    void setSuspended(bool) override {}
    void beginTeardown() override {}

    void announce() {
        // Callbacks run inside the loop below, so one must not unsubscribe itself from within
        // onMessage(); that would erase the element the loop stands on.
        const Message event = frameMessage(MessageId::TraceEvent, 0, 0, {});
        for (const auto& [id, callback] : subscribers)
            if (id == MessageId::TraceEvent)
                callback->onMessage(event);
    }
    std::vector<int> enableRequests() const {
        // Collects the first payload byte of each switch request in sending order: 1 for on, 0 for
        // off.
        std::vector<int> values;
        for (const auto& request : requests)
            if (messageIdOf(request) == MessageId::EnableTraceEvents)
                values.push_back(request[HeaderSize]);
        return values;
    }

    std::vector<Message> requests;
    std::multimap<std::uint16_t, Callback*> subscribers;
    std::uint16_t status = 0;
    std::vector<std::uint8_t> traceReply;
    std::function<void(const Message&)> duringRequest;
};

// The messages of the trace log file (its lines, deciphered where they are enciphered).
std::vector<std::string> traceFileMessages() {
    std::ifstream file(sys::Logger::LogSystem::instance().logDirectory() + "FirmwareTrace.log");
    sys::Logger::LineCipher cipher(sys::Logger::builtInLineKey());
    std::vector<std::string> messages;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string plain;
        if (cipher.decipher(line, plain))
            line = plain;
        // Deciphered text can carry its own line end, which getline() could not see while it was
        // enciphered.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Keeps what follows the last tab. Without a tab rfind() gives npos, npos + 1 wraps to 0
        // and the whole line stays.
        messages.push_back(line.substr(line.rfind('\t') + 1));
    }
    return messages;
}

class TraceEvents : public sys::EventTemplate<FirmwareTraceEvent>::Handler {
public:
    void handle(const sys::EventTemplate<FirmwareTraceEvent>::Source*,
                const FirmwareTraceEvent&) override {
        ++count;
    }
    int count = 0;
};

} // namespace

TEST(FirmwareTraceLogger, SwitchesTracingOnAtStartAndOffAtTheEnd) {
    ScriptedChannel channel;
    {
        FirmwareTraceLoggerImpl logger(channel, "USB_1");
        EXPECT_EQ(channel.enableRequests(), (std::vector<int>{1}));
        // Tracing is already on from the constructor, so no second request may go out.
        logger.setEnabled(true);
        EXPECT_EQ(channel.enableRequests(), (std::vector<int>{1}));
    }
    EXPECT_EQ(channel.enableRequests(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(channel.subscribers.empty());
    {
        FirmwareTraceLoggerImpl logger(channel, "USB_1");
        // Sends the 0 itself; the destructor then finds tracing off and adds no other.
        logger.setEnabled(false);
    }
    EXPECT_EQ(channel.enableRequests(), (std::vector<int>{1, 0, 1, 0}));
}

TEST(FirmwareTraceLogger, LogsEachLineOfTheFetchedTextAndAsksForMore) {
    ScriptedChannel channel;
    FirmwareTraceLoggerImpl logger(channel, "USB_1");
    TraceEvents events;
    logger.addHandler(&events);
    const std::size_t before = traceFileMessages().size();
    // Two lines split at the newline, with a terminating 0 that must not show up in the log: two
    // messages but one event.
    channel.traceReply = {'a', 'b', 'c', '\n', 'd', 'e', 'f', 0};
    logger.fetchTraceMessages();
    EXPECT_EQ(events.count, 1);
    const auto messages = traceFileMessages();
    ASSERT_EQ(messages.size(), before + 2);
    EXPECT_EQ(messages[before], "abc");
    EXPECT_EQ(messages[before + 1], "def");

    // Nothing waiting: nothing logged, nothing raised, so the drain stops.
    channel.status = Result::Quiet;
    channel.traceReply.clear();
    logger.fetchTraceMessages();
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(traceFileMessages().size(), before + 2);
    // events was declared after logger and is destroyed first, so it has to be taken out of the
    // logger here.
    logger.removeHandler(&events);
}

TEST(FirmwareTraceLogger, AnnouncementsRaiseAnEventOnlyWhileEnabled) {
    ScriptedChannel channel;
    FirmwareTraceLoggerImpl logger(channel, "USB_1");
    TraceEvents events;
    logger.addHandler(&events);
    channel.announce();
    EXPECT_EQ(events.count, 1);
    logger.setEnabled(false);
    channel.announce();
    logger.fetchTraceMessages();
    EXPECT_EQ(events.count, 1);
    logger.removeHandler(&events);
}

TEST(FirmwareTraceLogger, SwitchesTracingOffAfter100FetchesBehind) {
    ScriptedChannel channel;
    FirmwareTraceLoggerImpl logger(channel, "USB_1");
    channel.status = Result::Quiet;
    // Announces during trace fetches only; the request that switches tracing off passes through
    // the same hook.
    channel.duringRequest = [&](const Message& request) {
        if (messageIdOf(request) == MessageId::GetTraceMessage)
            channel.announce();
    };
    for (int i = 0; i < 98; ++i)
        logger.fetchTraceMessages();
    EXPECT_EQ(FirmwareTraceLoggerImplTestAccess::backlog(logger), 98u);
    // One quiet fetch lowers the backlog by one.
    channel.duringRequest = nullptr;
    logger.fetchTraceMessages();
    EXPECT_EQ(FirmwareTraceLoggerImplTestAccess::backlog(logger), 97u);
    channel.duringRequest = [&](const Message& request) {
        if (messageIdOf(request) == MessageId::GetTraceMessage)
            channel.announce();
    };
    // From 97, two more fetches behind make 99 and tracing stays on; the third reaches 100 and
    // sends the 0.
    logger.fetchTraceMessages();
    logger.fetchTraceMessages();
    EXPECT_EQ(channel.enableRequests(), (std::vector<int>{1}));
    logger.fetchTraceMessages();
    EXPECT_EQ(FirmwareTraceLoggerImplTestAccess::backlog(logger), 100u);
    EXPECT_EQ(channel.enableRequests(), (std::vector<int>{1, 0}));
    // With tracing off, a fetch returns without a request.
    const std::size_t sent = channel.requests.size();
    logger.fetchTraceMessages();
    EXPECT_EQ(channel.requests.size(), sent);
}

} // namespace vx::nazo::vx3::device::test
