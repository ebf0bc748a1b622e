#include "tools/vxhost/HostTable.h"

#include "tools/vxhost/ScriptedDevice.h"

namespace vx::host {

namespace host_table {

ScriptedDevice& device(void* hostDevice) {
    return *static_cast<ScriptedDevice*>(hostDevice);
}

extern "C" {

std::int32_t openDevice(void* hostDevice, std::uint8_t* descriptor) {
    return device(hostDevice).openDevice(descriptor);
}

std::int32_t getStringDescriptor(void* hostDevice, std::uint8_t index, char16_t* buffer,
                                 std::uint16_t* length) {
    return device(hostDevice).getStringDescriptor(index, buffer, length);
}

std::int32_t getConfigDescriptor(void* hostDevice, std::uint8_t* buffer, std::uint16_t* size) {
    return device(hostDevice).getConfigDescriptor(buffer, size);
}

std::int32_t resetPipe(void* hostDevice, std::uint8_t pipeIndex) {
    return device(hostDevice).resetPipe(pipeIndex);
}

std::int32_t controlTransfer(void* hostDevice, const std::uint8_t* setup, void* data,
                             std::uint16_t* moved, std::uint32_t timeout) {
    return device(hostDevice).controlTransfer(setup, data, moved, timeout);
}

std::int32_t getPipe(void* hostDevice, std::uint8_t endpoint, void** pipe) {
    return device(hostDevice).getPipe(endpoint, pipe);
}

// A call without a pipe is the caller's error; a pipe of a device that has left is gone.
std::int32_t withoutOwner(void* pipe) {
    ++ScriptedDevice::callsWithoutObject();
    return pipe == nullptr ? -22 : ScriptedDevice::RemovedStatus;
}

std::int32_t submitWrite(void* pipe, const void* data, std::uint32_t length,
                         _MUXCOREDDI_COMPLETION* completion) {
    ScriptedDevice* owner = ScriptedDevice::ownerOfPipe(pipe);
    return owner == nullptr
               ? withoutOwner(pipe)
               : owner->submit(pipe, const_cast<void*>(data), length, completion, false);
}

std::int32_t submitRead(void* pipe, void* data, std::uint32_t length,
                        _MUXCOREDDI_COMPLETION* completion) {
    ScriptedDevice* owner = ScriptedDevice::ownerOfPipe(pipe);
    return owner == nullptr ? withoutOwner(pipe)
                            : owner->submit(pipe, data, length, completion, true);
}

std::int32_t cancelTransfer(void* transfer) {
    ScriptedDevice* owner = ScriptedDevice::ownerOfTransfer(transfer);
    if (owner == nullptr) {
        ++ScriptedDevice::callsWithoutObject();
        return 0;
    }
    return owner->cancelTransfer(transfer);
}

std::int32_t abortPipe(void* pipe) {
    ScriptedDevice* owner = ScriptedDevice::ownerOfPipe(pipe);
    return owner == nullptr ? withoutOwner(pipe) : owner->abortPipe(pipe);
}

} // extern "C"

} // namespace host_table

_MUXCOREDDI_USB scriptedUsbServices() {
    using namespace host_table;
    return _MUXCOREDDI_USB{
        openDevice, getStringDescriptor, getConfigDescriptor, resetPipe,      controlTransfer,
        getPipe,    submitWrite,         submitRead,          cancelTransfer, abortPipe};
}

} // namespace vx::host
