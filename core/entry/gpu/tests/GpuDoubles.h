#pragma once
// Small worlds for the pixel-processor tests: frames shared with the software device, and a
// capture of one log module's lines.

#include "core/entry/gpu/d3d11/VXD3D11.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/logger/Output.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::tk::gpu::test {

// A B8G8R8A8 frame in host memory, shared with the software device under its own address.
class SharedFrame {
public:
    SharedFrame(std::uint32_t width, std::uint32_t height, std::uint8_t fill = 0);
    ~SharedFrame();
    SharedFrame(const SharedFrame&) = delete;
    SharedFrame& operator=(const SharedFrame&) = delete;

    std::uint64_t handle() const { return reinterpret_cast<std::uint64_t>(pixels_.data()); }
    std::uint8_t& at(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
        return pixels_[(std::size_t{y} * width_ + x) * 4 + channel];
    }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    std::int32_t pitch() const { return static_cast<std::int32_t>(width_ * 4); }

private:
    std::uint32_t width_;
    std::vector<std::uint8_t> pixels_;
};

// Access over the software runtime.
std::unique_ptr<d3d11::IVXD3D11> softwareAccess();

// Lines of WARN and more urgent written by one log module while the capture lives.
class ModuleCapture : public sys::Logger::Output {
public:
    explicit ModuleCapture(const sys::Logger::Logged& owner);
    ~ModuleCapture() override;
    void write(const sys::Logger::LogRecord& record) override;
    std::vector<std::string> lines;

private:
    sys::Logger::Module& module_;
};

} // namespace vx::tk::gpu::test
