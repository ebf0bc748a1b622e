// UPnP search through the COM UPnP device finder. The toolchain has no declarations of the
// finder's interfaces, so they are declared here in the finder's own method order.

#include "os/UpnpSearch.h"

#include "os/Error.h"
#include "os/win32/AnsiText.h"

#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>
#include <unknwn.h>

// COM interfaces are released through Release, never deleted through a base pointer: a
// virtual destructor would add a slot that the finder does not have.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vx::os::upnp {

namespace {

// {E2085F28-FEB7-404A-B8E7-E659BDEAAA02}
constexpr CLSID ClsidDeviceFinder = {
    0xE2085F28, 0xFEB7, 0x404A, {0xB8, 0xE7, 0xE6, 0x59, 0xBD, 0xEA, 0xAA, 0x02}};
// {ADDA3D55-6F72-4319-BFF9-18600A539B10}
constexpr IID IidDeviceFinder = {
    0xADDA3D55, 0x6F72, 0x4319, {0xBF, 0xF9, 0x18, 0x60, 0x0A, 0x53, 0x9B, 0x10}};
// {415A984A-88B3-49F3-92AF-0508BEDF0D6C}
constexpr IID IidDeviceFinderCallback = {
    0x415A984A, 0x88B3, 0x49F3, {0x92, 0xAF, 0x05, 0x08, 0xBE, 0xDF, 0x0D, 0x6C}};
// {E7772804-3287-418E-9072-CF2B47238981}
constexpr IID IidDeviceDocumentAccess = {
    0xE7772804, 0x3287, 0x418E, {0x90, 0x72, 0xCF, 0x2B, 0x47, 0x23, 0x89, 0x81}};

struct IUPnPDevices;
struct IUPnPServices;

// Calls go by position in the virtual table, so the methods that nothing here calls must stay:
// removing or moving one would send the later calls to the wrong slot.
struct IUPnPDevice : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_IsRootDevice(VARIANT_BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RootDevice(IUPnPDevice** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentDevice(IUPnPDevice** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasChildren(VARIANT_BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Children(IUPnPDevices** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UniqueDeviceName(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FriendlyName(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Type(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PresentationURL(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ManufacturerName(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ManufacturerURL(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ModelName(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ModelNumber(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ModelURL(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UPC(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SerialNumber(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IconURL(BSTR encoding, LONG width, LONG height, LONG depth,
                                              BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Services(IUPnPServices** value) = 0;
};

// A separate interface that a device is asked for through QueryInterface; the document's address
// is not part of IUPnPDevice.
struct IUPnPDeviceDocumentAccess : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDocumentURL(BSTR* value) = 0;
};

// The finder calls these methods, so their order and signatures are fixed just as those of the
// interfaces called from here.
struct IUPnPDeviceFinderCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DeviceAdded(LONG findData, IUPnPDevice* device) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeviceRemoved(LONG findData, BSTR uniqueDeviceName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SearchComplete(LONG findData) = 0;
};

struct IUPnPDeviceFinder : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE FindByType(BSTR type, DWORD flags, IUPnPDevices** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAsyncFind(BSTR type, DWORD flags, IUnknown* callback,
                                                      LONG* findData) = 0;
    virtual HRESULT STDMETHODCALLTYPE StartAsyncFind(LONG findData) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelAsyncFind(LONG findData) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindByUDN(BSTR name, IUPnPDevice** found) = 0;
};

// Takes the length stored with the BSTR rather than searching for a terminator, so embedded nulls
// survive. A null BSTR gives an empty text. The argument is copied and not freed.
std::u16string textOf(BSTR text) {
    if (text == nullptr)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text), ::SysStringLen(text));
}

// Keeps one counted reference to the finder's device for its whole life, so a device can be kept
// after the callback that delivered it has returned.
class ComDevice final : public Device {
public:
    // The caller's pointer is only borrowed, so a reference is added here and given back in the
    // destructor.
    explicit ComDevice(IUPnPDevice* device) : device_(device) { device_->AddRef(); }
    ~ComDevice() override { device_->Release(); }

    // Each getter hands over a new BSTR, which is copied into value and freed at the end. When the
    // result is false, value is empty; an empty text that the device did supply still returns
    // true.
    bool text(Text which, std::u16string& value) const override {
        BSTR text = nullptr;
        // Stays a failure if which matches no case.
        HRESULT result = E_FAIL;
        switch (which) {
        case Text::UniqueDeviceName:
            result = device_->get_UniqueDeviceName(&text);
            break;
        case Text::DocumentUrl: {
            IUPnPDeviceDocumentAccess* access = nullptr;
            result =
                device_->QueryInterface(IidDeviceDocumentAccess, reinterpret_cast<void**>(&access));
            // If the device lacks this interface, the failed result carries on to the common exit
            // below, with text still null.
            if (SUCCEEDED(result) && access != nullptr) {
                result = access->GetDocumentURL(&text);
                access->Release();
            }
            break;
        }
        case Text::FriendlyName:
            result = device_->get_FriendlyName(&text);
            break;
        case Text::Description:
            result = device_->get_Description(&text);
            break;
        case Text::Type:
            result = device_->get_Type(&text);
            break;
        case Text::ManufacturerName:
            result = device_->get_ManufacturerName(&text);
            break;
        case Text::ManufacturerUrl:
            result = device_->get_ManufacturerURL(&text);
            break;
        case Text::Upc:
            result = device_->get_UPC(&text);
            break;
        case Text::ModelName:
            result = device_->get_ModelName(&text);
            break;
        case Text::ModelNumber:
            result = device_->get_ModelNumber(&text);
            break;
        case Text::ModelUrl:
            result = device_->get_ModelURL(&text);
            break;
        case Text::SerialNumber:
            result = device_->get_SerialNumber(&text);
            break;
        case Text::PresentationUrl:
            result = device_->get_PresentationURL(&text);
            break;
        }
        // A getter may succeed and still give no text, so both conditions are needed.
        const bool found = SUCCEEDED(result) && text != nullptr;
        value = found ? textOf(text) : std::u16string();
        if (text != nullptr)
            ::SysFreeString(text);
        return found;
    }

    // The return value says whether the device answered, and value holds the answer, false on
    // failure. The test is against VARIANT_FALSE because a COM true is -1, not 1.
    bool flag(Flag which, bool& value) const override {
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT result = which == Flag::IsRootDevice ? device_->get_IsRootDevice(&answer)
                                                           : device_->get_HasChildren(&answer);
        value = SUCCEEDED(result) && answer != VARIANT_FALSE;
        return SUCCEEDED(result);
    }

private:
    IUPnPDevice* device_;
};

// The object handed to the finder. It deletes itself when its last reference goes.
class FinderCallback final : public IUPnPDeviceFinderCallback {
public:
    explicit FinderCallback(SearchCallback& callback) : callback_(callback) {}

    // Knows only IUnknown and the finder's callback interface. The pointer given out carries a
    // reference of its own, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IidDeviceFinderCallback)) {
            *object = static_cast<IUPnPDeviceFinderCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(::InterlockedIncrement(&references_));
    }
    // The count is read from the decrement's result, because after the delete no member may be
    // touched.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // The search number is ignored, because each ComSearch makes its own callback object for its
    // single search.
    HRESULT STDMETHODCALLTYPE DeviceAdded(LONG, IUPnPDevice* device) override {
        if (device != nullptr)
            callback_.deviceAdded(std::make_shared<ComDevice>(device));
        return S_OK;
    }
    // The name still belongs to the finder, so it is copied and not freed.
    HRESULT STDMETHODCALLTYPE DeviceRemoved(LONG, BSTR uniqueDeviceName) override {
        callback_.deviceRemoved(textOf(uniqueDeviceName));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SearchComplete(LONG) override {
        callback_.searchComplete();
        return S_OK;
    }

private:
    // Private, so that only Release can end the object.
    ~FinderCallback() = default;

    // Not owned: the SearchCallback must outlive every call the finder can still make.
    SearchCallback& callback_;
    // Starts at zero, so the creator must call AddRef before handing the object out; otherwise the
    // finder's first matching Release would delete it.
    LONG references_ = 0;
};

// Owns everything one search needs. begin fills the members step by step, and the destructor
// undoes just the steps that were reached, so a search that failed halfway is simply destroyed.
class ComSearch final : public Search {
public:
    // The search is cancelled while the finder still exists, and every COM object is released
    // before COM is closed. CoUninitialize counts per thread, so this must run on the thread that
    // called begin.
    ~ComSearch() override {
        if (finder_ != nullptr) {
            if (started_)
                finder_->CancelAsyncFind(findData_);
            finder_->Release();
        }
        if (callback_ != nullptr)
            callback_->Release();
        if (type_ != nullptr)
            ::SysFreeString(type_);
        if (apartment_)
            ::CoUninitialize();
    }

    // Returns the first failing HRESULT and leaves the clean-up to the destructor.
    HRESULT begin(const std::string& deviceType, SearchCallback& callback) {
        HRESULT result = ::CoInitialize(nullptr);
        if (FAILED(result))
            return result;
        // Also set when COM was already initialised on this thread: that call returns S_FALSE,
        // which is a success and needs its own CoUninitialize. A refused call must not be
        // balanced, hence the return above.
        apartment_ = true;
        std::wstring wide;
        // A text the code page cannot convert fails as an allocation would.
        if (win32_backend::ansiToWide(deviceType, wide, CP_THREAD_ACP))
            type_ = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (type_ == nullptr)
            return E_OUTOFMEMORY;
        result = ::CoCreateInstance(ClsidDeviceFinder, nullptr, CLSCTX_INPROC_SERVER,
                                    IidDeviceFinder, reinterpret_cast<void**>(&finder_));
        if (FAILED(result))
            return result;
        callback_ = new FinderCallback(callback);
        // This object's own reference, held until the destructor, whatever the finder does with
        // its references.
        callback_->AddRef();
        result = finder_->CreateAsyncFind(type_, 0, callback_, &findData_);
        if (FAILED(result))
            return result;
        // Set before the start, so that a find which was created but would not start is cancelled
        // too.
        started_ = true;
        return finder_->StartAsyncFind(findData_);
    }

private:
    BSTR type_ = nullptr;
    IUPnPDeviceFinder* finder_ = nullptr;
    FinderCallback* callback_ = nullptr;
    LONG findData_ = 0;
    bool started_ = false;
    bool apartment_ = false;
};

} // namespace

// Makes the same conversion as begin, with the calling thread's code page, so a type refused here
// would fail there with E_OUTOFMEMORY.
bool isSearchableType(const std::string& deviceType) {
    std::wstring wide;
    return win32_backend::ansiToWide(deviceType, wide, CP_THREAD_ACP);
}

// error receives the HRESULT on success as well. On failure the half-built search is destroyed on
// return, which releases whatever begin had acquired.
std::unique_ptr<Search> Search::start(const std::string& deviceType, SearchCallback& callback,
                                      std::uint32_t& error) {
    auto search = std::make_unique<ComSearch>();
    const HRESULT result = search->begin(deviceType, callback);
    error = static_cast<std::uint32_t>(result);
    if (FAILED(result))
        return nullptr;
    return search;
}

// The system gives a thread its message queue when it first asks for messages. Until then
// PostThreadMessageW fails, so this must run before another thread calls postQuit for this one.
// Nothing is removed from the queue.
void createThreadQueue() {
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

void destroyThreadQueue() {}

// Does not wait: an empty queue gives false.
bool takeQuit() {
    MSG message;
    return ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && message.message == WM_QUIT;
}

// COM delivers calls into a single-threaded apartment as window messages, so callbacks from other
// threads arrive only while messages are dispatched. GetMessageW returns 0 for WM_QUIT and -1 on
// an error, and both end the loop.
void runUntilQuit() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
}

bool postQuit(std::uint32_t threadId) {
    if (::PostThreadMessageW(threadId, WM_QUIT, 0, 0))
        return true;
    setLastError(::GetLastError());
    return false;
}

} // namespace vx::os::upnp
