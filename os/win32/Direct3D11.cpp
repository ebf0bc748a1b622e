// Direct3D 11 of the system: the runtime library loaded from the system directory by its full
// path, and the COM interfaces behind the platform layer's objects. The tile-difference program
// is compiled at run time from its source by the system's shader compiler, loaded the same way;
// without one the device offers no program and the compute path is refused by its caller.

#include "os/Direct3D11.h"

#include "os/Error.h"

#include <windows.h>

#include <d3d11.h>
#include <d3dcompiler.h>

#include <cstring>
#include <string>

namespace vx::os::d3d11 {

namespace {

using CreateDeviceEntry = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT,
                                           const D3D_FEATURE_LEVEL*, UINT, UINT, ID3D11Device**,
                                           D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
using CompileEntry = HRESULT(WINAPI*)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*,
                                      ID3DInclude*, LPCSTR, LPCSTR, UINT, UINT, ID3DBlob**,
                                      ID3DBlob**);

// Counts differing colour channels per tile of 64 by 64 texels. A group handles one tile and each
// of its 64 threads one row; group (2, 1) covers columns 128 to 191 and rows 64 to 127 and writes
// element tilesInX + 2. The row counts are then folded in halves, 32, 16 and so on down to 1,
// until counts[0] holds the total. The barriers keep a thread from adding a count that is still
// being written. Equal tiles give 0, and the highest count is 64 * 64 * 4 = 16384.
const char tileDifferenceSource[] = R"(
Texture2D<float4> Buffer0 : register(t0);
Texture2D<float4> Buffer1 : register(t1);
RWStructuredBuffer<int> BufferOut : register(u0);
cbuffer consts : register(b0) { uint tilesInX; };
groupshared uint counts[64];
[numthreads(1, 64, 1)]
void main(uint3 group : SV_GroupID, uint3 thread : SV_GroupThreadID) {
    uint y = group.y * 64 + thread.y;
    uint sum = 0;
    for (uint i = 0; i < 64; ++i) {
        int3 at = int3(group.x * 64 + i, y, 0);
        uint4 differ = (uint4)(Buffer0.Load(at) != Buffer1.Load(at));
        sum += differ.x + differ.y + differ.z + differ.w;
    }
    counts[thread.y] = sum;
    GroupMemoryBarrierWithGroupSync();
    for (uint step = 32; step > 0; step >>= 1) {
        if (thread.y < step)
            counts[thread.y] += counts[thread.y + step];
        GroupMemoryBarrierWithGroupSync();
    }
    if (thread.y == 0)
        BufferOut[group.y * tilesInX + group.x] = (int)counts[0];
}
)";

// Builds a full path such as C:\Windows\System32\d3d11.dll, so that a library of the same name
// elsewhere on the search path is not picked up. An empty result means failure.
std::wstring systemLibraryPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    // A buffer that is too small makes the call return the size it needs, so a length of MAX_PATH
    // or more means the folder was not filled in.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length).append(L"\\").append(name);
}

