/*
 * Checks the device handle and its asynchronous contexts against a scripted host, from the layout
 * of the shared records to the behaviour after a device has left. A transfer goes from submit to
 * the host, which fills a completion record and raises its event; wait then collects the result.
 * Most tests hold completions back to look at the states in between. The rule behind many of them
 * is that the host owns the record until it ends the transfer, so cancel and destruction have to
 * wait for that.
 */
#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/AsyncContextVxid.h"
#include "core/platform/usb/tests/ScriptedAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace vx::sys::usb {

// Gives the tests a view of the completion record inside a context. The reference points into that
// record and is good for as long as the record lives.
struct AsyncContextVxidTestAccess {
    static const TransferCompletion& completion(const AsyncContextVxid& context) {
        return context.record_->completion;
    }
};
namespace {

using namespace std::chrono_literals;

// Accepted transfers stay pending until releaseHeld or a cancel ends them, which makes the state
// in flight observable without depending on timing.
host::DeviceScript heldScript() {
    host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
    script.holdCompletions = true;
    return script;
}

TEST(UsbResults, LayerStatusesAreTheNegatedRuntimeNumbers) {
    // Compared with literal numbers because other tests in this file expect these values directly,
    // such as -22 and -138.
    EXPECT_EQ(ResultInvalidArgument, -22);
    EXPECT_EQ(ResultBufferTooSmall, -12);
    EXPECT_EQ(ResultTimedOut, -138);
    EXPECT_EQ(ResultFailed, -1);
    EXPECT_EQ(ResultGone, -2);
}

TEST(UsbHostInterface, CompletionRecordLayoutIsTheSharedOne) {
    // These sizes assume 8-byte pointers. The record's last two fields take 4 bytes each, at 24
    // and 28, which makes 32 in all.
    EXPECT_EQ(sizeof(_MUXCOREDDI_COMPLETION), 32u);
    EXPECT_EQ(offsetof(_MUXCOREDDI_COMPLETION, event), 0u);
    EXPECT_EQ(offsetof(_MUXCOREDDI_COMPLETION, reserved), 8u);
    EXPECT_EQ(offsetof(_MUXCOREDDI_COMPLETION, transfer), 16u);
    EXPECT_EQ(offsetof(_MUXCOREDDI_COMPLETION, bytesTransferred), 24u);
    EXPECT_EQ(offsetof(_MUXCOREDDI_COMPLETION, status), 28u);
    EXPECT_EQ(sizeof(_MUXCOREDDI_USB), 80u);
    // The last 8-byte slot of the table: 72 + 8 gives the size of 80 checked above.
    EXPECT_EQ(offsetof(_MUXCOREDDI_USB, pfnAbortPipe), 72u);
}

TEST(AsyncContextVxid, RecordStartsWithTheEventAndIsPreparedAtEverySubmission) {
    ScriptedAdapter adapter(heldScript());
    AsyncContextVxid context(adapter.usbDevice->handle()->getPipe(0x01), &adapter.table.usb, 7,
                             0x01);
    // A reference, not a copy, so the later checks see what submit and the host write into the
    // record.
    const TransferCompletion& record = AsyncContextVxidTestAccess::completion(context);
    EXPECT_EQ(record.event, context.getWaitable()->getHandle());
    EXPECT_EQ(record.reserved, 0u);
    EXPECT_EQ(record.transfer, nullptr);
    EXPECT_EQ(record.bytesTransferred, 0);
    EXPECT_EQ(record.status, 0);
    // A timeout of 0 only polls: the event must not be raised before anything was submitted.
    EXPECT_FALSE(context.getWaitable()->wait(0));

    char data[16] = {};
    EXPECT_GT(context.submit(data, sizeof data), 0);
    EXPECT_EQ(record.bytesTransferred, 0);
    // The status is set to -1 before the host has answered, so an unfinished transfer does not
    // look like a success with status 0.
    EXPECT_EQ(record.status, -1);
    EXPECT_NE(record.transfer, nullptr);
    adapter.device->releaseHeld();
    // The result of a successful wait is the number of bytes moved.
    EXPECT_EQ(context.wait(1000), 16);
    EXPECT_EQ(record.status, 0);
}

TEST(HandleVxid, OnlyConfigurationOneAndInterfaceZeroAreAccepted) {
    ScriptedAdapter adapter;
    Handle& handle = *adapter.handle;
    EXPECT_EQ(handle.setConfiguration(1), 0);
    EXPECT_EQ(handle.setConfiguration(0), -22);
    EXPECT_EQ(handle.setConfiguration(2), -22);
    EXPECT_EQ(handle.claimInterface(0), 0);
    EXPECT_EQ(handle.claimInterface(1), -22);
    EXPECT_EQ(handle.releaseInterface(0), 0);
    EXPECT_EQ(handle.releaseInterface(1), -22);
    // A reserved operation is answered with a plain failure.
    EXPECT_EQ(handle.reservedOperation1(), -1);
    EXPECT_EQ(handle.getLastErrorText(), nullptr);

    // The single byte is a marker: a failed call must leave the caller's vector as it was.
    std::vector<std::uint8_t> bytes = {9};
    EXPECT_EQ(handle.getDescriptor(1, bytes), -1);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{9});
    // On success the old content is replaced and the result is the byte count.
    EXPECT_EQ(handle.getDescriptor(0, bytes), 32);
    EXPECT_EQ(bytes.size(), 32u);

