/*
 * Collects outgoing bytes in buffers and sends them to the board as asynchronous bulk transfers,
 * with two transfer contexts for each of at most two endpoints. A write copies into the endpoint's
 * current buffer; a full buffer is submitted and replaced by a free one, and the wait methods hand
 * finished buffers back. A sync pushes out part-filled buffers too. The board's lock is held
 * through each of these operations and re-entered by the nested calls. A failed bulk transfer
 * closes the link and throws, while a failed control request throws and leaves it open.
 */
#include "core/legacy/links/LUsbConnImpl.h"

#include "core/legacy/links/UsbLinkErrors.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/memory/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo {

namespace {
// The wait result that means "not finished yet". Other negative results count as failed transfers
// and close the link.
constexpr std::int32_t usbTimeoutStatus = -138;
} // namespace

// contextCount_ is two per endpoint with at most two endpoints: an endpointCount of 1 gives 2, and
// 5 gives 4. The destructor does not run when a constructor throws, so the failure paths here
// release the contexts themselves.
LUsbConnImpl::LUsbConnImpl(const std::string& name, std::shared_ptr<sys::usb::Handle> handle,
                           const std::shared_ptr<sys::usb::Device>& device,
                           std::uint32_t protocolVersion, std::uint32_t endpointCount,
                           const std::vector<std::uint8_t>& endpointTable,
                           const std::string& describer)
    : name_(name), protocolVersion_(protocolVersion), handle_(std::move(handle)),
      contextCount_(2 * std::min<std::uint32_t>(endpointCount, 2)), describer_(describer) {
    for (auto& buffer : buffers_)
        buffer.data.resize(bufferSize);
    // Buffer states: 0 is free, 1 is being filled as some endpoint's current buffer, 2 is handed
    // to a transfer. Endpoint e starts out with buffer e.
    for (std::uint32_t e = 0; e < endpoints_.size(); ++e) {
        endpoints_[e].currentBuffer = static_cast<std::int32_t>(e);
        buffers_[e].state = 1;
    }
    for (std::uint32_t e = 0; e < contextCount_ / 2 && e < endpointTable.size(); ++e)
        for (std::uint32_t j = 0; j < 2; ++j) {
            // The number 2 * e + j is both the slot and the tag of the context. waitAnyTransfer
            // splits it again: tag 3 is endpoint 1, context 1.
            contexts_[2 * e + j] =
                handle_->createAsyncContext(static_cast<std::int32_t>(2 * e + j), endpointTable[e]);
            if (!contexts_[2 * e + j]) {
                VX_LOG(sys::Logger::Error) << "no transfer context for endpoint 0x" << std::hex
                                           << static_cast<int>(endpointTable[e]);
                releaseContexts();
                throw USBConnException(usbcode::SetupFailed, describer_);
            }
        }
    // Must be set before readStatus, whose control request refuses to run on a link that is not
    // open.
    isOpen_ = true;
    productId_ = device->productId();
    releaseValue_ = device->bcdUsb();
    VX_LOG(sys::Logger::Info) << "board revision 0x" << std::hex << releaseValue_;
    try {
        status_ = readStatus();
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error) << "the status word cannot be read";
        releaseContexts();
        isOpen_ = false;
        throw USBConnException(usbcode::SetupFailed, describer_);
    }
    VX_LOG(sys::Logger::Info) << "status " << usbStatusText(status_);
    // Only the FPGA boards take their pixel clock from a configuration; an ASIC board's status
    // word has the boot-type bits clear too, but it has no configuration to load.
    clockConfigurable_ = ((status_ >> 28) & 3) == 0 && (status_ >> 30) != 3;
    if (clockConfigurable_) {
        // Here kind is 0, 1 or 2, since 3 is ruled out above. Kind 1 needs a boot, kind 2 only
        // while bit 8 is clear, kind 0 does not: 0x40000000 and 0x80000000 need one, 0x80000100
        // does not.
        const std::uint32_t kind = status_ >> 30;
        needsBoot_ = kind == 1 || (kind == 2 && (status_ & 0x100) == 0);
    }
    if (const sys::usb::Configuration* configuration =
            sys::usb::firstConfiguration(device->getConfiguration())) {
        // A board without a configuration is still opened. The endpoint map is then not filled
        // here, and hasEndpoint finds nothing in it.
        sys::usb::endpointOneMaxPacketSize(*this, *configuration, maxPacket_);
        sys::usb::markEndpoints(*this, *configuration, true, endpointMap_);
        sys::usb::collectInterfaceExtras(*configuration, extraDescriptors_);
    } else {
        VX_LOG(sys::Logger::Warn) << "the board has no configuration 1";
    }
    deviceOrdinal_ = device->deviceNumber();
    VX_LOG(sys::Logger::Debug) << "link " << name_ << " open, device " << int{deviceOrdinal_};
}

