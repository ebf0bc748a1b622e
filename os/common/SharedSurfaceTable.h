#pragma once
// The host memory that the software Direct3D device opens as shared textures, by handle. One
// table serves the whole process where the platform lets the copies of this layer in one process
// find one another (a program hosting the core shares its surfaces with the core's device, as a
// host and its graphics driver share them on Windows); elsewhere each copy keeps its own.

#include <cstdint>
#include <map>
#include <mutex>

namespace vx::os::d3d11 {

struct SharedSurface {
    const void* pixels;
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t pitch;
};

struct SharedSurfaceTable {
    std::mutex lock;
    std::map<std::uint64_t, SharedSurface> surfaces;
};

// Never destroyed: a device of a module may still look a surface up while the process ends.
SharedSurfaceTable& sharedSurfaceTable();

} // namespace vx::os::d3d11