    EXPECT_EQ(handle.resetPipe(0x81), 0);
    EXPECT_EQ(handle.resetPipe(0x05), -22);
    // Endpoint 0x81 was translated into pipe index 1. The unknown endpoint 0x05 was refused before
    // any reset reached the host.
    EXPECT_EQ(adapter.device->counters().resetPipes, std::vector<std::uint8_t>{1});
}

TEST(HandleVxid, ControlTransfersCarryTheSetupPacketAndReportTheBytesMoved) {
    host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
    // The control callback keeps a reference to this variable, so it is declared before the
    // adapter and outlives it.
    host::SetupPacket seen;
    // The request number selects the answer: 0xEE fails with -71, 0xFF reports 1000 bytes moved,
    // and anything else reports 1.
    script.control = [&seen](const host::SetupPacket& setup, void* data, std::uint16_t& moved) {
        seen = setup;
        if (setup.request == 0xEE)
            return -71;
        static_cast<std::uint8_t*>(data)[0] = 0x5A;
        moved = setup.request == 0xFF ? 1000 : 1;
        return 0;
    };
    ScriptedAdapter adapter(script);
    std::uint8_t data[4] = {};
    // The result is the count the host reports, 1, and not the requested length of 4.
    EXPECT_EQ(adapter.handle->controlTransfer(0xC0, 0x12, 0x3456, 0x789A, data, 4, 100), 1);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(seen.requestType, 0xC0);
    EXPECT_EQ(seen.value, 0x3456);
    EXPECT_EQ(seen.index, 0x789A);
    EXPECT_EQ(seen.length, 4);
    // A failure status of the host comes back unchanged.
    EXPECT_EQ(adapter.handle->controlTransfer(0xC0, 0xEE, 0, 0, data, 4, 100), -71);
    // A count beyond the data stage is not believed.
    EXPECT_EQ(adapter.handle->controlTransfer(0xC0, 0xFF, 0, 0, data, 4, 100), 4);
}