// Closes without sending: bytes still waiting in a buffer are lost unless sync or shutdown ran
// before.
LUsbConnImpl::~LUsbConnImpl() {
    close();
}

// The orderly end: sends what is buffered, then closes. A board still waiting for its boot is
// closed without the sync. A sync that throws is logged and does not prevent the close; if the
// sync already closed the link, close returns at once.
void LUsbConnImpl::shutdown() {
    sys::ScopedLock lock(lock_);
    if (isOpen_ && !needsBoot_) {
        try {
            sync(true);
        } catch (const sys::ExceptionBase& e) {
            VX_LOG(sys::Logger::Error) << "final sync failed: " << e.what();
        }
    }
    close();
}

// Can be called again at no cost, since empty slots are skipped.
void LUsbConnImpl::releaseContexts() {
    for (auto& context : contexts_) {
        if (!context)
            continue;
        VX_LOG(sys::Logger::Debug) << "transfer context released";
        context.reset();
    }
}

// Stops an operation before it touches handle_ or a context, both of which close has dropped.
void LUsbConnImpl::requireOpen(const char* operation) const {
    if (!isOpen_) {
        reportClosed(operation, sys::Logger::Error);
        throw sys::MessageException(usbcode::Closed);
    }
}

// A link that its device's removal closed is expected to be used a little longer by its owner,
// which learns of the removal only later: that is no fault. A link that a failure closed had its
// failure logged when it closed; a later use still says so at the caller's level.
void LUsbConnImpl::reportClosed(const std::string& operation, int usualLevel) const {
    if (removed_)
        VX_LOG(sys::Logger::Debug) << operation << " on a link closed by the device's removal";
    else
        VX_LOG(usualLevel) << operation << " on a closed link";
}

// Does not return, so callers of controlIn and controlOut never see a negative result. The link
// stays open, and a later request may be tried.
void LUsbConnImpl::failControl(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                               std::int32_t result, std::uint32_t code) const {
    VX_LOG(sys::Logger::Error) << "request 0x" << std::hex << int{request} << " value 0x" << value
                               << " index 0x" << index << " failed (" << std::dec << result
                               << ") on " << describer_;
    throw USBConnException(code, describer_);
}

// Returns the number of bytes received, which may be less than length. A short reply is no error
// here; a caller that needs them all compares the count, as readStatus does.
std::int32_t LUsbConnImpl::controlIn(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                     std::uint8_t* buffer, std::uint16_t length) {
    sys::ScopedLock lock(lock_);
    requireOpen("control request");
    const std::int32_t result =
        handle_->controlTransfer(0xC0, request, value, index, buffer, length, controlTimeoutMs);
    if (result < 0)
        failControl(request, value, index, result, usbcode::ControlInFailed);
    return result;
}

std::int32_t LUsbConnImpl::controlOut(std::uint8_t request, std::uint16_t value,
                                      std::uint16_t index, const std::uint8_t* data,
                                      std::uint16_t length) {
    sys::ScopedLock lock(lock_);
    requireOpen("control request");
    // The transfer call takes a writable buffer for both directions, so const data is copied
    // first. Null data gives an empty copy and a request with no data, whatever length says.
    std::vector<std::uint8_t> copy(data, data + (data != nullptr ? length : 0));
    const std::int32_t result =
        handle_->controlTransfer(0x40, request, value, index, copy.empty() ? nullptr : copy.data(),
                                 static_cast<std::uint16_t>(copy.size()), controlTimeoutMs);
    if (result < 0)
        failControl(request, value, index, result, usbcode::ControlOutFailed);
    return result;
}

// Asks the board each time and leaves status_ alone; only the constructor stores the result there.
// A reply under 4 bytes throws, so a partly filled word is never returned.
std::uint32_t LUsbConnImpl::readStatus() {
    std::uint8_t word[4] = {};
    if (controlIn(0x06, 0, 0, word, 4) < 4) {
        VX_LOG(sys::Logger::Error) << "short status word";
        throw USBConnException(usbcode::ControlInFailed, describer_);
    }
    return sys::readU32(word);
}

// An address that is in the map but marked false counts as absent, like one that is not listed.
bool LUsbConnImpl::hasEndpoint(std::uint8_t address) const {
    const auto found = endpointMap_.find(address);
    return found != endpointMap_.end() && found->second;
}

