#pragma once
// An in-process USB device that answers the host's USB services from a script: its descriptors
// and strings, replies to control requests, capture of bulk OUT data, bulk IN data, completion
// delays, failure statuses and what happens after a cancel. It stands for the host's USB stack,
// so that tests drive the core exactly as the host does: transfers complete on a thread of the
// device (or at once, with no delay), writing the core's completion record and signalling its
// event.
//
// Every method may be called from any thread.

#include "core/platform/usb/HostInterface.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vx::host {

struct SetupPacket {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

struct DeviceScript {
    std::uint8_t deviceDescriptor[18] = {};
    std::vector<std::uint8_t> configDescriptor;
    std::map<std::uint8_t, std::u16string> strings;

    // Statuses the entries answer; the size query of the configuration descriptor must
    // answer -12 from a sound host.
    std::int32_t openStatus = 0;
    std::map<std::uint8_t, std::int32_t> stringStatus;
    std::int32_t configSizeAnswer = -12;
    std::int32_t configStatus = 0;
    std::int32_t getPipeStatus = 0;
    std::int32_t resetPipeStatus = 0;
    std::int32_t abortPipeStatus = 0;
    std::int32_t cancelStatus = 0;

    // Answers a control request: its status, with the bytes moved set. Without one every
    // request moves nothing and answers 0.
    std::function<std::int32_t(const SetupPacket&, void* data, std::uint16_t& moved)> control;

    // How long after its submission a transfer ends; zero ends it inside the submission.
    std::chrono::microseconds completionDelay{0};
    // Transfers end only when cancelled (or released by the test).
    bool holdCompletions = false;
    // How long after a cancel the cancelled transfer ends, with the status below.
    std::chrono::microseconds completionAfterCancelDelay{0};
    std::int32_t cancelledStatus = -995;
    // Keep the bytes of OUT transfers (benchmarks that only count them turn it off).
    bool captureOut = true;
    // Given the bytes of every OUT transfer as it ends well, under the device's lock: it must not
    // call the device back (a simulated adapter behind the device takes them on its own thread).
    // False: the adapter has no room now; that transfer and every OUT transfer after it wait,
    // as on a device that does not take more, until `sinkReady`. `submitted` is when the core
    // handed the transfer to the host, which a held transfer keeps.
    std::function<bool(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
                       std::chrono::steady_clock::time_point submitted)>
        outSink;
};

class ScriptedDevice {
public:
    explicit ScriptedDevice(DeviceScript script);
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    // The host device object that the core receives.
    void* hostDevice() { return this; }

    // The payload of every OUT transfer of the endpoint that ended well, in order of their end,
    // zero-length transfers included; taken as the transfer ends.
    std::vector<std::vector<std::uint8_t>> outTransfers(std::uint8_t endpoint) const;
    std::uint64_t outBytes(std::uint8_t endpoint) const;
    // Queues one message for the IN endpoint: one read takes it (cut to the read's length).
    void pushIn(std::uint8_t endpoint, std::vector<std::uint8_t> message);

    // The submission with that number (counted from 0 over all endpoints) is refused with the
    // status, or ends with it.
    void refuseSubmission(std::uint64_t number, std::int32_t status);
    void failSubmission(std::uint64_t number, std::int32_t status);
    // Ends every held transfer now, well.
    void releaseHeld();
    // The OUT sink has room again: the transfers it refused end now, in order.
    void sinkReady();
    // Changes the delay of transfers submitted from now on.
    void setCompletionDelay(std::chrono::microseconds delay);
    // The adapter leaves the bus while the host still holds it: every pending transfer ends with
    // RemovedStatus, and every later submission and control request answers it.
    void unplug();
    // A stalled adapter takes no OUT bytes: its OUT transfers end only once it is no longer
    // stalled (or cancelled).
    void setStalled(bool stalled);

    struct Counters {
        std::uint64_t submissions = 0;
        std::uint64_t completions = 0;
        std::uint64_t cancels = 0;
        std::uint64_t aborts = 0;
        std::uint64_t controlRequests = 0;
        std::vector<std::uint8_t> resetPipes;
        std::vector<std::uint8_t> stringQueries;
    };
    Counters counters() const;
    // Transfers submitted and not yet ended.
    std::size_t pendingTransfers() const;
    // Waits until no transfer is pending; false when the time ran out.
    bool waitIdle(std::chrono::milliseconds limit) const;
    // Waits until no OUT transfer is pending: the reads a driver keeps waiting for the device's
    // next message end only when the device leaves.
    bool waitWritesDone(std::chrono::milliseconds limit) const;