// Owns one module for as long as anything made from it lives.
class Module {
public:
    explicit Module(HMODULE module) : module_(module) {}
    ~Module() {
        if (module_ != nullptr)
            ::FreeLibrary(module_);
    }
    // A copy would free the same module twice; sharing goes through shared_ptr instead.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

std::shared_ptr<Module> loadSystemModule(const wchar_t* name) {
    const std::wstring path = systemLibraryPath(name);
    if (path.empty())
        return nullptr;
    // This flag makes the library's own dependencies be looked up from its folder, and it requires
    // the absolute path built above.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        return nullptr;
    return std::make_shared<Module>(module);
}

// Gives up one reference and clears the pointer, so calling it again on the same variable does
// nothing.
template <class Com> void releaseCom(Com*& com) {
    if (com != nullptr) {
        com->Release();
        com = nullptr;
    }
}

// Each object holds one reference to its COM interface and keeps the runtime's module loaded.
template <class Base, class Com> class Wrapped : public Base {
public:
    // Takes over the reference the creating call returned, without adding one, so the caller must
    // not release it.
    Wrapped(Com* com, std::shared_ptr<Module> module) : com_(com), module_(std::move(module)) {}
    // The interface is released in the destructor's body, before the members are destroyed. Its
    // code lies in the module, so the module has to be still loaded at that point.
    ~Wrapped() override { releaseCom(com_); }
    Wrapped(const Wrapped&) = delete;
    Wrapped& operator=(const Wrapped&) = delete;
    // The pointer is borrowed: it is valid only while this object lives.
    Com* com() const { return com_; }

private:
    Com* com_;
    std::shared_ptr<Module> module_;
};

using WinBuffer = Wrapped<Buffer, ID3D11Buffer>;
using WinResourceView = Wrapped<ShaderResourceView, ID3D11ShaderResourceView>;
using WinAccessView = Wrapped<UnorderedAccessView, ID3D11UnorderedAccessView>;
using WinShader = Wrapped<ComputeShader, ID3D11ComputeShader>;
using WinQuery = Wrapped<Query, ID3D11Query>;

class WinTexture : public Wrapped<Texture2D, ID3D11Texture2D> {
public:
    using Wrapped::Wrapped;
    TextureDesc describe() const override {
        D3D11_TEXTURE2D_DESC desc{};
        com()->GetDesc(&desc);
        TextureDesc out;
        out.width = desc.Width;
        out.height = desc.Height;
        out.mipLevels = desc.MipLevels;
        out.arraySize = desc.ArraySize;
        out.format = static_cast<std::uint32_t>(desc.Format);
        // The layer's enumerators are cast, not translated, so their numbers have to match the
        // platform's.
        out.usage = static_cast<Usage>(desc.Usage);
        out.bindFlags = desc.BindFlags;
        out.cpuAccess = desc.CPUAccessFlags;
        out.miscFlags = desc.MiscFlags;
        return out;
    }
};

// Finds the COM interface behind a resource by its real type. An object that is neither of this
// backend's two resource classes gives null, which callers have to handle. No reference is added.
ID3D11Resource* comResource(Resource& resource) {
    if (auto* texture = dynamic_cast<WinTexture*>(&resource))
        return texture->com();
    if (auto* buffer = dynamic_cast<WinBuffer*>(&resource))
        return buffer->com();
    return nullptr;
}

// The methods that make objects share one contract: the output is emptied first, the platform's
// result is returned as it is, and the output is filled only when the call succeeded and delivered
// an interface. Each new object also shares the module, so it may outlive the device object.
class WinDevice : public Device {
public:
    WinDevice(ID3D11Device* device, std::shared_ptr<Module> module)
        : device_(device), module_(std::move(module)) {}
    ~WinDevice() override { releaseCom(device_); }
    WinDevice(const WinDevice&) = delete;
    WinDevice& operator=(const WinDevice&) = delete;

    Result createBuffer(const BufferDesc& desc, const void* initial,
                        std::shared_ptr<Buffer>& buffer) override {
        buffer.reset();
        D3D11_BUFFER_DESC d{};
        d.ByteWidth = desc.byteWidth;
        d.Usage = static_cast<D3D11_USAGE>(desc.usage);
        d.BindFlags = desc.bindFlags;
        d.CPUAccessFlags = desc.cpuAccess;
        d.MiscFlags = desc.miscFlags;
        d.StructureByteStride = desc.structureStride;
        D3D11_SUBRESOURCE_DATA data{};
        data.pSysMem = initial;
        data.SysMemPitch = desc.byteWidth;
        ID3D11Buffer* made = nullptr;
        const HRESULT result =
            device_->CreateBuffer(&d, initial != nullptr ? &data : nullptr, &made);
        if (SUCCEEDED(result) && made != nullptr)
            buffer = std::make_shared<WinBuffer>(made, module_);
        return result;
    }

    Result createTexture2D(const TextureDesc& desc, std::shared_ptr<Texture2D>& texture) override {
        texture.reset();
        D3D11_TEXTURE2D_DESC d{};
        d.Width = desc.width;
        d.Height = desc.height;
        d.MipLevels = desc.mipLevels;
        d.ArraySize = desc.arraySize;
        d.Format = static_cast<DXGI_FORMAT>(desc.format);
        // One sample per texel means no multisampling; the zero left by the initialiser would be
        // refused.
        d.SampleDesc.Count = 1;
        d.Usage = static_cast<D3D11_USAGE>(desc.usage);
        d.BindFlags = desc.bindFlags;
        d.CPUAccessFlags = desc.cpuAccess;
        d.MiscFlags = desc.miscFlags;
        ID3D11Texture2D* made = nullptr;
        const HRESULT result = device_->CreateTexture2D(&d, nullptr, &made);
        if (SUCCEEDED(result) && made != nullptr)
            texture = std::make_shared<WinTexture>(made, module_);
        return result;
    }