// Tells whether a sync has completed since the last buffered write. It reads a flag and does not
// ask the board.
bool LUsbConnImpl::isIdle() {
    sys::ScopedLock lock(lock_);
    return idle_;
}

// Channels 0 and 1 name their endpoint directly, even one not in use; write then falls back to
// endpoint 0.
std::uint32_t LUsbConnImpl::chooseEndpoint(std::int32_t channel) {
    if (channel == 0 || channel == 1)
        return static_cast<std::uint32_t>(channel);
    // Channel 2: the endpoint with the fewest transfers in flight; a link with no endpoint in
    // use writes to the first one.
    if (endpointsInUse_ == 0)
        return 0;
    std::int32_t best = -1;
    // An endpoint with 2 pending has both contexts busy and is passed over. The scan runs
    // downwards with a strict comparison, so a tie goes to the higher number: pending counts of 1
    // and 1 choose endpoint 1, while 0 and 1 choose endpoint 0.
    for (std::int32_t e = static_cast<std::int32_t>(endpointsInUse_) - 1; e >= 0; --e) {
        const std::int32_t pending = endpoints_[static_cast<std::size_t>(e)].pending;
        if (pending < 2 &&
            (best < 0 || pending < endpoints_[static_cast<std::size_t>(best)].pending))
            best = e;
    }
    if (best >= 0)
        return static_cast<std::uint32_t>(best);
    // Both contexts are busy everywhere. This polls without waiting and takes the endpoint whose
    // transfer has just finished.
    const std::int32_t done = waitAnyTransfer(0);
    if (done >= 0)
        return static_cast<std::uint32_t>(done);
    // Nothing has finished, so the endpoints take turns, with two in use 0, 1, 0 and so on. The
    // blocking wait then comes in flushBuffer, when the buffer is full and its context is still
    // busy.
    roundRobin_ = (roundRobin_ + 1) % endpointsInUse_;
    return roundRobin_;
}

// Returns length once the bytes are copied into buffers, which does not mean they have been sent;
// a later failure shows up in another write or in sync. Returns 0 for empty input, a closed link,
// rejected capabilities or an unknown channel.
std::uint64_t LUsbConnImpl::write(std::int32_t channel, const std::uint8_t* data,
                                  std::size_t length) {
    sys::ScopedLock lock(lock_);
    if (length == 0)
        return 0;
    if (!isOpen_) {
        reportClosed("dropped write of " + std::to_string(length) + " bytes", sys::Logger::Warn);
        return 0;
    }
    // Boot and initialisation are put off until the first write and run in this order. Either may
    // reject the capabilities or close the link, hence the second check of isOpen_ below.
    if (needsBoot_)
        bootIfNeeded();
    if (!initialised_)
        initialise();
    if (capabilitiesRejected_ || !isOpen_)
        return 0;
    // Channel 3 sends the same bytes to both endpoints, beginning with the one not used last. The
    // result is the length of one copy: 100 bytes return 100, not 200. With a single endpoint in
    // use the data goes once, to endpoint 0.
    if (channel == 3) {
        if (endpointsInUse_ >= 2 && lastEndpoint_ == 0) {
            write(1, data, length);
            return write(0, data, length);
        }
        std::uint64_t result = write(0, data, length);
        if (endpointsInUse_ >= 2 && result == length)
            result = write(1, data, length);
        return result;
    }
    if (channel < 0 || channel > 3)
        return 0;
    std::uint32_t e = chooseEndpoint(channel);
    // With one endpoint in use, data for channel 1 goes to endpoint 0 instead of being refused.
    if (e >= endpointsInUse_ || e >= contextCount_ / 2)
        e = 0;
    lastEndpoint_ = e;
    std::size_t done = 0;
    while (done < length) {
        // Looked up anew in each round, because flushBuffer switches the endpoint to another
        // buffer. That buffer starts empty and a full one is flushed at once, so n is above zero
        // and the loop advances. With 10 bytes of room and 25 to write, the rounds copy 10, flush,
        // then copy 15, which stay buffered.
        TransferBuffer& buffer = buffers_[static_cast<std::size_t>(endpoints_[e].currentBuffer)];
        const std::size_t n = std::min<std::size_t>(
            bufferSize - static_cast<std::size_t>(buffer.length), length - done);
        std::memcpy(buffer.data.data() + buffer.length, data + done, n);
        buffer.length += n;
        done += n;
        if (buffer.length == bufferSize)
            flushBuffer(e);
    }
    idle_ = false;
    return length;
}