    // The entries of the host's USB services, for the trampolines.
    std::int32_t openDevice(std::uint8_t* descriptor);
    std::int32_t getStringDescriptor(std::uint8_t index, char16_t* buffer, std::uint16_t* length);
    std::int32_t getConfigDescriptor(std::uint8_t* buffer, std::uint16_t* size);
    std::int32_t resetPipe(std::uint8_t pipeIndex);
    std::int32_t controlTransfer(const std::uint8_t* setup, void* data, std::uint16_t* moved,
                                 std::uint32_t timeoutMilliseconds);
    std::int32_t getPipe(std::uint8_t endpoint, void** pipe);
    std::int32_t submit(void* pipe, void* data, std::uint32_t length,
                        _MUXCOREDDI_COMPLETION* completion, bool in);
    std::int32_t cancelTransfer(void* transfer);
    std::int32_t abortPipe(void* pipe);

    // The status of every transfer still pending when the device leaves (its destruction), and
    // of the calls made on it or its pipes afterwards.
    static constexpr std::int32_t RemovedStatus = -2;

    // A living device held for the length of one call of the host's USB services, for the
    // trampolines: the device's destruction waits until the call has returned, as a host keeps
    // a device object until the calls made on it are over. Empty when the device has left.
    class Call {
    public:
        Call() = default;
        Call(Call&& other) noexcept : device_(std::exchange(other.device_, nullptr)) {}
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        Call& operator=(Call&&) = delete;
        ~Call();
        ScriptedDevice* operator->() const { return device_; }
        explicit operator bool() const { return device_ != nullptr; }

    private:
        friend class ScriptedDevice;
        explicit Call(ScriptedDevice* device) : device_(device) {}
        ScriptedDevice* device_ = nullptr;
    };
    // The device of the host device object the core names; empty when it has left (the object
    // is looked for, never read).
    static Call callOn(void* hostDevice);
    // The device a pipe object belongs to; empty for a null pipe or one of a device that has left.
    static Call callOnOwnerOfPipe(void* pipe);
    // The device a pending transfer object belongs to; empty when it is none of a living device
    // (a transfer that has ended already).
    static Call callOnOwnerOfTransfer(void* transfer);
    // Calls with a null pipe, on a device or a pipe of a device that has left, or a cancel of a
    // transfer that has ended: no device can be named.
    static std::atomic<std::uint64_t>& callsWithoutObject();

private:
    struct Pipe {
        ScriptedDevice* device;
        std::uint8_t endpoint;
    };
    struct Transfer {
        std::uint64_t id;
        std::uint8_t endpoint;
        bool in;
        void* data;
        std::uint32_t length;
        _MUXCOREDDI_COMPLETION* completion;
        std::chrono::steady_clock::time_point due;
        std::chrono::steady_clock::time_point submitted;
        bool held;
        bool cancelled;
        std::int32_t status; // the status it ends with when it is not a read that waits
    };

    void run();
    // Ends the transfer under the lock: writes the record, then signals its event. False when
    // the OUT sink refused its bytes: it stays pending.
    bool complete(std::unique_lock<std::mutex>& guard, std::uint64_t id);
    // Ends every pending transfer with the host's "gone", as a device that leaves does.
    void endPendingAsRemoved(std::unique_lock<std::mutex>& guard);
    bool ready(const Transfer& transfer, std::chrono::steady_clock::time_point now) const;
    void completeReady(std::unique_lock<std::mutex>& guard);

    DeviceScript script_;
    mutable std::mutex lock_;
    // Waiters for the end of transfers, and the device's own thread.
    mutable std::condition_variable changed_;
    std::condition_variable workerWake_;
    std::map<std::uint8_t, std::unique_ptr<Pipe>> pipes_;
    std::map<std::uint64_t, Transfer> pending_;
    std::map<std::uint8_t, std::vector<std::vector<std::uint8_t>>> out_;
    std::map<std::uint8_t, std::uint64_t> outBytes_;
    std::map<std::uint8_t, std::deque<std::vector<std::uint8_t>>> in_;
    std::map<std::uint64_t, std::int32_t> refused_;
    std::map<std::uint64_t, std::int32_t> failed_;
    Counters counters_;
    std::uint64_t nextTransferId_ = 1;
    // The OUT sink refused a transfer and has not said it has room since.
    bool sinkFull_ = false;
    bool unplugged_ = false;
    bool stalled_ = false;
    bool stopping_ = false;
    // Calls of the host's services under way on this device; under the registry's lock.
    std::size_t calls_ = 0;
    std::thread worker_;
};

} // namespace vx::host
