/*
 * Runs the state machine that decides whether library calls reach the real add-on library or the
 * built-in dummies. poll() drives it: a pending load tries the library and falls back to the
 * dummies, which are kept for a retry interval before the next try. An unload request only marks
 * the state, and the next poll tells the listener, frees the library and binds the dummies. The
 * free functions at the end work on the one registered loader, so it has to exist before any
 * listener is constructed.
 */
#include "monitor-tools/annex/ApiDllLoader.h"

#include "monitor-tools/annex/AnnexEntries.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/DummyApi.h"
#include "os/DynamicLibrary.h"
#include "os/Error.h"

#include <iomanip>

namespace vx::annex {

namespace {
ApiDllLoader* processLoader = nullptr;
} // namespace

std::ostream& operator<<(std::ostream& stream, ApiDllLoadState state) {
    switch (state) {
    case ApiLoadPending:
        return stream << "ApiLoadPending";
    case ApiLoaded:
        return stream << "ApiLoaded";
    case UnLoadPending:
        return stream << "UnLoadPending";
    case DummyApiLoaded:
        return stream << "DummyApiLoaded";
    }
    return stream << static_cast<int>(state);
}

// Starts on the dummies, so entries can be called before the first poll. The settings need a
// clock, since entering DummyApiLoaded calls it.
ApiDllLoader::ApiDllLoader(LoaderSettings settings)
    : settings_(std::move(settings)), table_(dummyApiTable()) {
    VX_ANNEX_CHECK(processLoader == nullptr);
    processLoader = this;
}

ApiDllLoader::~ApiDllLoader() {
    unloadLibrary();
    if (processLoader == this)
        processLoader = nullptr;
}

void ApiDllLoader::setListener(LoadNotifiable* listener) {
    VX_ANNEX_CHECK(listener_ == nullptr || listener == nullptr);
    listener_ = listener;
}

void ApiDllLoader::poll() {
    switch (state_) {
    case ApiLoadPending:
        bindAll();
        break;
    case ApiLoaded:
        break;
    case UnLoadPending:
        // The listener goes first, while the table still points into the library, so that it can
        // unregister its callbacks there.
        if (listener_ != nullptr)
            listener_->onApiUnload();
        unloadLibrary();
        // The state is still UnLoadPending, so bindAll() skips the library and takes the dummies;
        // a reload waits for the retry interval.
        bindAll();
        VX_ANNEX_CHECK(state_ == DummyApiLoaded);
        break;
    case DummyApiLoaded:
        // With a stamp of 5000 the next try comes at 15000, not at 14999.
        if (settings_.clock() - dummyTimeStamp_ < RetryIntervalMs)
            break;
        // bindAll() tries the library only from a loading state. Leaving DummyApiLoaded also lets
        // a failed try enter it again, which renews the time stamp; otherwise every later poll
        // would retry at once.
        setState(ApiLoadPending);
        bindAll();
        break;
    }
}

void ApiDllLoader::requestUnload() {
    // Only the state changes here, so a library callback can ask for the unload while the
    // library's code is still running.
    if (state_ == ApiLoadPending || state_ == ApiLoaded) {
        setState(UnLoadPending);
        return;
    }
    diagnostics() << "Bad state transition requested in RequestUnloadApiDll(), current state is:"
                  << state_ << std::endl;
}

// The real library while the state allows it and it is there, trusted and complete; the
// dummies otherwise.
void ApiDllLoader::bindAll() {
    if ((state_ == ApiLoadPending || state_ == ApiLoaded) && bindLibrary()) {
        setState(ApiLoaded);
    } else {
        bindDummies();
        setState(DummyApiLoaded);
    }
    VX_ANNEX_CHECK(state_ == DummyApiLoaded || state_ == ApiLoaded);
}

bool ApiDllLoader::bindLibrary() {
    const std::string& path = settings_.libraryPath;
    if (path.empty())
        return false;
    if (settings_.trust == nullptr) {
        diagnostics() << "AnnexApi.dll at " << path << " not loaded: no trust check" << std::endl;
        return false;
    }
    // Has to come before the load, because loading a library can already run its initialisation
    // code.
    if (const std::uint32_t refusal = settings_.trust->check(path); refusal != 0) {
        diagnostics() << "AnnexApi.dll at " << path << " not loaded: its signature check failed (0x"
                      << std::hex << std::uppercase << refusal << std::dec << std::nouppercase
                      << ")" << std::endl;
        return false;
    }
    library_ = os::loadLibrary(path);
    if (library_ == nullptr) {
        diagnostics() << "AnnexApi.dll at " << path << " not loaded (error " << os::lastError()
                      << ")" << std::endl;
        return false;
    }
    // Filled aside and copied to table_ only when complete, so a failed try leaves the dummies in
    // place.
    AnnexApiTable bound{};
    const char* missing = nullptr;
#define VX_ANNEX_BIND(name)                                                                        \
    if (void* entry = os::findLibraryEntry(library_, #name); entry != nullptr)                     \
        bound.name = reinterpret_cast<decltype(bound.name)>(entry);                                \
    else if (missing == nullptr)                                                                   \
        missing = #name;
    // Expands to one lookup per listed entry, using the name both as the export to find and as the
    // table field to fill. Only the first missing name is kept for the message.
    VX_ANNEX_ENTRIES(VX_ANNEX_BIND)
#undef VX_ANNEX_BIND
    // A library without one of the entries is treated as missing: a table with a hole would
    // only fail later, inside a call.
    if (missing != nullptr) {
        diagnostics() << "AnnexApi.dll at " << path << " has no entry " << missing
                      << ", using the dummy" << std::endl;
        os::freeLibrary(library_);
        library_ = nullptr;
        return false;
    }
    table_ = bound;
    return true;
}

void ApiDllLoader::bindDummies() {
    table_ = dummyApiTable();
}

void ApiDllLoader::unloadLibrary() {
    // The table is switched before the library is freed, so no entry is left pointing into
    // unloaded code.
    table_ = dummyApiTable();
    if (library_ != nullptr) {
        os::freeLibrary(library_);
        library_ = nullptr;
    }
}

void ApiDllLoader::setState(ApiDllLoadState state) {
    if (state == state_)
        return;
    diagnostics() << "ApiDllLoadState: " << state_ << " -> " << state << std::endl;
    // Stored before the listener is called, so that it already sees ApiLoaded; bindLibrary() has
    // filled the table by then, and its calls reach the real library.
    state_ = state;
    if (state == DummyApiLoaded)
        dummyTimeStamp_ = settings_.clock();
    if (state == ApiLoaded && listener_ != nullptr)
        listener_->onApiLoaded();
}

ApiDllLoader* currentApiDllLoader() {
    return processLoader;
}

const AnnexApiTable& annexApi() {
    // The reference is to the loader's own table, whose contents change with each binding, and
    // must not outlive the loader.
    return processLoader != nullptr ? processLoader->api() : dummyApiTable();
}

void pollApiDll() {
    if (processLoader != nullptr)
        processLoader->poll();
}

ApiDllLoadState getApiDllLoadState() {
    return processLoader != nullptr ? processLoader->state() : ApiLoadPending;
}

void RequestUnloadApiDll() {
    if (processLoader != nullptr)
        processLoader->requestUnload();
}

LoadNotifiable::LoadNotifiable() {
    VX_ANNEX_CHECK(processLoader != nullptr);
    // Only stores the pointer: a listener constructed when the library is already loaded gets no
    // onApiLoaded() for it and has to look at the state itself.
    if (processLoader != nullptr)
        processLoader->setListener(this);
}

LoadNotifiable::~LoadNotifiable() {
    if (processLoader != nullptr)
        processLoader->setListener(nullptr);
}

std::int32_t noDllAsOk(std::int32_t result) {
    // Only -8 is turned into 0; other negative results still count as failures.
    return result == NoApiDll ? 0 : result;
}

} // namespace vx::annex
