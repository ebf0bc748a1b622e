// The UPnP responder of the Linux backend's test hooks: announces one root device from a
// thread of its own.

#include "os/Testing.h"

#include <libgupnp/gupnp.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vx::os {

namespace testing {

// Announces one root device on the loopback interface, with its GUPnP objects living on a thread
// that runs its own main loop. The constructor starts that thread and waits until serve reports
// that setup has ended, well or not. From then on other threads do not touch the device:
// withdrawing and quitting are passed to the loop as callbacks. The mutex guards the ready and
// announced flags, and the destructor joins the thread before it frees the state.
struct UpnpResponder::State {
    std::mutex lock;
    std::condition_variable changed;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GUPnPContext* upnp = nullptr;
    GUPnPRootDevice* device = nullptr;
    bool ready = false;
    bool announced = false;
    std::string folder;
    std::thread thread;
};

namespace {

// Runs on the loop's thread. The device is null when the setup failed, and withdrawing then does
// nothing.
gboolean withdrawOnLoop(gpointer data) {
    auto* state = static_cast<UpnpResponder::State*>(data);
    if (state->device != nullptr)
        gupnp_root_device_set_available(state->device, FALSE);
    return G_SOURCE_REMOVE;
}

gboolean quitLoop(gpointer data) {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

void serve(UpnpResponder::State* state, std::string type, std::string udn, std::string name) {
    // Pushed before any GUPnP object is made, since these attach to the thread-default context
    // that the loop will run.
    g_main_context_push_thread_default(state->context);
    GError* failure = nullptr;
    state->upnp = gupnp_context_new_full("lo", nullptr, 0, GSSDP_UDA_VERSION_1_0, &failure);
    if (state->upnp != nullptr) {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char folder[] = "/tmp/vextrel-upnp-XXXXXX";
        if (::mkdtemp(folder) != nullptr) {
            state->folder = folder;
            // The stream is a temporary that closes at the end of the statement, so the document
            // is complete on disk before the device is created from it.
            std::ofstream(state->folder + "/description.xml")
                << "<?xml version=\"1.0\"?>\n"
                   "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                   "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
                << "<deviceType>" << type << "</deviceType><friendlyName>" << name
                << "</friendlyName><manufacturer>Vextrel</manufacturer>"
                   "<modelName>Responder</modelName><modelNumber>1</modelNumber>"
                << "<UDN>" << udn << "</UDN></device></root>\n";
            state->device = gupnp_root_device_new(state->upnp, "description.xml",
                                                  state->folder.c_str(), &failure);
            if (state->device != nullptr)
                gupnp_root_device_set_available(state->device, TRUE);
        }
    }
    if (failure != nullptr) {
        std::fprintf(stderr, "UPnP responder: %s\n", failure->message);
        g_error_free(failure);
    }
    {
        std::lock_guard guard(state->lock);
        // Set after a failure too, or the constructor would wait forever. The outcome is in
        // announced.
        state->ready = true;
        state->announced = state->device != nullptr;
    }
    state->changed.notify_all();
    g_main_loop_run(state->loop);
    // The device goes before its context, and both on the thread that used them. The loop below
    // then runs the work their release left behind before the context is popped.
    if (state->device != nullptr)
        g_object_unref(state->device);
    if (state->upnp != nullptr)
        g_object_unref(state->upnp);
    while (g_main_context_iteration(state->context, FALSE)) {
    }
    g_main_context_pop_thread_default(state->context);
    if (!state->folder.empty()) {
        ::unlink((state->folder + "/description.xml").c_str());
        ::rmdir(state->folder.c_str());
    }
}

} // namespace

UpnpResponder::UpnpResponder(const std::string& deviceType, const std::string& uniqueDeviceName,
                             const std::string& friendlyName)
    : state_(new State) {
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    state_->thread = std::thread(serve, state_, deviceType, uniqueDeviceName, friendlyName);
    std::unique_lock guard(state_->lock);
    // The predicate covers the case where the thread has notified before this wait begins.
    state_->changed.wait(guard, [this] { return state_->ready; });
}

UpnpResponder::~UpnpResponder() {
    // The quit is queued and runs inside the loop, so it also works if the thread has not yet
    // reached g_main_loop_run. Called directly at that moment, it would be forgotten.
    g_main_context_invoke(state_->context, quitLoop, state_->loop);
    state_->thread.join();
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
    delete state_;
}

// Tells whether the setup succeeded. It stays true after withdraw.
bool UpnpResponder::announced() const {
    std::lock_guard guard(state_->lock);
    return state_->announced;
}

// Returns without waiting for the loop to carry the withdrawal out.
void UpnpResponder::withdraw() {
    g_main_context_invoke(state_->context, withdrawOnLoop, state_);
}

} // namespace testing
} // namespace vx::os