    Result createShaderResourceView(Texture2D& texture, std::uint32_t format,
                                    std::shared_ptr<ShaderResourceView>& view) override {
        view.reset();
        // A texture of another implementation has no COM interface to offer and is refused before
        // the platform is called.
        auto* win = dynamic_cast<WinTexture*>(&texture);
        if (win == nullptr)
            return InvalidArgument;
        D3D11_SHADER_RESOURCE_VIEW_DESC d{};
        // The view's format may differ from the texture's when the texture was created with a
        // typeless format of the same family.
        d.Format = static_cast<DXGI_FORMAT>(format);
        d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        d.Texture2D.MostDetailedMip = 0;
        // The view shows only the largest mip level, whatever number the texture has.
        d.Texture2D.MipLevels = 1;
        ID3D11ShaderResourceView* made = nullptr;
        const HRESULT result = device_->CreateShaderResourceView(win->com(), &d, &made);
        if (SUCCEEDED(result) && made != nullptr)
            view = std::make_shared<WinResourceView>(made, module_);
        return result;
    }

    Result createUnorderedAccessView(Buffer& buffer, std::uint32_t first, std::uint32_t count,
                                     std::shared_ptr<UnorderedAccessView>& view) override {
        view.reset();
        auto* win = dynamic_cast<WinBuffer*>(&buffer);
        if (win == nullptr)
            return InvalidArgument;
        D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
        // A structured buffer's view must have no format, because the element size comes from the
        // buffer's stride.
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        // Both values count elements, not bytes: with a stride of 4, first 2 and count 3 cover
        // bytes 8 to 19.
        d.Buffer.FirstElement = first;
        d.Buffer.NumElements = count;
        ID3D11UnorderedAccessView* made = nullptr;
        const HRESULT result = device_->CreateUnorderedAccessView(win->com(), &d, &made);
        if (SUCCEEDED(result) && made != nullptr)
            view = std::make_shared<WinAccessView>(made, module_);
        return result;
    }

    Result createComputeShader(const std::vector<std::uint8_t>& bytecode,
                               std::shared_ptr<ComputeShader>& shader) override {
        shader.reset();
        // tileDifferenceProgram reports failure by an empty program, which is stopped here.
        if (bytecode.empty())
            return InvalidArgument;
        ID3D11ComputeShader* made = nullptr;
        const HRESULT result =
            device_->CreateComputeShader(bytecode.data(), bytecode.size(), nullptr, &made);
        if (SUCCEEDED(result) && made != nullptr)
            shader = std::make_shared<WinShader>(made, module_);
        return result;
    }

    // An event query tells when the GPU has finished the commands issued before it. It is set by
    // end alone and polled with getData; event queries do not take begin.
    Result createEventQuery(std::shared_ptr<Query>& query) override {
        query.reset();
        D3D11_QUERY_DESC d{};
        d.Query = D3D11_QUERY_EVENT;
        ID3D11Query* made = nullptr;
        const HRESULT result = device_->CreateQuery(&d, &made);
        if (SUCCEEDED(result) && made != nullptr)
            query = std::make_shared<WinQuery>(made, module_);
        return result;
    }

    // This option concerns hardware of feature level 10, where compute shaders are optional. A
    // failed query counts as not supported.
    Result checkComputeShaders4x(bool& supported) override {
        D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS options{};
        const HRESULT result = device_->CheckFeatureSupport(D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS,
                                                            &options, sizeof options);
        supported = SUCCEEDED(result) &&
                    options.ComputeShaders_Plus_RawAndStructuredBuffers_Via_Shader_4_x != FALSE;
        return result;
    }

