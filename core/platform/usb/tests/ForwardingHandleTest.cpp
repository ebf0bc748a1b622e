/*
 * Checks that ForwardingHandle hands each operation to the handle it wraps and returns that
 * handle's answer. RecordingHandle plays the wrapped side: it turns a call into a line of text and
 * answers with a number that belongs to that operation. The test runs a table of calls through a
 * Wrapper and compares both the number and the text, so a call forwarded to the wrong operation or
 * with swapped arguments shows up.
 */
#include "core/platform/usb/handles/ForwardingHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vx::sys::usb {
namespace {

// Answers each operation with a result of its own and records the operation with its arguments.
class RecordingHandle : public Handle {
public:
    std::int32_t setConfiguration(std::int32_t configuration) override {
        return record("setConfiguration " + std::to_string(configuration), 1);
    }
    std::int32_t claimInterface(std::int32_t number) override {
        return record("claimInterface " + std::to_string(number), 2);
    }
    std::int32_t releaseInterface(std::int32_t number) override {
        return record("releaseInterface " + std::to_string(number), 3);
    }
    std::int32_t resetPipe(std::uint8_t endpoint) override {
        return record("resetPipe " + std::to_string(endpoint), 4);
    }
    // The three reserved operations take no arguments, so their text and result alone tell them
    // apart.
    std::int32_t reservedOperation1() override { return record("reserved1", 5); }
    std::int32_t reservedOperation2() override { return record("reserved2", 6); }
    std::int32_t reservedOperation3() override { return record("reserved3", 7); }
    // The data pointer is not part of the text, which keeps the expected strings in the table
    // constant. The numbers appear in parameter order, with the timeout last.
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void*,
                                 std::uint16_t length, std::uint32_t timeout) override {
        return record("control " + std::to_string(requestType) + " " + std::to_string(request) +
                          " " + std::to_string(value) + " " + std::to_string(index) + " " +
                          std::to_string(length) + " " + std::to_string(timeout),
                      8);
    }
    std::int32_t abortPipe(std::uint8_t endpoint) override {
        return record("abortPipe " + std::to_string(endpoint), 9);
    }
    // Has a text and result of its own, so forwarding it to abortPipe would be noticed.
    std::int32_t abortPipeAlias(std::uint8_t endpoint) override {
        return record("abortPipeAlias " + std::to_string(endpoint), 10);
    }
    // The three synchronous transfers have the same signature; the leading word and the results 11
    // to 13 keep them distinct.
    std::int32_t writeSync(std::uint8_t endpoint, void*, std::int32_t length,
                           std::int32_t timeout) override {
        return record(sync("write", endpoint, length, timeout), 11);
    }
    std::int32_t readSync(std::uint8_t endpoint, void*, std::int32_t length,
                          std::int32_t timeout) override {
        return record(sync("read", endpoint, length, timeout), 12);
    }
    std::int32_t transferSync(std::uint8_t endpoint, void*, std::int32_t length,
                              std::int32_t timeout) override {
        return record(sync("transfer", endpoint, length, timeout), 13);
    }
    // Returns no context, so the recorded text is the evidence that the call arrived; the number
    // from record is dropped.
    std::shared_ptr<AsyncContext> createAsyncContext(std::int32_t tag,
                                                     std::uint8_t endpoint) override {
        record("context " + std::to_string(tag) + " " + std::to_string(endpoint), 0);
        return nullptr;
    }
    // Writes through the pointer without a check, so the caller must pass a real variable. The
    // value 77 shows that the caller's own variable was reached.
    std::int32_t waitTransfers(std::int32_t* tag, std::int32_t timeout) override {
        *tag = 77;
        return record("wait " + std::to_string(timeout), 14);
    }
    const char* getLastErrorText() override {
        record("lastError", 0);
        return "inner";
    }
    // Replaces whatever the caller's vector held, which proves that the reference is passed
    // through and not a copy.
    std::int32_t getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) override {
        bytes = {9, 2};
        return record("descriptor " + std::to_string(index), 15);
    }

    // Holds the latest call alone, so it has to be read before the next operation runs.
    std::string last;

