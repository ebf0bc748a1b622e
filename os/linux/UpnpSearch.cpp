// UPnP search over GUPnP: one context and control point per IPv4 interface (or per interface
// the tests name), all on the searching thread's own main context. A thread's "message queue"
// is that main context with a quit flag beside it.

#include "os/UpnpSearch.h"

#include "os/Error.h"
#include "os/Thread.h"
#include "os/linux/UpnpInterfaces.h"

#include <libgupnp/gupnp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ifaddrs.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <vector>

namespace vx::os {

namespace {
// Searches for UPnP devices on the calling thread's GLib main context and reports those that come
// and go to a SearchCallback. The thread must call createThreadQueue before Search::start, which
// takes the thread-default context. Signals are then delivered while that context is iterated, as
// takeQuit and runUntilQuit do. Two process-wide objects, each with its own mutex, hold the shared
// state: the interface choice, and the map from thread id to context and quit flag through which
// postQuit reaches another thread.
struct InterfaceChoice {
    std::mutex lock;
    std::vector<std::string> names;

    static InterfaceChoice& instance() {
        static InterfaceChoice choice;
        return choice;
    }
};
} // namespace

namespace linux_backend {

std::vector<std::string> upnpInterfaces() {
    {
        InterfaceChoice& choice = InterfaceChoice::instance();
        std::lock_guard guard(choice.lock);
        // A chosen list is returned as it is, without a check that the interfaces exist or are up.
        // An empty list means that nothing was chosen, so the system is asked.
        if (!choice.names.empty())
            return choice.names;
    }
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    // A failure looks like a machine without interfaces: the list is empty, and Search::start then
    // fails with E_FAIL.
    if (::getifaddrs(&list) != 0)
        return names;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The address is null for an interface that has none, so it is tested before its family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_MULTICAST) == 0)
            continue;
        // getifaddrs gives one entry per address. An interface with two IPv4 addresses must still
        // be listed once, or the search would open two contexts on it.
        if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
            names.emplace_back(entry->ifa_name);
    }
    ::freeifaddrs(list);
    return names;
}

void chooseUpnpInterfaces(const std::vector<std::string>& names) {
    InterfaceChoice& choice = InterfaceChoice::instance();
    std::lock_guard guard(choice.lock);
    choice.names = names;
}

} // namespace linux_backend

namespace linux_backend::upnp {

namespace {

// Guarded by Queues::lock. The quit is a flag and not a count, so two posts before the thread
// looks end only one run.
struct ThreadQueue {
    GMainContext* context = nullptr;
    bool quit = false;
};

struct Queues {
    std::mutex lock;
    std::map<std::uint32_t, ThreadQueue> threads;

    static Queues& instance() {
        // Allocated once and not destroyed at exit, so a thread that still runs during shutdown
        // can take the lock.
        static Queues* queues = new Queues;
        return *queues;
    }
};

// Null and text that is not valid UTF-8 both give an empty string.
std::u16string utf16Of(const char* text) {
    std::u16string result;
    if (text == nullptr)
        return result;
    glong length = 0;
    gunichar2* converted = g_utf8_to_utf16(text, -1, nullptr, &length, nullptr);
    if (converted == nullptr)
        return result;
    // The length counts UTF-16 units without the final zero, so a character above U+FFFF counts as
    // two.
    result.assign(reinterpret_cast<const char16_t*>(converted), static_cast<std::size_t>(length));
    g_free(converted);
    return result;
}

class GupnpDevice final : public os::upnp::Device {
public:
    // Takes a reference of its own, which the destructor drops, so the device may be kept after
    // the signal that brought the proxy has returned.
    explicit GupnpDevice(GUPnPDeviceInfo* info) : info_(GUPNP_DEVICE_INFO(g_object_ref(info))) {}
    ~GupnpDevice() override { g_object_unref(info_); }

