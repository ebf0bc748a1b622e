/*
 * Implements the helpers of the pixel-processor tests. A SharedFrame registers its own memory with
 * the software device for as long as it lives, and a ModuleCapture adds itself to a log module's
 * outputs and takes itself out again, both under the log lock.
 */
#include "core/entry/gpu/tests/GpuDoubles.h"

#include "core/sys/logger/LogLock.h"
#include "core/sys/logger/Module.h"
#include "os/Direct3D11.h"

#include <algorithm>

namespace vx::tk::gpu::test {

SharedFrame::SharedFrame(std::uint32_t width, std::uint32_t height, std::uint8_t fill)
    : width_(width), pixels_(std::size_t{width} * height * 4, fill) {
    // The handle is the address of the pixels, so the vector must not reallocate while the frame
    // is shared.
    os::d3d11::shareHostSurface(handle(), pixels_.data(), width, height, pitch());
}

SharedFrame::~SharedFrame() {
    // Withdrawn in the destructor's body, while pixels_ still exists.
    os::d3d11::withdrawHostSurface(handle());
}

std::unique_ptr<d3d11::IVXD3D11> softwareAccess() {
    return std::make_unique<d3d11::VXD3D11>(os::d3d11::openSoftwareRuntime());
}

ModuleCapture::ModuleCapture(const sys::Logger::Logged& owner) : module_(owner.logModule()) {
    sys::ScopedLock lock(sys::Logger::logLock());
    module_.outputs.push_back({this, sys::Logger::Warn});
    for (auto& set : module_.levelOutputs)
        set.reset();
    // Raised when it is below Warn and otherwise left alone, so a more talkative module stays so.
    if (module_.verbosity.load() < sys::Logger::Warn)
        module_.verbosity.store(sys::Logger::Warn);
}

ModuleCapture::~ModuleCapture() {
    sys::ScopedLock lock(sys::Logger::logLock());
    auto& outputs = module_.outputs;
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [this](const sys::Logger::ModuleOutput& output) {
                                     // Matched by address, so other outputs of the module stay in
                                     // place.
                                     return output.output == this;
                                 }),
                  outputs.end());
    for (auto& set : module_.levelOutputs)
        set.reset();
}

void ModuleCapture::write(const sys::Logger::LogRecord& record) {
    lines.emplace_back(record.text);
}

} // namespace vx::tk::gpu::test
