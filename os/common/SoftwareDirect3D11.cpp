// The software Direct3D 11 device: resources are host memory, the immediate context carries
// its operations out at once, and the one compute program it knows is the tile difference.

#include "os/Direct3D11.h"
#include "os/common/SharedSurfaceTable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace vx::os::d3d11 {

namespace {

// The bytecode by which the software device knows its program.
const std::vector<std::uint8_t>& softwareProgramTag() {
    // tileDifferenceProgram hands out these bytes and createComputeShader compares against all of
    // them, so both must go on using this one table.
    static const std::vector<std::uint8_t> tag = {'V', 'X', 'S', 'W', 'T', 'I', 'L', 'E',
                                                  'D', 'I', 'F', 'F', 0,   0,   0,   1};
    return tag;
}

class SoftBuffer : public Buffer {
public:
    // Without initial data the bytes start as zeros. Otherwise `initial` must point to at least
    // desc.byteWidth readable bytes, since that many are copied.
    SoftBuffer(const BufferDesc& desc, const void* initial) : desc_(desc), bytes_(desc.byteWidth) {
        if (initial != nullptr)
            std::memcpy(bytes_.data(), initial, bytes_.size());
    }
    BufferDesc desc_;
    std::vector<std::uint8_t> bytes_;
};

// Either owns its pixels or views host memory that was shared under a handle.
class SoftTexture : public Texture2D {
public:
    // Four bytes per pixel in rows without padding. The width is widened to size_t before
    // multiplying, so that where size_t has 64 bits a large texture's size does not wrap at 32
    // bits.
    explicit SoftTexture(const TextureDesc& desc)
        : desc_(desc), owned_(std::size_t{desc.width} * desc.height * 4),
          pitch_(static_cast<std::int32_t>(desc.width * 4)) {}
    // Copies no pixels: the host's memory must stay valid for as long as this texture is read. The
    // pitch is the host's and may be larger than width * 4.
    SoftTexture(const TextureDesc& desc, const SharedSurface& shared)
        : desc_(desc), view_(static_cast<const std::uint8_t*>(shared.pixels)),
          pitch_(shared.pitch) {}

    TextureDesc describe() const override { return desc_; }
    const std::uint8_t* pixels() const { return view_ != nullptr ? view_ : owned_.data(); }
    // Null for a texture that views host memory, where owned_ stays empty. copyResource and map
    // use this to refuse writing into a shared surface.
    std::uint8_t* writable() { return owned_.empty() ? nullptr : owned_.data(); }
    std::int32_t pitch() const { return pitch_; }

    TextureDesc desc_;
    std::vector<std::uint8_t> owned_;
    const std::uint8_t* view_ = nullptr;
    std::int32_t pitch_;
};

class SoftResourceView : public ShaderResourceView {
public:
    // Holds a plain reference, so the texture must outlive the view.
    explicit SoftResourceView(SoftTexture& texture) : texture_(texture) {}
    SoftTexture& texture_;
};

class SoftAccessView : public UnorderedAccessView {
public:
    // `first` and `count` are in elements of 4 bytes, not in bytes. createUnorderedAccessView has
    // checked the range against the buffer, and the clear relies on that.
    SoftAccessView(SoftBuffer& buffer, std::uint32_t first, std::uint32_t count)
        : buffer_(buffer), first_(first), count_(count) {}
    SoftBuffer& buffer_;
    std::uint32_t first_;
    std::uint32_t count_;
};

class SoftShader : public ComputeShader {};
class SoftQuery : public Query {};

class SoftRuntime;

class SoftDevice : public Device {
public:
    explicit SoftDevice(std::shared_ptr<const Runtime> runtime) : runtime_(std::move(runtime)) {}

    Result createBuffer(const BufferDesc& desc, const void* initial,
                        std::shared_ptr<Buffer>& buffer) override {
        buffer.reset();
        // The stride is tested for 0 before it divides. A structured buffer must hold whole
        // elements: 12 bytes with a stride of 4 pass, 10 bytes are refused because 2 are left
        // over. A staging buffer may not be bound to the pipeline.
        if (desc.byteWidth == 0 ||
            ((desc.miscFlags & misc::BufferStructured) != 0 &&
             (desc.structureStride == 0 || desc.byteWidth % desc.structureStride != 0)) ||
            (desc.usage == Usage::Staging && desc.bindFlags != 0))
            return InvalidArgument;
        buffer = std::make_shared<SoftBuffer>(desc, initial);
        return Ok;
    }