private:
    // Results are handed in by the operations. Those that return a number use 1 to 15, each once,
    // so no two can be confused.
    std::int32_t record(const std::string& call, std::int32_t result) {
        last = call;
        return result;
    }
    // std::to_string turns the endpoint into a decimal number, not a character: a read of 6 bytes
    // from 0x81 with timeout 200 becomes "read 129 6 200".
    static std::string sync(const char* kind, std::uint8_t endpoint, std::int32_t length,
                            std::int32_t timeout) {
        return std::string(kind) + " " + std::to_string(endpoint) + " " + std::to_string(length) +
               " " + std::to_string(timeout);
    }
};

// Overrides nothing, so each call made on it runs the code of ForwardingHandle.
class Wrapper : public ForwardingHandle {
public:
    explicit Wrapper(std::shared_ptr<Handle> inner) : ForwardingHandle(std::move(inner)) {}
};

TEST(ForwardingHandle, EveryOperationReachesTheWrappedHandleWithItsArguments) {
    // The test keeps its own reference to the inner handle to read what it recorded.
    auto inner = std::make_shared<RecordingHandle>();
    Wrapper wrapper(inner);
    std::uint8_t buffer[8] = {};
    // The lambdas below capture these variables by reference, so the results can be checked after
    // the loop.
    std::int32_t tag = 0;
    std::vector<std::uint8_t> bytes;
    // Each row holds the call, the text the inner handle must record for it and the number it must
    // answer. Endpoints are written in hex in the call and appear in decimal in the text: 0x81 is
    // 129 and 0xC0 is 192.
    const struct {
        std::function<std::int32_t()> call;
        const char* reached;
        std::int32_t result;
    } cases[] = {
        {[&] { return wrapper.setConfiguration(1); }, "setConfiguration 1", 1},
        {[&] { return wrapper.claimInterface(2); }, "claimInterface 2", 2},
        {[&] { return wrapper.releaseInterface(3); }, "releaseInterface 3", 3},
        {[&] { return wrapper.resetPipe(0x81); }, "resetPipe 129", 4},
        {[&] { return wrapper.reservedOperation1(); }, "reserved1", 5},
        {[&] { return wrapper.reservedOperation2(); }, "reserved2", 6},
        {[&] { return wrapper.reservedOperation3(); }, "reserved3", 7},
        {[&] { return wrapper.controlTransfer(0xC0, 6, 7, 8, buffer, 4, 500); },
         "control 192 6 7 8 4 500", 8},
        {[&] { return wrapper.abortPipe(1); }, "abortPipe 1", 9},
        {[&] { return wrapper.abortPipeAlias(2); }, "abortPipeAlias 2", 10},
        {[&] { return wrapper.writeSync(1, buffer, 8, 100); }, "write 1 8 100", 11},
        {[&] { return wrapper.readSync(0x81, buffer, 6, 200); }, "read 129 6 200", 12},
        {[&] { return wrapper.transferSync(2, buffer, 5, 300); }, "transfer 2 5 300", 13},
        {[&] { return wrapper.waitTransfers(&tag, 400); }, "wait 400", 14},
        {[&] { return wrapper.getDescriptor(0, bytes); }, "descriptor 0", 15},
    };
    for (const auto& c : cases) {
        // The call is made here; the recorded text can be compared after it and before the next
        // row replaces it.
        EXPECT_EQ(c.call(), c.result) << c.reached;
        EXPECT_EQ(inner->last, c.reached);
    }
    // Set by the waitTransfers row, and the bytes by the getDescriptor row; both outputs must have
    // passed through the wrapper.
    EXPECT_EQ(tag, 77);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9, 2}));
    // A null result alone would not prove that the call was forwarded, so the text is checked
    // next; 0x82 appears as 130.
    EXPECT_EQ(wrapper.createAsyncContext(3, 0x82), nullptr);
    EXPECT_EQ(inner->last, "context 3 130");
    EXPECT_STREQ(wrapper.getLastErrorText(), "inner");
}

} // namespace
} // namespace vx::sys::usb