    bool text(os::upnp::Text which, std::u16string& value) const override {
        using os::upnp::Text;
        // The first getters give texts the device keeps, the others new ones to free.
        const char* kept = nullptr;
        char* owned = nullptr;
        switch (which) {
        case Text::UniqueDeviceName:
            kept = gupnp_device_info_get_udn(info_);
            break;
        case Text::DocumentUrl:
            kept = gupnp_device_info_get_location(info_);
            break;
        case Text::Type:
            kept = gupnp_device_info_get_device_type(info_);
            break;
        case Text::FriendlyName:
            owned = gupnp_device_info_get_friendly_name(info_);
            break;
        case Text::Description:
            owned = gupnp_device_info_get_model_description(info_);
            break;
        case Text::ManufacturerName:
            owned = gupnp_device_info_get_manufacturer(info_);
            break;
        case Text::ManufacturerUrl:
            owned = gupnp_device_info_get_manufacturer_url(info_);
            break;
        case Text::Upc:
            owned = gupnp_device_info_get_upc(info_);
            break;
        case Text::ModelName:
            owned = gupnp_device_info_get_model_name(info_);
            break;
        case Text::ModelNumber:
            owned = gupnp_device_info_get_model_number(info_);
            break;
        case Text::ModelUrl:
            owned = gupnp_device_info_get_model_url(info_);
            break;
        case Text::SerialNumber:
            owned = gupnp_device_info_get_serial_number(info_);
            break;
        case Text::PresentationUrl:
            owned = gupnp_device_info_get_presentation_url(info_);
            break;
        }
        // The switch sets at most one of the two pointers. The text is converted before the free,
        // and g_free ignores null, so texts the device keeps are not released here.
        const char* found = owned != nullptr ? owned : kept;
        value = utf16Of(found);
        g_free(owned);
        return found != nullptr;
    }

    bool flag(os::upnp::Flag which, bool& value) const override {
        if (which == os::upnp::Flag::HasChildren) {
            // The call returns a new list with a reference on each child, so both the list and the
            // references have to be released. An empty GList is a null pointer.
            GList* children = gupnp_device_info_list_devices(info_);
            value = children != nullptr;
            g_list_free_full(children, g_object_unref);
            return true;
        }
        // GUPnP's device proxies do not tell a root device from an embedded one.
        value = false;
        return false;
    }

private:
    GUPnPDeviceInfo* info_;
};

class GupnpSearch final : public os::upnp::Search {
public:
    // The context is referenced because the destructor still iterates it. The callback is only
    // borrowed and must outlive the search.
    GupnpSearch(GMainContext* context, os::upnp::SearchCallback& callback)
        : context_(g_main_context_ref(context)), callback_(callback) {}

    ~GupnpSearch() override {
        // The order matters: with the handlers gone first, nothing that happens during the
        // teardown can call back into this object. The control points are released before the
        // contexts they were made on.
        for (GUPnPControlPoint* point : points_) {
            g_signal_handlers_disconnect_by_data(point, this);
            gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(point), FALSE);
            g_object_unref(point);
        }
        for (GUPnPContext* context : contexts_)
            g_object_unref(context);
        // Lets what the released objects scheduled run down.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_unref(context_);
    }

    // Starts the search on one interface. It can be called repeatedly, and a failure leaves the
    // interfaces added earlier running.
    bool add(const std::string& interfaceName, const std::string& deviceType,
             std::uint32_t& error) {
        GError* failure = nullptr;
        // No address and port 0 leave both for GUPnP to pick on the named interface.
        GUPnPContext* context = gupnp_context_new_full(interfaceName.c_str(), nullptr, 0,
                                                       GSSDP_UDA_VERSION_1_0, &failure);
        if (context == nullptr) {
            error = 0x80004005; // E_FAIL
            if (failure != nullptr)
                g_error_free(failure);
            return false;
        }
        // Context and control point are stored as soon as they exist, which hands their references
        // to the destructor.
        contexts_.push_back(context);
        GUPnPControlPoint* point = gupnp_control_point_new(context, deviceType.c_str());
        points_.push_back(point);
        g_signal_connect(point, "device-proxy-available", G_CALLBACK(&GupnpSearch::available),
                         this);
        g_signal_connect(point, "device-proxy-unavailable", G_CALLBACK(&GupnpSearch::unavailable),
                         this);
        // Activation comes after both handlers are connected, so no device is reported before
        // someone listens.
        gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(point), TRUE);
        return true;
    }

private:
    // The signal only lends the proxy, and the wrapper adds the reference that keeps it. The
    // search itself arrives as the user data given to g_signal_connect.
    static void available(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
        static_cast<GupnpSearch*>(self)->callback_.deviceAdded(
            std::make_shared<GupnpDevice>(GUPNP_DEVICE_INFO(proxy)));
    }
    // Only the unique device name is passed on, so the receiver has to match it with the
    // UniqueDeviceName text of a device added before.
    static void unavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
        static_cast<GupnpSearch*>(self)->callback_.deviceRemoved(
            utf16Of(gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy))));
    }

    GMainContext* context_;
    os::upnp::SearchCallback& callback_;
    std::vector<GUPnPContext*> contexts_;
    std::vector<GUPnPControlPoint*> points_;
};