    Result createTexture2D(const TextureDesc& desc, std::shared_ptr<Texture2D>& texture) override {
        texture.reset();
        // Everything below counts on 4 bytes per pixel, hence the single accepted format. Refusing
        // empty sizes also keeps owned_ non-empty, which writable() takes as the sign of an owning
        // texture.
        if (desc.width == 0 || desc.height == 0 || desc.format != FormatB8G8R8A8 ||
            (desc.usage == Usage::Staging && desc.bindFlags != 0))
            return InvalidArgument;
        texture = std::make_shared<SoftTexture>(desc);
        return Ok;
    }

    Result createShaderResourceView(Texture2D& texture, std::uint32_t format,
                                    std::shared_ptr<ShaderResourceView>& view) override {
        view.reset();
        auto* soft = dynamic_cast<SoftTexture*>(&texture);
        if (soft == nullptr || format != FormatB8G8R8A8)
            return InvalidArgument;
        view = std::make_shared<SoftResourceView>(*soft);
        return Ok;
    }

    Result createUnorderedAccessView(Buffer& buffer, std::uint32_t first, std::uint32_t count,
                                     std::shared_ptr<UnorderedAccessView>& view) override {
        view.reset();
        auto* soft = dynamic_cast<SoftBuffer*>(&buffer);
        // The sum is made in 64 bits, so a huge `first` cannot wrap round and pass. A 64-byte
        // buffer has 16 elements: first 8 with count 8 is accepted, with count 9 it is refused.
        if (soft == nullptr || soft->desc_.structureStride != 4 ||
            std::uint64_t{first} + count > soft->bytes_.size() / 4)
            return InvalidArgument;
        view = std::make_shared<SoftAccessView>(*soft, first, count);
        return Ok;
    }

    Result createComputeShader(const std::vector<std::uint8_t>& bytecode,
                               std::shared_ptr<ComputeShader>& shader) override {
        shader.reset();
        if (bytecode != softwareProgramTag())
            return InvalidArgument;
        shader = std::make_shared<SoftShader>();
        return Ok;
    }

    Result createEventQuery(std::shared_ptr<Query>& query) override {
        query = std::make_shared<SoftQuery>();
        return Ok;
    }

    Result checkComputeShaders4x(bool& supported) override {
        supported = true;
        return Ok;
    }

    Result openSharedResource(std::uint64_t handle, std::shared_ptr<Texture2D>& texture) override {
        texture.reset();
        SharedSurfaceTable& table = sharedSurfaceTable();
        // The lock covers the lookup and the copying of the entry's fields into the texture. A
        // later withdrawal of the handle therefore stops new openings but does not touch textures
        // already opened, which go on reading the host's pixels.
        std::lock_guard<std::mutex> lock(table.lock);
        const auto found = table.surfaces.find(handle);
        if (found == table.surfaces.end())
            return InvalidArgument;
        TextureDesc desc;
        desc.width = found->second.width;
        desc.height = found->second.height;
        desc.bindFlags = bind::ShaderResource;
        texture = std::make_shared<SoftTexture>(desc, found->second);
        return Ok;
    }

    std::uint32_t featureLevel() override { return Level11_0; }

    std::vector<std::uint8_t> tileDifferenceProgram() override { return softwareProgramTag(); }

private:
    // Keeps the runtime for as long as anything made from it lives.
    std::shared_ptr<const Runtime> runtime_;
};

// The setters just record bindings; dispatch reads them and does the work before it returns.
// Copies and clears are likewise finished on return, which is why flush, begin and end have
// nothing to do.
class SoftContext : public DeviceContext {
public:
    explicit SoftContext(std::shared_ptr<const Runtime> runtime) : runtime_(std::move(runtime)) {}

    void copyResource(Resource& destination, Resource& source) override {
        if (auto* to = dynamic_cast<SoftTexture*>(&destination)) {
            auto* from = dynamic_cast<SoftTexture*>(&source);
            // Returns no result, so a source of another kind or size, or a destination that views
            // host memory, leaves the destination unchanged.
            if (from == nullptr || to->writable() == nullptr ||
                to->desc_.width != from->desc_.width || to->desc_.height != from->desc_.height)
                return;
            // Copies row by row because the pitches can differ. At width 100 a row has 400 bytes;
            // with a source pitch of 512, row 2 is read from offset 1024 and written at offset
            // 800. The offsets are signed, so a negative pitch steps backwards through memory.
            for (std::uint32_t y = 0; y < to->desc_.height; ++y)
                std::memcpy(to->writable() + std::int64_t{y} * to->pitch(),
                            from->pixels() + std::int64_t{y} * from->pitch(),
                            std::size_t{to->desc_.width} * 4);
            return;
        }
        auto* to = dynamic_cast<SoftBuffer*>(&destination);
        auto* from = dynamic_cast<SoftBuffer*>(&source);
        if (to != nullptr && from != nullptr && to->bytes_.size() == from->bytes_.size())
            to->bytes_ = from->bytes_;
    }