    Result openSharedResource(std::uint64_t handle, std::shared_ptr<Texture2D>& texture) override {
        texture.reset();
        ID3D11Texture2D* opened = nullptr;
        // The handle travels as 64 bits and is narrowed to the pointer size of this process.
        // Asking for the texture interface makes the call fail when the shared resource is
        // something else.
        const HRESULT result = device_->OpenSharedResource(
            reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)),
            __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&opened));
        if (SUCCEEDED(result) && opened != nullptr)
            texture = std::make_shared<WinTexture>(opened, module_);
        return result;
    }

    // The platform's levels are numbered in ascending order, 0xA000 for 10.0 and 0xB000 for 11.0,
    // so they can be compared directly.
    std::uint32_t featureLevel() override {
        return static_cast<std::uint32_t>(device_->GetFeatureLevel());
    }

    // Compiles on every call, so a caller that needs the program again should keep the bytes. A
    // missing compiler, a missing entry point or a failed compilation gives an empty vector.
    std::vector<std::uint8_t> tileDifferenceProgram() override {
        // Loaded for this call only. The blobs come from this library, so they are released below
        // before the function returns and the module goes.
        std::shared_ptr<Module> compiler = loadSystemModule(L"d3dcompiler_47.dll");
        if (!compiler)
            return {};
        auto compile = reinterpret_cast<CompileEntry>(
            reinterpret_cast<void (*)()>(::GetProcAddress(compiler->get(), "D3DCompile")));
        if (compile == nullptr)
            return {};
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        // The length leaves out the string's terminating zero. The cs_5_0 target yields a program
        // that needs a device of feature level 11.0.
        const HRESULT result =
            compile(tileDifferenceSource, sizeof tileDifferenceSource - 1, "TileDifference",
                    nullptr, nullptr, "main", "cs_5_0", 0, 0, &code, &errors);
        // The compiler can return messages even on success, so this blob is released whatever the
        // result.
        releaseCom(errors);
        std::vector<std::uint8_t> bytes;
        if (SUCCEEDED(result) && code != nullptr) {
            const auto* begin = static_cast<const std::uint8_t*>(code->GetBufferPointer());
            // The bytes are copied because the pointer leads into the blob, which is released
            // next.
            bytes.assign(begin, begin + code->GetBufferSize());
        }
        releaseCom(code);
        return bytes;
    }

private:
    ID3D11Device* device_;
    std::shared_ptr<Module> module_;
};

// Wraps the immediate context. Views, shaders, queries and constant buffers are cast without a
// check, so they must come from this backend's device; resources for copying and mapping go
// through comResource, which does check.
class WinContext : public DeviceContext {
public:
    WinContext(ID3D11DeviceContext* context, std::shared_ptr<Module> module)
        : context_(context), module_(std::move(module)) {}
    ~WinContext() override { releaseCom(context_); }
    WinContext(const WinContext&) = delete;
    WinContext& operator=(const WinContext&) = delete;

    // Does nothing when either object is foreign, and reports nothing. The platform expects two
    // resources of the same type and size, with compatible formats.
    void copyResource(Resource& destination, Resource& source) override {
        ID3D11Resource* to = comResource(destination);
        ID3D11Resource* from = comResource(source);
        if (to != nullptr && from != nullptr)
            context_->CopyResource(to, from);
    }

    void clearUnorderedAccessViewUint(UnorderedAccessView& view,
                                      const std::uint32_t (&values)[4]) override {
        const UINT words[4] = {values[0], values[1], values[2], values[3]};
        // The integer form writes the values' bits as they are, with no conversion to the view's
        // format.
        context_->ClearUnorderedAccessViewUint(static_cast<WinAccessView&>(view).com(), words);
    }

    void csSetShaderResources(std::uint32_t first,
                              const std::vector<ShaderResourceView*>& views) override {
        std::vector<ID3D11ShaderResourceView*> com;
        // Null entries are kept as null, which empties their slots: two nulls from first 0 clear
        // t0 and t1. A resource must be unbound as input this way before it can be bound as
        // output.
        for (ShaderResourceView* view : views)
            com.push_back(view != nullptr ? static_cast<WinResourceView*>(view)->com() : nullptr);
        context_->CSSetShaderResources(first, static_cast<UINT>(com.size()), com.data());
    }

    void csSetUnorderedAccessViews(std::uint32_t first,
                                   const std::vector<UnorderedAccessView*>& views) override {
        std::vector<ID3D11UnorderedAccessView*> com;
        for (UnorderedAccessView* view : views)
            com.push_back(view != nullptr ? static_cast<WinAccessView*>(view)->com() : nullptr);
        // The last argument would set the hidden counters of append and consume buffers; null
        // leaves it out.
        context_->CSSetUnorderedAccessViews(first, static_cast<UINT>(com.size()), com.data(),
                                            nullptr);
    }

    Result map(Resource& resource, MapKind kind, Mapped& mapped) override {
        // Cleared first, so a failed call leaves a null data pointer, not one from an earlier
        // mapping.
        mapped = Mapped{};
        ID3D11Resource* com = comResource(resource);
        if (com == nullptr)
            return InvalidArgument;
        D3D11_MAPPED_SUBRESOURCE out{};
        // Maps the first subresource. With no flags, a read waits until the GPU has finished with
        // the resource.
        const HRESULT result = context_->Map(com, 0, static_cast<D3D11_MAP>(kind), 0, &out);
        if (SUCCEEDED(result)) {
            mapped.data = out.pData;
            // Rows may be padded, so a reader has to step by this pitch and not by width times
            // texel size.
            mapped.rowPitch = out.RowPitch;
            mapped.depthPitch = out.DepthPitch;
        }
        return result;
    }

