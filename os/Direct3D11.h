#pragma once
// Direct3D 11, as far as the GPU frame differencing needs it: a device and its immediate
// context, buffers, two-dimensional textures, views, compute shaders and event queries.
//
// Windows: the runtime library is loaded at run time from the system directory by its full
// path (never linked, never searched for by bare name), and stays loaded for as long as any
// device, context or object made through it lives. Elsewhere a software device over host memory
// stands in: it runs the one compute program this system has (the tile-difference program)
// with the same function that the processors' CPU reference uses.
//
// Every operation answers Direct3D's result code (0 success, negative failure); objects are held
// by shared owners, and the last owner releases the platform's reference. A device and its
// context are used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::os::d3d11 {

using Result = std::int32_t;
constexpr Result Ok = 0;
constexpr Result NotYet = 1; // a query whose data is not yet available
constexpr Result Fail = static_cast<Result>(0x80004005);
constexpr Result InvalidArgument = static_cast<Result>(0x80070057);

enum class Usage : std::uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

namespace bind {
constexpr std::uint32_t ConstantBuffer = 0x4;
constexpr std::uint32_t ShaderResource = 0x8;
constexpr std::uint32_t UnorderedAccess = 0x80;
} // namespace bind
namespace cpu {
constexpr std::uint32_t Write = 0x10000;
constexpr std::uint32_t Read = 0x20000;
} // namespace cpu
namespace misc {
constexpr std::uint32_t BufferStructured = 0x40;
} // namespace misc

// 8-bit blue, green, red, alpha.
constexpr std::uint32_t FormatB8G8R8A8 = 87;

enum FeatureLevel : std::uint32_t {
    Level9_3 = 0x9300,
    Level10_0 = 0xA000,
    Level10_1 = 0xA100,
    Level11_0 = 0xB000,
};

enum class MapKind : std::uint32_t { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4 };

struct BufferDesc {
    std::uint32_t byteWidth = 0;
    Usage usage = Usage::Default;
    std::uint32_t bindFlags = 0;
    std::uint32_t cpuAccess = 0;
    std::uint32_t miscFlags = 0;
    std::uint32_t structureStride = 0;
};

struct TextureDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint32_t arraySize = 1;
    std::uint32_t format = FormatB8G8R8A8;
    Usage usage = Usage::Default;
    std::uint32_t bindFlags = 0;
    std::uint32_t cpuAccess = 0;
    std::uint32_t miscFlags = 0;
};

struct Mapped {
    void* data = nullptr;
    std::uint32_t rowPitch = 0;
    std::uint32_t depthPitch = 0;
};

// The objects: opaque to callers, made and understood by one backend.
class Object {
public:
    virtual ~Object() = default;
};
class Resource : public Object {};
class Buffer : public Resource {};
class Texture2D : public Resource {
public:
    virtual TextureDesc describe() const = 0;
};
class ShaderResourceView : public Object {};
class UnorderedAccessView : public Object {};
class ComputeShader : public Object {};
class Query : public Object {};