    void clearUnorderedAccessViewUint(UnorderedAccessView& view,
                                      const std::uint32_t (&values)[4]) override {
        auto& soft = static_cast<SoftAccessView&>(view);
        // Elements are 4 bytes wide, so just the first of the four values is used. The loop stays
        // within the view's range and leaves the rest of the buffer alone.
        for (std::uint32_t i = 0; i < soft.count_; ++i)
            std::memcpy(soft.buffer_.bytes_.data() + (std::size_t{soft.first_} + i) * 4, &values[0],
                        4);
    }

    void csSetShaderResources(std::uint32_t first,
                              const std::vector<ShaderResourceView*>& views) override {
        for (std::size_t i = 0; i < views.size(); ++i) {
            // Slot 0 is the previous picture and slot 1 the current one, as dispatch reads them;
            // higher slots are ignored. A null entry unbinds its slot. The cast is unchecked, so
            // the views must come from this software device.
            if (first + i < 2)
                inputs_[first + i] = static_cast<SoftResourceView*>(views[i]);
        }
    }

    void csSetUnorderedAccessViews(std::uint32_t first,
                                   const std::vector<UnorderedAccessView*>& views) override {
        // An empty list leaves the present output bound; a list whose first entry is null unbinds
        // it.
        if (first == 0 && !views.empty())
            output_ = static_cast<SoftAccessView*>(views[0]);
    }

    // Hands out a pointer straight into the resource's storage, whatever the map kind. Writes
    // through it take effect at once, so unmap has nothing to copy back, and the pointer is good
    // only while the resource lives.
    Result map(Resource& resource, MapKind, Mapped& mapped) override {
        mapped = Mapped{};
        if (auto* texture = dynamic_cast<SoftTexture*>(&resource)) {
            if (texture->desc_.usage != Usage::Staging || texture->writable() == nullptr)
                return InvalidArgument;
            mapped.data = texture->writable();
            mapped.rowPitch = static_cast<std::uint32_t>(texture->pitch());
            mapped.depthPitch = mapped.rowPitch * texture->desc_.height;
            return Ok;
        }
        auto* buffer = dynamic_cast<SoftBuffer*>(&resource);
        // Unlike textures, which must be staging, a buffer can be mapped with any usage except the
        // default one.
        if (buffer == nullptr || buffer->desc_.usage == Usage::Default)
            return InvalidArgument;
        mapped.data = buffer->bytes_.data();
        mapped.rowPitch = buffer->desc_.byteWidth;
        mapped.depthPitch = buffer->desc_.byteWidth;
        return Ok;
    }

    void unmap(Resource&) override {}

    void csSetConstantBuffers(std::uint32_t first, const std::vector<Buffer*>& buffers) override {
        if (first == 0 && !buffers.empty())
            constants_ = static_cast<SoftBuffer*>(buffers[0]);
    }

    void csSetShader(ComputeShader* shader) override { shader_ = shader; }
    void begin(Query&) override {}
    void end(Query&) override {}
    // Answers Ok at once, because work given to the context before the query has already been
    // carried out.
    Result getData(Query&) override { return Ok; }

    // Runs the tile difference for every group; unbound inputs or outputs do nothing, as a
    // device drops a dispatch that reads or writes nothing.
    void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) override {
        // The constant buffer must hold at least the 4 bytes read below. z matters only in being 0
        // or not: the groups run once, not once per z.
        if (shader_ == nullptr || inputs_[0] == nullptr || inputs_[1] == nullptr ||
            output_ == nullptr || constants_ == nullptr || constants_->bytes_.size() < 4 || z == 0)
            return;
        std::uint32_t tilesInX = 0;
        std::memcpy(&tilesInX, constants_->bytes_.data(), 4);
        const SoftTexture& previous = inputs_[0]->texture_;
        const SoftTexture& current = inputs_[1]->texture_;
        for (std::uint32_t gy = 0; gy < y; ++gy) {
            for (std::uint32_t gx = 0; gx < x; ++gx) {
                // Results lie row by row, and the row length comes from the constant buffer, not
                // from x. With 20 tiles in a row, group (3, 2) writes element 2 * 20 + 3 = 43.
                const std::uint64_t element = std::uint64_t{gy} * tilesInX + gx;
                // Groups past the end of the view are skipped, which keeps the write below inside
                // the buffer.
                if (element >= output_->count_)
                    continue;
                const std::uint32_t count =
                    tileDifferenceCount(previous.pixels(), previous.pitch(), previous.desc_.width,
                                        previous.desc_.height, current.pixels(), current.pitch(),
                                        current.desc_.width, current.desc_.height, gx, gy);
                // `element` counts from the start of the view, so first_ is added before scaling
                // to bytes: first_ 10 and element 43 write at byte 212.
                std::memcpy(output_->buffer_.bytes_.data() + (output_->first_ + element) * 4,
                            &count, 4);
            }
        }
    }

