#pragma once
// The loader of the add-on library: where the library comes from, the built-in dummy that
// answers every call while the library is missing, the retry of the real library every ten
// seconds, its unload when the library asks its clients to let go, and the one listener told
// when the real library has come and when it is about to go.
//
// Entries are bound by name into a table after the library is loaded, and to the dummies
// otherwise. The library is only ever loaded from an absolute path chosen by the program (its
// own folder), never from a path that a user could plant in the registry, and only after the
// trust check of that file has passed.
//
// Not thread-safe: one thread drives the loader (polls it and calls the entries).

#include "monitor-tools/annex/AnnexApi.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace vx::annex {

enum ApiDllLoadState : int {
    ApiLoadPending = 0,
    ApiLoaded = 1,
    UnLoadPending = 2,
    DummyApiLoaded = 3,
};
// The state's name; a value outside the enumeration as its number.
std::ostream& operator<<(std::ostream& stream, ApiDllLoadState state);

// Decides whether a library file may be loaded into the program.
class ILibraryTrust {
public:
    virtual ~ILibraryTrust() = default;
    // 0 when the file at that absolute path may be loaded, otherwise the reason's error code.
    virtual std::uint32_t check(const std::string& path) const = 0;
};

class LoadNotifiable;

struct LoaderSettings {
    // Absolute path of the library file; empty: no library, the dummy answers.
    std::string libraryPath;
    const ILibraryTrust* trust = nullptr;
    // Milliseconds of elapsed time; the retry interval is measured with it.
    std::function<std::uint64_t()> clock;
};

class ApiDllLoader {
public:
    static constexpr std::uint64_t RetryIntervalMs = 10000;

    // Becomes the process's loader (the one that the entry calls and listeners use) until it is
    // destroyed; only one exists at a time.
    explicit ApiDllLoader(LoaderSettings settings);
    ~ApiDllLoader();
    ApiDllLoader(const ApiDllLoader&) = delete;
    ApiDllLoader& operator=(const ApiDllLoader&) = delete;

    // Advances the state machine; called once per pass of the client's pump.
    void poll();
    ApiDllLoadState state() const { return state_; }
    // Asks for the library to be let go at the next poll.
    void requestUnload();
    const AnnexApiTable& api() const { return table_; }

    // The one listener; a second one replaces the first (and fails a check).
    void setListener(LoadNotifiable* listener);

private:
    void bindAll();
    bool bindLibrary();
    void bindDummies();
    void unloadLibrary();
    void setState(ApiDllLoadState state);

    LoaderSettings settings_;
    ApiDllLoadState state_ = ApiLoadPending;
    std::uint64_t dummyTimeStamp_ = 0;
    void* library_ = nullptr;
    AnnexApiTable table_{};
    LoadNotifiable* listener_ = nullptr;
};

// The process's loader, or null before one exists.
ApiDllLoader* currentApiDllLoader();
// The entries of the process's loader; the dummies while there is none.
const AnnexApiTable& annexApi();

// The loader's operations on the process's loader (no loader: nothing, ApiLoadPending).
void pollApiDll();
ApiDllLoadState getApiDllLoadState();
void RequestUnloadApiDll();

// Listener of the process's loader: registered while it exists.
class LoadNotifiable {
public:
    virtual ~LoadNotifiable();
    // After the state has become ApiLoaded.
    virtual void onApiLoaded() = 0;
    // Before the library is unloaded on its own request.
    virtual void onApiUnload() = 0;

protected:
    LoadNotifiable();
    LoadNotifiable(const LoadNotifiable&) = delete;
    LoadNotifiable& operator=(const LoadNotifiable&) = delete;
};

// A missing library (the dummy's -8) is not a failed call: 0 then, the result otherwise.
std::int32_t noDllAsOk(std::int32_t result);

} // namespace vx::annex