// Submits the endpoint's current buffer, full or not, and gives the endpoint a free one. An empty
// buffer causes no transfer.
void LUsbConnImpl::flushBuffer(std::uint32_t e) {
    sys::ScopedLock lock(lock_);
    requireOpen("flush");
    EndpointState& endpoint = endpoints_[e];
    TransferBuffer& buffer = buffers_[static_cast<std::size_t>(endpoint.currentBuffer)];
    if (buffer.length == 0)
        return;
    // The endpoint needs both contexts: with 2 contexts in all, endpoint 1 would need slot 3, so
    // its bytes are dropped and the buffer is emptied.
    if (2 * e + 1 >= contextCount_) {
        VX_LOG(sys::Logger::Error) << "endpoint " << e << " has no transfer context";
        buffer.length = 0;
        return;
    }
    // The two contexts take turns, so nextContext is the older one when both are busy. Waiting for
    // it frees its buffer and keeps the endpoint at two transfers in flight at most.
    const std::int32_t k = endpoint.nextContext;
    if (endpoint.bufferOfContext[k] != -1)
        waitTransfer(e, k, transferTimeoutMs);
    const std::int32_t submitted = contexts_[2 * e + static_cast<std::uint32_t>(k)]->submit(
        buffer.data.data(), static_cast<std::uint32_t>(buffer.length));
    // The transfer is entered in the books only after a successful submit, so close does not count
    // or cancel one that never started.
    if (submitted < 0) {
        VX_LOG(sys::Logger::Error)
            << "bulk submission on endpoint " << e << " failed (" << submitted << ")";
        close();
        throw USBConnException(usbcode::TransferFailed, describer_);
    }
    ++endpoint.pending;
    endpoint.bufferOfContext[k] = endpoint.currentBuffer;
    buffer.state = 2;
    endpoint.nextContext = 1 - k;
    // Searches from the buffer after the current one and wraps around. An endpoint holds at most
    // three buffers, two in flight and one being filled, so two endpoints need no more than six.
    for (std::size_t step = 1; step <= buffers_.size(); ++step) {
        const std::size_t next =
            (static_cast<std::size_t>(endpoint.currentBuffer) + step) % buffers_.size();
        if (buffers_[next].state == 0) {
            buffers_[next].state = 1;
            buffers_[next].length = 0;
            endpoint.currentBuffer = static_cast<std::int32_t>(next);
            return;
        }
    }
    close();
    throw sys::InternalError("no free transfer buffer", 0);
}

// Waits for context k of endpoint e and frees its buffer. True also when nothing was in flight
// there. With 0 ms it is a poll that returns false if the transfer is still running; with a longer
// limit a timeout runs the board's halt sequence and throws, so false does not occur.
bool LUsbConnImpl::waitTransfer(std::uint32_t e, std::int32_t k, std::uint32_t milliseconds) {
    sys::ScopedLock lock(lock_);
    EndpointState& endpoint = endpoints_[e];
    if (endpoint.bufferOfContext[k] == -1)
        return true;
    requireOpen("transfer wait");
    const std::int32_t result = contexts_[2 * e + static_cast<std::uint32_t>(k)]->wait(
        static_cast<std::int32_t>(milliseconds));
    if (result == usbTimeoutStatus) {
        if (milliseconds == 0)
            return false;
        VX_LOG(sys::Logger::Error) << "transfer on endpoint " << e << " context " << k
                                   << " not done after " << milliseconds << " ms";
        haltDevice();
        throw USBConnException(usbcode::TimedOut, describer_);
    }
    if (result < 0) {
        VX_LOG(sys::Logger::Error) << "transfer on endpoint " << e << " failed (" << result << ")";
        close();
        throw USBConnException(usbcode::TransferFailed, describer_);
    }
    TransferBuffer& buffer = buffers_[static_cast<std::size_t>(endpoint.bufferOfContext[k])];
    buffer.state = 0;
    buffer.length = 0;
    --endpoint.pending;
    endpoint.bufferOfContext[k] = -1;
    return true;
}

// Finishes at most one transfer per call. With two in flight, true means that the older one is
// done and the other may still be running.
bool LUsbConnImpl::waitEndpoint(std::uint32_t e, std::uint32_t milliseconds) {
    EndpointState& endpoint = endpoints_[e];
    if (endpoint.pending == 0)
        return true;
    const std::int32_t pendingBefore = endpoint.pending;
    const std::int32_t k = endpoint.nextContext;
    bool result = waitTransfer(e, k, milliseconds);
    // An unchanged count means nextContext was empty, so the only transfer is in the other one.
    // After a single submit on context 0, nextContext is 1 and pending is 1: the first wait
    // returns true at once, and this one waits for context 0.
    if (result && endpoint.pending == pendingBefore)
        result = waitTransfer(e, 1 - k, milliseconds);
    return result;
}