// The caller must hold queues.lock, and may use the returned pointer only while holding it. Null
// means that the thread has no queue.
ThreadQueue* queueOfCallingThread(Queues& queues) {
    const auto found = queues.threads.find(currentThreadId());
    return found == queues.threads.end() ? nullptr : &found->second;
}

} // namespace

} // namespace linux_backend::upnp

namespace upnp {

namespace lu = linux_backend::upnp;

// Tests only that the bytes are UTF-8, not that they form a device type. An empty string passes,
// while a zero byte inside the string does not.
bool isSearchableType(const std::string& deviceType) {
    return g_utf8_validate(deviceType.data(), static_cast<gssize>(deviceType.size()), nullptr);
}

std::unique_ptr<Search> Search::start(const std::string& deviceType, SearchCallback& callback,
                                      std::uint32_t& error) {
    // Null unless a context was pushed on this thread, which createThreadQueue does.
    GMainContext* context = g_main_context_get_thread_default();
    if (context == nullptr) {
        error = 0x8000FFFF; // E_UNEXPECTED: no queue on this thread
        return nullptr;
    }
    auto search = std::make_unique<lu::GupnpSearch>(context, callback);
    bool any = false;
    // Set before the loop so that an empty interface list also ends in an error.
    error = 0x80004005;
    // add stands left of the || so that it runs for every interface even after one has succeeded.
    // If the first of two fails and the second works, the search starts and the error is cleared
    // below.
    for (const std::string& name : linux_backend::upnpInterfaces())
        any = search->add(name, deviceType, error) || any;
    if (!any)
        return nullptr;
    error = 0;
    return search;
}

// Must run on the thread that will search, and be paired with destroyThreadQueue on that same
// thread, since GLib keeps its stack of default contexts per thread.
void createThreadQueue() {
    lu::Queues& queues = lu::Queues::instance();
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::lock_guard guard(queues.lock);
    // A quit posted before the queue existed stays.
    lu::ThreadQueue& queue = queues.threads[currentThreadId()];
    queue.context = context;
}

void destroyThreadQueue() {
    lu::Queues& queues = lu::Queues::instance();
    GMainContext* context = nullptr;
    {
        std::lock_guard guard(queues.lock);
        const auto found = queues.threads.find(currentThreadId());
        if (found == queues.threads.end())
            return;
        // The entry leaves the map under the lock, so postQuit can no longer find the context by
        // the time it is released below. GLib expects the popped context to be the one pushed
        // last.
        context = found->second.context;
        queues.threads.erase(found);
    }
    if (context != nullptr) {
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
}

// One polling step: it either consumes a pending quit and returns true, or dispatches what is
// ready without waiting and returns false. A quit posted during that dispatch is seen by the next
// call.
bool takeQuit() {
    lu::Queues& queues = lu::Queues::instance();
    GMainContext* context = nullptr;
    {
        std::lock_guard guard(queues.lock);
        lu::ThreadQueue* queue = lu::queueOfCallingThread(queues);
        if (queue == nullptr)
            return false;
        if (queue->quit) {
            queue->quit = false;
            return true;
        }
        // Only the pointer is copied under the lock. The iteration runs after the lock is
        // released, because a callback may call postQuit, which takes the same non-recursive
        // mutex.
        context = queue->context;
    }
    if (context != nullptr)
        g_main_context_iteration(context, FALSE);
    return false;
}

void runUntilQuit() {
    lu::Queues& queues = lu::Queues::instance();
    for (;;) {
        GMainContext* context = nullptr;
        {
            std::lock_guard guard(queues.lock);
            lu::ThreadQueue* queue = lu::queueOfCallingThread(queues);
            // A thread without a queue returns at once, as it could never be sent a quit.
            // Otherwise the flag is cleared, so a later run starts afresh.
            if (queue == nullptr || queue->quit) {
                if (queue != nullptr)
                    queue->quit = false;
                return;
            }
            context = queue->context;
        }
        // Blocks until something happens. If the quit is posted after the check above but before
        // the wait begins, the wakeup stays pending in the context and ends the wait, so it is not
        // lost.
        g_main_context_iteration(context, TRUE);
    }
}

bool postQuit(std::uint32_t threadId) {
    lu::Queues& queues = lu::Queues::instance();
    std::lock_guard guard(queues.lock);
    const auto found = queues.threads.find(threadId);
    if (found == queues.threads.end()) {
        setLastError(1444); // ERROR_INVALID_THREAD_ID
        return false;
    }
    found->second.quit = true;
    // The wakeup happens under the lock, which keeps destroyThreadQueue on the other thread from
    // releasing the context meanwhile.
    if (found->second.context != nullptr)
        g_main_context_wakeup(found->second.context);
    return true;
}

} // namespace upnp
} // namespace vx::os