TEST(AsyncContextVxid, ContextStatesFollowSubmitWaitAndCancel) {
    ScriptedAdapter adapter(heldScript());
    const auto context = adapter.handle->createAsyncContext(3, 0x01);
    char data[512] = {};

    // With nothing in flight there is nothing to wait for, so the long timeout is not used up.
    EXPECT_EQ(context->wait(5000), 0) << "idle: at once";
    EXPECT_EQ(context->cancel(), 0);
    EXPECT_EQ(adapter.device->counters().cancels, 0u) << "nothing to cancel is not sent";

    EXPECT_GT(context->submit(data, sizeof data), 0);
    EXPECT_EQ(context->submit(data, sizeof data), -1) << "still in flight";
    // A time-out ends the wait but not the transfer, and the context refuses another submission
    // until the transfer has been collected or cancelled.
    EXPECT_EQ(context->wait(20), -138);
    EXPECT_EQ(context->submit(data, sizeof data), -1) << "a time-out leaves it in flight";
    adapter.device->releaseHeld();
    EXPECT_EQ(context->wait(1000), 512);
    EXPECT_TRUE(context->getWaitable()->wait(0)) << "the flag stays raised after collection";

    // Submissions are numbered from 0, and a submit refused because one is in flight does not
    // reach the host and takes no number. The first transfer was 0, so the next is 1.
    adapter.device->refuseSubmission(1, -5);
    EXPECT_EQ(context->submit(data, sizeof data), -5);
    EXPECT_EQ(context->submit(data, sizeof data), -1) << "a refused submission stays in flight";
    // Cancel is the way back to idle after a refused submission.
    EXPECT_EQ(context->cancel(), 0);
    EXPECT_EQ(adapter.device->counters().cancels, 0u) << "the host never had it";
    EXPECT_GT(context->submit(data, sizeof data), 0);

    // Number 2 is the transfer submitted just above, so 3 is the one that follows the cancel. It
    // is accepted and later ends with -32, which wait returns.
    adapter.device->failSubmission(3, -32);
    EXPECT_EQ(context->cancel(), 0);
    EXPECT_EQ(adapter.device->counters().cancels, 1u);
    EXPECT_EQ(adapter.device->pendingTransfers(), 0u) << "cancel waits for the host's end";
    EXPECT_GT(context->submit(data, sizeof data), 0);
    adapter.device->releaseHeld();
    EXPECT_EQ(context->wait(1000), -32);
}