// Returns the endpoint of a finished transfer, or -1 if a poll with 0 ms finds none or the tag is
// out of range. A timeout with a longer limit is treated as a failure and closes the link.
std::int32_t LUsbConnImpl::waitAnyTransfer(std::uint32_t milliseconds) {
    std::int32_t tag = -1;
    const std::int32_t result =
        handle_->waitTransfers(&tag, static_cast<std::int32_t>(milliseconds));
    if (result < 0) {
        if (milliseconds == 0 && result == usbTimeoutStatus)
            return -1;
        VX_LOG(sys::Logger::Error) << "waiting for any transfer failed (" << result << ")";
        close();
        throw USBConnException(usbcode::TransferFailed, describer_);
    }
    if (tag < 0 || static_cast<std::uint32_t>(tag) >= contextCount_)
        return -1;
    const std::uint32_t e = static_cast<std::uint32_t>(tag) / 2;
    const std::int32_t k = tag % 2;
    EndpointState& endpoint = endpoints_[e];
    // waitTransfer may have settled this context already. Its books are then left alone, so
    // pending is not lowered twice, and the endpoint is still reported.
    if (endpoint.bufferOfContext[k] != -1) {
        TransferBuffer& buffer = buffers_[static_cast<std::size_t>(endpoint.bufferOfContext[k])];
        buffer.state = 0;
        buffer.length = 0;
        --endpoint.pending;
        endpoint.bufferOfContext[k] = -1;
        VX_LOG(sys::Logger::Verbose) << "transfer of endpoint " << e << " done";
    }
    return static_cast<std::int32_t>(e);
}

bool LUsbConnImpl::sync(bool force) {
    sys::ScopedLock lock(lock_);
    if (!isOpen_) {
        reportClosed("sync", sys::Logger::Error);
        throw USBConnException(usbcode::Closed, describer_);
    }
    // The endpoint written last is flushed last, so its data is submitted after the other's.
    // lastEndpoint_ is 0 or 1, which makes 1 - last the other one.
    const std::uint32_t last = lastEndpoint_;
    const std::uint32_t other = 1 - last;
    const bool two = contextCount_ >= 4;
    if (two)
        flushBuffer(other);
    flushBuffer(last);
    if (two)
        while (!waitEndpoint(other, transferTimeoutMs)) {
        }
    while (!waitEndpoint(last, transferTimeoutMs)) {
    }
    // Only a forced sync sends the closing request, after the buffers have been flushed. Its
    // failure is logged and the sync still counts as successful.
    if (force && isOpen_) {
        try {
            controlOut(0x14, 0, 0, nullptr, 0);
        } catch (const sys::ExceptionBase& e) {
            VX_LOG(sys::Logger::Warn) << "end-of-batch request failed: " << e.what();
        }
    }
    idle_ = true;
    return true;
}

// The mark is set only if the link was still open: one that a failure had closed earlier keeps
// that cause, which decides how reportClosed logs later calls.
void LUsbConnImpl::closeForRemoval() {
    sys::ScopedLock lock(lock_);
    if (isOpen_)
        removed_ = true;
    close();
}

bool LUsbConnImpl::closedByRemoval() const {
    sys::ScopedLock lock(lock_);
    return removed_;
}

// May be called repeatedly and from any failure path, since a closed link returns at once. The
// order matters: running transfers are cancelled, their contexts released, then the interface, and
// the handle they were made from goes last.
void LUsbConnImpl::close() {
    sys::ScopedLock lock(lock_);
    if (!isOpen_)
        return;
    VX_LOG(sys::Logger::Debug) << "closing " << name_;
    for (std::uint32_t e = 0; e < endpoints_.size(); ++e)
        for (std::int32_t k = 0; k < 2; ++k)
            if (endpoints_[e].bufferOfContext[k] != -1) {
                // Clears the books for each cancelled transfer, so pending goes back down and no
                // later wait looks for it.
                --endpoints_[e].pending;
                endpoints_[e].bufferOfContext[k] = -1;
                if (auto& context = contexts_[2 * e + static_cast<std::uint32_t>(k)])
                    context->cancel();
            }
    releaseContexts();
    if (handle_ && handle_->releaseInterface(0) < 0)
        VX_LOG(sys::Logger::Warn) << "interface 0 not released";
    handle_.reset();
    isOpen_ = false;
    VX_LOG(sys::Logger::Debug) << "closed " << name_;
}

} // namespace vx::nazo