    // Each successful map needs this call before the GPU can use the resource again.
    void unmap(Resource& resource) override {
        if (ID3D11Resource* com = comResource(resource))
            context_->Unmap(com, 0);
    }

    void csSetConstantBuffers(std::uint32_t first, const std::vector<Buffer*>& buffers) override {
        std::vector<ID3D11Buffer*> com;
        for (Buffer* buffer : buffers)
            com.push_back(buffer != nullptr ? static_cast<WinBuffer*>(buffer)->com() : nullptr);
        context_->CSSetConstantBuffers(first, static_cast<UINT>(com.size()), com.data());
    }

    // Null takes the current shader off the compute stage.
    void csSetShader(ComputeShader* shader) override {
        context_->CSSetShader(shader != nullptr ? static_cast<WinShader*>(shader)->com() : nullptr,
                              nullptr, 0);
    }

    void begin(Query& query) override { context_->Begin(static_cast<WinQuery&>(query).com()); }
    void end(Query& query) override { context_->End(static_cast<WinQuery&>(query).com()); }
    Result getData(Query& query) override {
        // Without a buffer this only asks whether the query is done. S_OK means finished and
        // S_FALSE still pending; both count as success codes, so a caller has to compare with
        // S_OK. Flags 0 let the call flush queued commands, without which a polling loop might not
        // end.
        return context_->GetData(static_cast<WinQuery&>(query).com(), nullptr, 0, 0);
    }
    // The numbers count groups, not texels. For the tile program a picture of 1920 by 1080 takes
    // 30 by 17 groups, since 1080 / 64 is rounded up. Texels beyond the bottom edge load as zero
    // from both textures and so count as equal.
    void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) override {
        context_->Dispatch(x, y, z);
    }
    void flush() override { context_->Flush(); }

private:
    ID3D11DeviceContext* context_;
    std::shared_ptr<Module> module_;
};

// Keeps the module next to the entry point taken from it, because the pointer is good only while
// the library is loaded.
class WinRuntime : public Runtime {
public:
    WinRuntime(std::shared_ptr<Module> module, CreateDeviceEntry create)
        : module_(std::move(module)), create_(create) {}

    Result createDevice(std::shared_ptr<Device>& device,
                        std::shared_ptr<DeviceContext>& context) override {
        device.reset();
        context.reset();
        // Listed by preference: the platform takes the first level the hardware supports and fails
        // when it supports none of them.
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0};
        ID3D11Device* made = nullptr;
        ID3D11DeviceContext* immediate = nullptr;
        D3D_FEATURE_LEVEL reached{};
        const HRESULT result =
            create_(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED,
                    levels, 3, D3D11_SDK_VERSION, &made, &reached, &immediate);
        // Either interface may be missing, so whatever did arrive is released. A success code
        // without both objects becomes Fail, so a caller never sees success with an empty output.
        if (FAILED(result) || made == nullptr || immediate == nullptr) {
            releaseCom(made);
            releaseCom(immediate);
            return FAILED(result) ? result : Fail;
        }
        device = std::make_shared<WinDevice>(made, module_);
        context = std::make_shared<WinContext>(immediate, module_);
        return Ok;
    }

private:
    std::shared_ptr<Module> module_;
    CreateDeviceEntry create_;
};

} // namespace

// Loads the library and finds its one entry point without creating a device yet. The failure text
// is written only when null is returned.
std::shared_ptr<Runtime> openRuntime(std::string& failure) {
    std::shared_ptr<Module> module = loadSystemModule(L"d3d11.dll");
    if (!module) {
        failure = "d3d11.dll cannot be loaded from the system directory";
        return nullptr;
    }
    auto create = reinterpret_cast<CreateDeviceEntry>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module->get(), "D3D11CreateDevice")));
    // On this path the local shared pointer is the module's sole owner, so returning unloads the
    // library again.
    if (create == nullptr) {
        failure = "d3d11.dll has no D3D11CreateDevice";
        return nullptr;
    }
    return std::make_shared<WinRuntime>(std::move(module), create);
}

} // namespace vx::os::d3d11