    void flush() override {}

private:
    std::shared_ptr<const Runtime> runtime_;
    // The bindings are plain pointers that own nothing. Whatever is bound must stay alive until it
    // is replaced or no further dispatch follows.
    SoftResourceView* inputs_[2] = {nullptr, nullptr};
    SoftAccessView* output_ = nullptr;
    SoftBuffer* constants_ = nullptr;
    ComputeShader* shader_ = nullptr;
};

class SoftRuntime : public Runtime, public std::enable_shared_from_this<SoftRuntime> {
public:
    Result createDevice(std::shared_ptr<Device>& device,
                        std::shared_ptr<DeviceContext>& context) override {
        // shared_from_this needs the runtime to be held by a shared_ptr already, as
        // openSoftwareRuntime arranges. Device and context each keep a share of it.
        device = std::make_shared<SoftDevice>(shared_from_this());
        context = std::make_shared<SoftContext>(shared_from_this());
        return Ok;
    }
};

} // namespace

std::shared_ptr<Runtime> openSoftwareRuntime() {
    return std::make_shared<SoftRuntime>();
}

void shareHostSurface(std::uint64_t handle, const void* pixels, std::uint32_t width,
                      std::uint32_t height, std::int32_t pitch) {
    SharedSurfaceTable& table = sharedSurfaceTable();
    std::lock_guard<std::mutex> lock(table.lock);
    // Sharing a handle again replaces its entry. Only the pointer is stored, so the host keeps
    // ownership of the pixels.
    table.surfaces[handle] = SharedSurface{pixels, width, height, pitch};
}

void withdrawHostSurface(std::uint64_t handle) {
    SharedSurfaceTable& table = sharedSurfaceTable();
    std::lock_guard<std::mutex> lock(table.lock);
    table.surfaces.erase(handle);
}

// Counts differing channel bytes, not pixels, in one tile of 64 by 64, so the result runs from 0
// to 64 * 64 * 4 = 16384. The two pictures may differ in size and pitch.
std::uint32_t tileDifferenceCount(const std::uint8_t* previous, std::int32_t previousPitch,
                                  std::uint32_t previousWidth, std::uint32_t previousHeight,
                                  const std::uint8_t* current, std::int32_t currentPitch,
                                  std::uint32_t currentWidth, std::uint32_t currentHeight,
                                  std::uint32_t tileX, std::uint32_t tileY) {
    std::uint32_t count = 0;
    // Tile (2, 1) covers x 128 to 191 and y 64 to 127. The 64-bit product keeps large tile numbers
    // from wrapping back into the picture.
    const std::uint64_t x0 = std::uint64_t{tileX} * 64;
    const std::uint64_t y0 = std::uint64_t{tileY} * 64;
    for (std::uint64_t y = y0; y < y0 + 64; ++y) {
        for (std::uint64_t x = x0; x < x0 + 64; ++x) {
            const bool inPrevious = x < previousWidth && y < previousHeight;
            const bool inCurrent = x < currentWidth && y < currentHeight;
            // A pixel outside both pictures adds nothing, so tiles cut by the edge need no special
            // case. A pixel in just one picture is compared with zeros: with channel bytes 0, 0,
            // 0, 255 it adds 1.
            if (!inPrevious && !inCurrent)
                continue;
            for (std::uint32_t channel = 0; channel < 4; ++channel) {
                const std::uint8_t a = inPrevious
                                           ? previous[static_cast<std::int64_t>(y) * previousPitch +
                                                      static_cast<std::int64_t>(x) * 4 + channel]
                                           : 0;
                const std::uint8_t b = inCurrent
                                           ? current[static_cast<std::int64_t>(y) * currentPitch +
                                                     static_cast<std::int64_t>(x) * 4 + channel]
                                           : 0;
                count += a != b ? 1 : 0;
            }
        }
    }
    return count;
}

} // namespace vx::os::d3d11