// The host may write the record and the buffer until it signals the end: a cancel, and a
// synchronous transfer that timed out, return only after that.
TEST(AsyncContextVxid, CancelReturnsOnlyAfterTheHostEndedTheTransfer) {
    host::DeviceScript script = heldScript();
    // The host reports the end 150 ms after it is asked to cancel, long enough to tell a cancel
    // that waits from one that returns at once.
    script.completionAfterCancelDelay = 150ms;
    ScriptedAdapter adapter(script);
    const auto context = adapter.handle->createAsyncContext(0, 0x81);
    std::vector<char> buffer(64);
    EXPECT_GT(context->submit(buffer.data(), 64), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(context->cancel(), 0);
    // The limit lies a little below the 150 ms delay to allow for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    EXPECT_EQ(adapter.device->pendingTransfers(), 0u);

    std::vector<char> data(32);
    // The 20 ms time-out is reported, yet the call returns only after its transfer is no longer
    // pending; the caller may free the buffer straight afterwards.
    EXPECT_EQ(adapter.handle->readSync(0x81, data.data(), 32, 20), -138);
    EXPECT_EQ(adapter.device->pendingTransfers(), 0u);
}

// A context that goes while its transfer is in flight cancels it and waits for the host's end:
// the host writes the record when it ends the transfer.
TEST(AsyncContextVxid, DestructionWaitsUntilTheHostGaveTheRecordBack) {
    host::DeviceScript script = heldScript();
    script.completionAfterCancelDelay = 100ms;
    ScriptedAdapter adapter(script);
    std::vector<char> buffer(256);
    // Held by a unique_ptr so that the test decides when the destructor runs.
    auto context = std::make_unique<AsyncContextVxid>(adapter.usbDevice->handle()->getPipe(0x01),
                                                      &adapter.table.usb, 0, 0x01);
    EXPECT_GT(context->submit(buffer.data(), 256), 0);
    // Destroys the context. The destructor must send one cancel and then wait for the delayed end.
    context.reset();
    EXPECT_EQ(adapter.device->counters().cancels, 1u);
    EXPECT_EQ(adapter.device->pendingTransfers(), 0u);
}

// After the device left, the host still owns the transfers it accepted until it ends them: the
// context stays in flight, its wait answers the host's status, and neither cancel nor the
// context's destruction returns before the host has ended the transfer.
TEST(AsyncContextVxid, TransfersOfARemovedDeviceStayTheHostsUntilItEndsThem) {
    // The three ways to finish with a context whose device has gone; each round starts with a
    // fresh adapter.
    enum Then { Wait, Cancel, Destroy };
    for (const Then then : {Wait, Cancel, Destroy}) {
        SCOPED_TRACE(then);
        ScriptedAdapter adapter(heldScript());
        std::shared_ptr<AsyncContext> context = adapter.handle->createAsyncContext(0, 0x01);
        std::vector<char> data(64);
        ASSERT_GT(context->submit(data.data(), 64), 0);
        // This tells the bus about the removal. The scripted host keeps the transfer until unplug
        // is called from the thread below.
        adapter.bus.deviceRemoved(adapter.device->hostDevice());
        EXPECT_EQ(context->wait(0), ResultTimedOut) << "the host has not ended it";
        EXPECT_EQ(context->submit(data.data(), 64), ResultFailed) << "still in flight";
        // Ends the transfer 50 ms later, so the calls in the switch really have to wait for it.
        std::thread host([&adapter] {
            std::this_thread::sleep_for(50ms);
            adapter.device->unplug();
        });
        switch (then) {
        case Wait:
            // The host's own status for a removed device is passed on. That wait also collects the
            // transfer, so the next one finds the context idle and answers 0.
            EXPECT_EQ(context->wait(5000), host::ScriptedDevice::RemovedStatus);
            EXPECT_EQ(context->wait(0), 0);
            break;
        case Cancel:
            // After removal cancel reports a failure, but it still must not return while the host
            // holds the transfer.
            EXPECT_EQ(context->cancel(), ResultFailed);
            EXPECT_EQ(adapter.device->pendingTransfers(), 0u);
            break;
        case Destroy:
            // The handle and the device are released first, so the context is destroyed without
            // the test holding either of them.
            adapter.handle.reset();
            adapter.usbDevice.reset();
            context.reset();
            EXPECT_EQ(adapter.device->pendingTransfers(), 0u);
            break;
        }
        // The thread uses the adapter by reference and has to finish before the adapter is
        // destroyed at the end of the round.
        host.join();
        // Empty after the Destroy round. In the other two the context is idle again, so submit now
        // names the missing device and not a transfer in flight.
        if (context) {
            EXPECT_EQ(context->submit(data.data(), 64), ResultGone);
        }
    }
}

// A host that keeps a transfer past the bound keeps the record and its event: its late end
// writes memory that is still the record's and signals an event that still exists.
TEST(AsyncContextVxid, ARecordTheHostKeepsOutlivesTheContext) {
    ScriptedAdapter adapter(heldScript());
    std::vector<char> data(64);
    // The last argument, 50, is the bound on how long the context waits for the host to end a
    // transfer.
    auto context = std::make_unique<AsyncContextVxid>(adapter.usbDevice->handle()->getPipe(0x01),
                                                      &adapter.table.usb, 0, 0x01, 50);
    ASSERT_GT(context->submit(data.data(), 64), 0);
    // Calls the context's own method; context.reset() further down is the unique_ptr's and
    // destroys the context.
    context->reset(); // the device left
    EXPECT_EQ(context->cancel(), ResultTimedOut) << "the host kept it";
    EXPECT_EQ(context->submit(data.data(), 64), ResultGone);
    // The transfer is still pending here, so the record must stay allocated after the context is
    // gone.
    context.reset();
    EXPECT_EQ(adapter.device->pendingTransfers(), 1u);
    // The host now completes the transfer, writing to the record and raising its event after the
    // context was destroyed.
    adapter.device->releaseHeld();
    EXPECT_EQ(adapter.device->pendingTransfers(), 0u);
}

TEST(HandleVxid, SynchronousTransfersMoveBytesBothWays) {
    ScriptedAdapter adapter;
    char out[100] = {1, 2, 3};
    EXPECT_EQ(adapter.handle->writeSync(0x01, out, 100, 1000), 100);
    ASSERT_EQ(adapter.device->outTransfers(0x01).size(), 1u);
    EXPECT_EQ(adapter.device->outTransfers(0x01)[0][2], 3);

    // Data is queued before the read because an IN transfer stays pending until the device has
    // some. Three bytes in a 64-byte buffer end the read, which returns 3.
    adapter.device->pushIn(0x81, {7, 8, 9});
    char in[64] = {};
    EXPECT_EQ(adapter.handle->readSync(0x81, in, 64, 1000), 3);
    EXPECT_EQ(in[2], 9);
    adapter.device->pushIn(0x81, {4});
    // On an IN endpoint transferSync reads, just as readSync does.
    EXPECT_EQ(adapter.handle->transferSync(0x81, in, 64, 1000), 1);
}

TEST(HandleVxid, WaitTransfersTakesAtMost64Contexts) {
    ScriptedAdapter adapter(heldScript());
    std::vector<std::shared_ptr<AsyncContext>> contexts;
    // Tags run from 100 to 163, so contexts[40] carries tag 140. The vector keeps all the contexts
    // alive during the waits.
    for (int i = 0; i < 64; ++i)
        contexts.push_back(adapter.handle->createAsyncContext(100 + i, 0x01));
    char data[8] = {};
    EXPECT_GT(contexts[40]->submit(data, 8), 0);
    std::int32_t tag = 0;
    EXPECT_EQ(adapter.handle->waitTransfers(&tag, 20), -138) << "64 are waited for";
    adapter.device->releaseHeld();
    // Returns the bytes moved and names the finished context through its tag.
    EXPECT_EQ(adapter.handle->waitTransfers(&tag, 1000), 8);
    EXPECT_EQ(tag, 140);

    // The 65th context exceeds the limit. The call has to fail at once, which the time check tells
    // from a wait of the full 2000 ms.
    contexts.push_back(adapter.handle->createAsyncContext(164, 0x01));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(adapter.handle->waitTransfers(&tag, 2000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}

// A collected context keeps its flag raised; it must not win every later wait, and a wait with
// nothing in flight must not return at once to a caller that loops on it.
TEST(HandleVxid, WaitTransfersWaitsOnlyForTransfersInFlight) {
    ScriptedAdapter adapter;
    std::int32_t tag = 0;
    auto start = std::chrono::steady_clock::now();
    // With no context the wait still lasts its full time before it reports a time-out; the check
    // below allows 5 ms of tolerance.
    EXPECT_EQ(adapter.handle->waitTransfers(&tag, 50), -138) << "no context";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    // A timeout of -1 means without limit. With nothing in flight such a wait could not end, so it
    // fails instead.
    EXPECT_EQ(adapter.handle->waitTransfers(&tag, -1), -1) << "for ever on nothing";

    const auto first = adapter.handle->createAsyncContext(1, 0x01);
    const auto second = adapter.handle->createAsyncContext(2, 0x81);
    char data[8] = {};
    EXPECT_GT(first->submit(data, 8), 0);
    // Collects the first transfer, which leaves its event raised although the context is idle.
    EXPECT_EQ(first->wait(1000), 8);

    EXPECT_GT(second->submit(data, 8), 0);
    // Supplies data after 30 ms, so the second transfer is still pending when the wait begins.
    std::thread feeder([&adapter] {
        std::this_thread::sleep_for(30ms);
        adapter.device->pushIn(0x81, {1, 2});
    });
    tag = 0;
    // The result 2 is the number of bytes fed in; the tag checked next is also 2 but names the
    // second context.
    EXPECT_EQ(adapter.handle->waitTransfers(&tag, 2000), 2);
    EXPECT_EQ(tag, 2);
    feeder.join();
}

TEST(HandleVxid, AfterRemovalTransfersFailAndNoHostCallIsMade) {
    ScriptedAdapter adapter;
    const auto context = adapter.handle->createAsyncContext(0, 0x01);
    adapter.bus.deviceRemoved(adapter.device->hostDevice());
    EXPECT_TRUE(adapter.bus.getDevices().empty());
    char data[8] = {};
    // A context made before the removal answers ResultGone on submit, while cancel and the
    // handle's own transfers answer ResultFailed.
    EXPECT_EQ(context->submit(data, 8), -2);
    EXPECT_EQ(context->cancel(), -1);
    EXPECT_EQ(adapter.handle->writeSync(0x01, data, 8, 100), -1);
    EXPECT_EQ(adapter.handle->controlTransfer(0x40, 1, 0, 0, data, 8, 100), -1);
    // A context can still be created after the removal; the missing device shows when it is used.
    EXPECT_EQ(adapter.handle->createAsyncContext(1, 0x01)->submit(data, 8), -2);
    // This call reports the removal by an exception, since it does not return a status.
    EXPECT_THROW(adapter.usbDevice->getStringDescriptor(2), _MUXCORE_STATUS);
    EXPECT_EQ(adapter.device->counters().submissions, 0u);
    EXPECT_EQ(adapter.usbDevice->vendorId(), 0x1234) << "accessors keep answering";
}

TEST(HandleVxid, AbortPipeCancelsTheEndpointsContextsAndAbortsWithoutAPipeWhenThereIsNone) {
    host::DeviceScript script = heldScript();
    ScriptedAdapter adapter(script);
    const auto out = adapter.handle->createAsyncContext(0, 0x01);
    const auto in = adapter.handle->createAsyncContext(1, 0x81);
    char data[8] = {};
    EXPECT_GT(out->submit(data, 8), 0);
    EXPECT_GT(in->submit(data, 8), 0);
    EXPECT_EQ(adapter.handle->abortPipe(0x01), 0);
    // Abort must leave the context reusable, not just end its transfer.
    EXPECT_EQ(out->submit(data, 8) > 0, true) << "cancelled: idle again";
    EXPECT_EQ(in->submit(data, 8), -1) << "the other endpoint is untouched";
    EXPECT_EQ(adapter.device->counters().aborts, 1u);
    // Ends the new OUT transfer. The IN transfer has no data queued, so it remains pending and its
    // wait times out.
    adapter.device->releaseHeld();
    EXPECT_EQ(in->wait(50), -138) << "an IN transfer waits for data";
    // Both transfers are finished before the test returns, because the buffer they use is
    // destroyed before the contexts are.
    adapter.handle->abortPipe(0x81);
    out->wait(1000);
}

TEST(HandleVxid, AbortPipeWithoutAHostPipeStillAsksTheHost) {
    host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
    // The host refuses to hand out a pipe, so the handle works without one.
    script.getPipeStatus = -19;
    ScriptedAdapter adapter(script);
    // The counter is shared by all scripted devices, so the test compares the increase and not the
    // total.
    const std::uint64_t before = host::ScriptedDevice::callsWithoutObject().load();
    adapter.handle->abortPipe(0x01);
    EXPECT_EQ(host::ScriptedDevice::callsWithoutObject().load(), before + 1);
    char data[8] = {};
    // Creating the context succeeds even without a pipe; the error appears when it is used.
    EXPECT_EQ(adapter.handle->createAsyncContext(0, 0x01)->submit(data, 8), -22);
}

} // namespace
} // namespace vx::sys::usb
