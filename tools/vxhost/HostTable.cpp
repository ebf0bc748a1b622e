/*
 * These functions are the USB services the core calls, each given an opaque pointer to a device,
 * pipe or transfer. Each one asks ScriptedDevice for the device behind that pointer and forwards
 * its arguments to it, returning the device's answer unchanged. When no device is found, the call
 * is counted in callsWithoutObject() and answered here. scriptedUsbServices() gathers the
 * functions into the table.
 */
#include "tools/vxhost/HostTable.h"

#include "tools/vxhost/ScriptedDevice.h"

namespace vx::host {

namespace host_table {

// A call on a device or pipe that has left answers the host's "gone"; a call without a pipe is
// the caller's error.
std::int32_t withoutDevice(const void* object) {
    // Both cases are counted, the null pointer and the object that has left.
    ++ScriptedDevice::callsWithoutObject();
    return object == nullptr ? -22 : ScriptedDevice::RemovedStatus;
}

extern "C" {

std::int32_t openDevice(void* hostDevice, std::uint8_t* descriptor) {
    // The Call is held in a local, so it lasts until the forwarded call has returned. It tests
    // false when there is no device to call, and the same pattern repeats in the functions below.
    const ScriptedDevice::Call device = ScriptedDevice::callOn(hostDevice);
    return device ? device->openDevice(descriptor) : withoutDevice(hostDevice);
}

std::int32_t getStringDescriptor(void* hostDevice, std::uint8_t index, char16_t* buffer,
                                 std::uint16_t* length) {
    const ScriptedDevice::Call device = ScriptedDevice::callOn(hostDevice);
    return device ? device->getStringDescriptor(index, buffer, length) : withoutDevice(hostDevice);
}

std::int32_t getConfigDescriptor(void* hostDevice, std::uint8_t* buffer, std::uint16_t* size) {
    const ScriptedDevice::Call device = ScriptedDevice::callOn(hostDevice);
    return device ? device->getConfigDescriptor(buffer, size) : withoutDevice(hostDevice);
}

std::int32_t resetPipe(void* hostDevice, std::uint8_t pipeIndex) {
    const ScriptedDevice::Call device = ScriptedDevice::callOn(hostDevice);
    return device ? device->resetPipe(pipeIndex) : withoutDevice(hostDevice);
}

std::int32_t controlTransfer(void* hostDevice, const std::uint8_t* setup, void* data,
                             std::uint16_t* moved, std::uint32_t timeout) {
    const ScriptedDevice::Call device = ScriptedDevice::callOn(hostDevice);
    return device ? device->controlTransfer(setup, data, moved, timeout)
                  : withoutDevice(hostDevice);
}

std::int32_t getPipe(void* hostDevice, std::uint8_t endpoint, void** pipe) {
    const ScriptedDevice::Call device = ScriptedDevice::callOn(hostDevice);
    return device ? device->getPipe(endpoint, pipe) : withoutDevice(hostDevice);
}

std::int32_t submitWrite(void* pipe, const void* data, std::uint32_t length,
                         _MUXCOREDDI_COMPLETION* completion) {
    // A pipe call carries no device pointer, so the device is looked up from the pipe.
    const ScriptedDevice::Call owner = ScriptedDevice::callOnOwnerOfPipe(pipe);
    // submit() serves both directions and takes a mutable pointer, hence the const_cast; the last
    // argument is false for a write and true for a read.
    return owner ? owner->submit(pipe, const_cast<void*>(data), length, completion, false)
                 : withoutDevice(pipe);
}

std::int32_t submitRead(void* pipe, void* data, std::uint32_t length,
                        _MUXCOREDDI_COMPLETION* completion) {
    const ScriptedDevice::Call owner = ScriptedDevice::callOnOwnerOfPipe(pipe);
    return owner ? owner->submit(pipe, data, length, completion, true) : withoutDevice(pipe);
}

// Cancelling a transfer that has no owner any more answers 0, unlike the other services, which
// return an error through withoutDevice(). It still adds to the count of calls without an object.
std::int32_t cancelTransfer(void* transfer) {
    const ScriptedDevice::Call owner = ScriptedDevice::callOnOwnerOfTransfer(transfer);
    if (!owner) {
        ++ScriptedDevice::callsWithoutObject();
        return 0;
    }
    return owner->cancelTransfer(transfer);
}

std::int32_t abortPipe(void* pipe) {
    const ScriptedDevice::Call owner = ScriptedDevice::callOnOwnerOfPipe(pipe);
    return owner ? owner->abortPipe(pipe) : withoutDevice(pipe);
}

} // extern "C"

} // namespace host_table

_MUXCOREDDI_USB scriptedUsbServices() {
    using namespace host_table;
    // Filled by position: the order must follow the fields of _MUXCOREDDI_USB, and swapping two
    // entries of the same signature, such as getStringDescriptor's neighbours would not be, could
    // pass the compiler unnoticed.
    return _MUXCOREDDI_USB{
        openDevice, getStringDescriptor, getConfigDescriptor, resetPipe,      controlTransfer,
        getPipe,    submitWrite,         submitRead,          cancelTransfer, abortPipe};
}

} // namespace vx::host