class Device {
public:
    virtual ~Device() = default;
    // initialData may be null; its row pitch is the byte width.
    virtual Result createBuffer(const BufferDesc& desc, const void* initialData,
                                std::shared_ptr<Buffer>& buffer) = 0;
    virtual Result createTexture2D(const TextureDesc& desc,
                                   std::shared_ptr<Texture2D>& texture) = 0;
    // A two-dimensional view of one mip level, from the most detailed.
    virtual Result createShaderResourceView(Texture2D& texture, std::uint32_t format,
                                            std::shared_ptr<ShaderResourceView>& view) = 0;
    // A view of elements first to first + count - 1 of a structured buffer, with no format.
    virtual Result createUnorderedAccessView(Buffer& buffer, std::uint32_t first,
                                             std::uint32_t count,
                                             std::shared_ptr<UnorderedAccessView>& view) = 0;
    virtual Result createComputeShader(const std::vector<std::uint8_t>& bytecode,
                                       std::shared_ptr<ComputeShader>& shader) = 0;
    // An event query: its data is available once the device is idle.
    virtual Result createEventQuery(std::shared_ptr<Query>& query) = 0;
    // Whether compute shaders 4.x (raw and structured buffers) run on a level-10 device.
    virtual Result checkComputeShaders4x(bool& supported) = 0;
    virtual Result openSharedResource(std::uint64_t handle,
                                      std::shared_ptr<Texture2D>& texture) = 0;
    virtual std::uint32_t featureLevel() = 0;
    // The bytecode of the tile-difference program for this device: one group per 64 x 64
    // tile counts the channels that differ between the textures bound to slots 0 (previous) and
    // 1 (current), positions outside a texture reading as zero in it; the count of tile (gx, gy)
    // goes to element gy x tilesInX + gx of the unordered-access view in slot 0, tilesInX being
    // the first word of constant buffer 0. Empty when the platform cannot provide it.
    virtual std::vector<std::uint8_t> tileDifferenceProgram() = 0;
};

class DeviceContext {
public:
    virtual ~DeviceContext() = default;
    virtual void copyResource(Resource& destination, Resource& source) = 0;
    virtual void clearUnorderedAccessViewUint(UnorderedAccessView& view,
                                              const std::uint32_t (&values)[4]) = 0;
    // Null entries unbind their slot.
    virtual void csSetShaderResources(std::uint32_t first,
                                      const std::vector<ShaderResourceView*>& views) = 0;
    virtual void csSetUnorderedAccessViews(std::uint32_t first,
                                           const std::vector<UnorderedAccessView*>& views) = 0;
    virtual Result map(Resource& resource, MapKind kind, Mapped& mapped) = 0;
    virtual void unmap(Resource& resource) = 0;
    virtual void csSetConstantBuffers(std::uint32_t first, const std::vector<Buffer*>& buffers) = 0;
    virtual void csSetShader(ComputeShader* shader) = 0;
    virtual void begin(Query& query) = 0;
    virtual void end(Query& query) = 0;
    // Ok when the data is available, NotYet while it is not.
    virtual Result getData(Query& query) = 0;
    virtual void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) = 0;
    virtual void flush() = 0;
};

class Runtime {
public:
    virtual ~Runtime() = default;
    // A hardware device of feature level 11_0, 10_1 or 10_0 on the default adapter, created for
    // single-threaded use, with its immediate context. Failure: both stay empty and the result
    // says why.
    virtual Result createDevice(std::shared_ptr<Device>& device,
                                std::shared_ptr<DeviceContext>& context) = 0;
};

// Opens the platform's runtime. Null when the library or its device-creation entry cannot be
// found; `failure` then says which, and lastError() holds the loader's error.
std::shared_ptr<Runtime> openRuntime(std::string& failure);

// The software device over host memory, on every platform (tests, and the stand-in elsewhere).
std::shared_ptr<Runtime> openSoftwareRuntime();

// Makes host memory a shared texture of the software device under the handle, until withdrawn.
// The memory is read in place (B8G8R8A8, top row first, pitch bytes per row) and must outlive the
// sharing.
void shareHostSurface(std::uint64_t handle, const void* pixels, std::uint32_t width,
                      std::uint32_t height, std::int32_t pitch);
void withdrawHostSurface(std::uint64_t handle);

// What the program computes for one tile, over host memory: the number of channels that differ.
std::uint32_t tileDifferenceCount(const std::uint8_t* previous, std::int32_t previousPitch,
                                  std::uint32_t previousWidth, std::uint32_t previousHeight,
                                  const std::uint8_t* current, std::int32_t currentPitch,
                                  std::uint32_t currentWidth, std::uint32_t currentHeight,
                                  std::uint32_t tileX, std::uint32_t tileY);

} // namespace vx::os::d3d11
