// A model of the window manager's part that hidden windows use: per-process window classes,
// windows owned by their creating thread, and per-thread queues of posted and sent messages.

#include "os/Window.h"
#include "os/linux/WindowBroadcast.h"
#include "os/linux/WindowModel.h"

#include "os/Error.h"
#include "os/Resources.h"
#include "os/Thread.h"

#include <cstring>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vx::os::window {

namespace {

struct WindowClass {
    WindowProcedure procedure = nullptr;
    // Whether the class has its icons: its icon group was among the executable's resources.
    bool hasIcons = false;
};

// A message in transit between threads. It lives on the sender's stack in sendMessage and the
// queue holds only a pointer, so the receiver must not touch it once it has set done and released
// the lock.
struct SentMessage {
    Message message;
    std::intptr_t result = 0;
    bool done = false;
};

// The one condition variable serves both directions: it wakes the owning thread for new messages
// and the senders whose message is done. Hence notify_all, and waiters that check their own
// condition again.
struct ThreadQueue {
    std::deque<Message> posted;
    std::deque<SentMessage*> sent;
    std::condition_variable changed;
};

// The procedure is copied from the class at creation, so a window goes on working after its class
// is unregistered.
struct ModelWindow {
    WindowProcedure procedure = nullptr;
    void* userData = nullptr;
    // Messages for the window go to this thread's queue, and only this thread may destroy it.
    std::thread::id owner;
    bool topLevel = false;
    std::u16string className;
};

// The lock guards the maps and also the contents of the queues. It is not recursive, so it must be
// released before a window procedure is called, since procedures call back into these functions.
struct WindowWorld {
    std::mutex lock;
    std::map<std::pair<ModuleHandle, std::u16string>, WindowClass> classes;
    std::map<WindowHandle, ModelWindow> windows;
    std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
    // The queue of a thread by its numeric id; a reused id names the newest thread.
    std::map<std::uint32_t, std::shared_ptr<ThreadQueue>> queuesById;
    // Raised by 4 before each use, so the first handle is 0x1004; a destroyed window's handle is
    // not given out again.
    std::uintptr_t nextWindow = 0x1000;
};

WindowWorld& world() {
    static WindowWorld instance;
    return instance;
}

// The caller must hold the world's lock. The queue is made on first request, which may come from
// another thread that sends or posts to a window of this one.
std::shared_ptr<ThreadQueue> queueOf(std::thread::id thread) {
    auto& slot = world().queues[thread];
    if (!slot) {
        slot = std::make_shared<ThreadQueue>();
    }
    // A new thread may reuse an ended one's thread object id with another numeric id, or the
    // other way round: the numeric id is bound anew at every call of the thread itself.
    if (thread == std::this_thread::get_id())
        world().queuesById[currentThreadId()] = slot;
    return slot;
}

// Its address travels as the lParam of WmNcCreate. It sits on createWindow's stack, so it may be
// read only while that message is handled.
struct CreationBlock {
    void* creationParameter;
};

// Only the address matters: it serves as a unique, non-null module handle.
int executableModuleMarker;

constexpr int GroupIconType = 14;
constexpr int AcceleratorType = 9;

// One entry of an accelerator table resource, as the resource compiler writes it.
struct AcceleratorKey {
    std::uint16_t flags = 0;
    std::uint16_t key = 0;
    std::uint16_t command = 0;
};
constexpr std::uint16_t AcceleratorVirtualKey = 0x01;
constexpr std::uint16_t AcceleratorAlt = 0x10;
// Marks the final entry of a table; loadAccelerators keeps that entry and reads no further.
constexpr std::uint16_t AcceleratorLast = 0x80;

struct AcceleratorTableModel {
    std::vector<AcceleratorKey> keys;
};

} // namespace

ModuleHandle executableModule() {
    return &executableModuleMarker;
}

// Cannot collide with a created window, because those handles are multiples of 4.
WindowHandle messageOnlyParent() {
    return reinterpret_cast<WindowHandle>(static_cast<std::intptr_t>(-3));
}

bool classProcedure(ModuleHandle module, const std::u16string& className,
                    WindowProcedure& procedure) {
    std::lock_guard guard(world().lock);
    const auto found = world().classes.find({module, className});
    if (found == world().classes.end()) {
        setLastError(1411);
        return false;
    }
    procedure = found->second.procedure;
    return true;
}

bool registerClass(ModuleHandle module, const std::u16string& className, WindowProcedure procedure,
                   int windowExtraBytes) {
    return registerClass(module, className, procedure, windowExtraBytes, ClassLook{});
}

bool registerClass(ModuleHandle module, const std::u16string& className, WindowProcedure procedure,
                   int, const ClassLook& look) {
    std::string group;
    // Loaded before the lock is taken, so other threads are not held up by it. A missing icon
    // group does not fail the registration; it only leaves hasIcons false.
    const bool hasIcons =
        look.iconGroup != 0 && resources::load(GroupIconType, look.iconGroup, 0, group);
    std::lock_guard guard(world().lock);
    if (className.empty() || procedure == nullptr) {
        setLastError(87);
        return false;
    }
    // A name already registered for the module keeps its first procedure and icon flag, and the
    // second registration fails.
    if (!world()
             .classes.emplace(std::make_pair(module, className), WindowClass{procedure, hasIcons})
             .second) {
        setLastError(1410);
        return false;
    }
    return true;
}

// Existing windows of the class do not prevent this, as they carry their own copy of the
// procedure.
bool unregisterClass(ModuleHandle module, const std::u16string& className) {
    std::lock_guard guard(world().lock);
    if (world().classes.erase({module, className}) == 0) {
        setLastError(1411);
        return false;
    }
    return true;
}

// The title and the style are ignored. The window is entered in the map before its procedure first
// runs, so that the handler of WmNcCreate can already use the handle, for instance with
// setUserData.
WindowHandle createWindow(ModuleHandle module, const std::u16string& className,
                          const std::u16string&, std::uint32_t, WindowHandle parent,
                          void* creationParameter) {
    WindowHandle window = nullptr;
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard guard(world().lock);
        const auto found = world().classes.find({module, className});
        if (found == world().classes.end()) {
            setLastError(1407);
            return nullptr;
        }
        procedure = found->second.procedure;
        window = reinterpret_cast<WindowHandle>(world().nextWindow += 4);
        world().windows[window] = ModelWindow{procedure, nullptr, std::this_thread::get_id(),
                                              parent != messageOnlyParent(), className};
        // Binds the thread's numeric id right away, so that postThreadMessage reaches the thread
        // before it has asked for a message.
        queueOf(std::this_thread::get_id());
    }
    CreationBlock block{creationParameter};
    // A zero answer refuses the creation: the window is removed again and the caller gets null. No
    // destroy messages are sent in that case.
    if (procedure(window, WmNcCreate, 0, reinterpret_cast<std::intptr_t>(&block)) == 0) {
        std::lock_guard guard(world().lock);
        world().windows.erase(window);
        setLastError(1400);
        return nullptr;
    }
    return window;
}

// Handles only rise and the map is ordered by them, so among several matches the oldest window is
// found. Message-only windows are passed over.
WindowHandle findWindow(const std::u16string& className) {
    std::lock_guard guard(world().lock);
    for (const auto& [handle, model] : world().windows)
        if (model.topLevel && model.className == className)
            return handle;
    return nullptr;
}

void* creationParameter(std::intptr_t lParam) {
    return reinterpret_cast<CreationBlock*>(lParam)->creationParameter;
}

bool destroyWindow(WindowHandle window) {
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard guard(world().lock);
        const auto found = world().windows.find(window);
        if (found == world().windows.end()) {
            setLastError(1400);
            return false;
        }
        if (found->second.owner != std::this_thread::get_id()) {
            setLastError(5);
            return false;
        }
        procedure = found->second.procedure;
    }
    // The window stays in the map during both messages, so the handlers can still read its user
    // data. The lock was released for them, so the entry is then erased by handle and not through
    // the earlier iterator.
    procedure(window, WmDestroy, 0, 0);
    procedure(window, WmNcDestroy, 0, 0);
    std::lock_guard guard(world().lock);
    world().windows.erase(window);
    return true;
}

void setUserData(WindowHandle window, void* data) {
    std::lock_guard guard(world().lock);
    const auto found = world().windows.find(window);
    if (found != world().windows.end()) {
        found->second.userData = data;
    }
}

void* userData(WindowHandle window) {
    std::lock_guard guard(world().lock);
    const auto found = world().windows.find(window);
    return found == world().windows.end() ? nullptr : found->second.userData;
}

// Must answer WmNcCreate with nonzero, because createWindow takes 0 as a refusal. WmClose destroys
// the window, which works only on its owning thread.
std::intptr_t defaultProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t,
                               std::intptr_t) {
    if (message == WmClose) {
        destroyWindow(window);
        return 0;
    }
    return message == WmNcCreate ? 1 : 0;
}

// Returns only after the window's procedure has handled the message, or 0 at once for an unknown
// window.
std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    std::unique_lock guard(world().lock);
    const auto found = world().windows.find(window);
    if (found == world().windows.end()) {
        setLastError(1400);
        return 0;
    }
    // A thread's own window is called directly. Queueing would block for good, as the thread that
    // waits is the one that would have to serve the queue.
    if (found->second.owner == std::this_thread::get_id()) {
        const WindowProcedure procedure = found->second.procedure;
        guard.unlock();
        return procedure(window, message, wParam, lParam);
    }
    auto queue = queueOf(found->second.owner);
    SentMessage sent{Message{window, message, wParam, lParam}};
    queue->sent.push_back(&sent);
    queue->changed.notify_all();
    // Releases the lock while it sleeps, which lets the owner take the message. The owner answers
    // from inside getMessage or peekMessage, so it must call one of them for this to end.
    queue->changed.wait(guard, [&] { return sent.done; });
    return sent.result;
}

void postQuitMessage(int exitCode) {
    std::lock_guard guard(world().lock);
    auto queue = queueOf(std::this_thread::get_id());
    // Goes to the back of the queue, so messages posted earlier are still delivered before the
    // quit.
    queue->posted.push_back(Message{nullptr, WmQuit, static_cast<std::uintptr_t>(exitCode), 0});
    queue->changed.notify_all();
}

// Fails for a thread that has no queue bound to its id yet. The message carries no window, so
// dispatchMessage does nothing with it and the receiving loop must handle it itself.
bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    std::lock_guard guard(world().lock);
    const auto found = world().queuesById.find(threadId);
    if (found == world().queuesById.end()) {
        setLastError(1444);
        return false;
    }
    found->second->posted.push_back(Message{nullptr, message, wParam, lParam});
    found->second->changed.notify_all();
    return true;
}

// Blocks until a posted message is there, and returns 0 for WmQuit and 1 for others. Sent messages
// are handled inside and not returned: with two sent and one posted, both procedures run first,
// then the posted one comes back.
int getMessage(Message& message) {
    std::unique_lock guard(world().lock);
    auto queue = queueOf(std::this_thread::get_id());
    for (;;) {
        if (!queue->sent.empty()) {
            SentMessage* sent = queue->sent.front();
            queue->sent.pop_front();
            // Looked up only now, because the window may have been destroyed since the message was
            // sent. The result is then 0, and the sender is still released.
            const auto found = world().windows.find(sent->message.window);
            const WindowProcedure procedure =
                found == world().windows.end() ? nullptr : found->second.procedure;
            guard.unlock();
            const std::intptr_t result =
                procedure ? procedure(sent->message.window, sent->message.message,
                                      sent->message.wParam, sent->message.lParam)
                          : 0;
            guard.lock();
            sent->result = result;
            sent->done = true;
            queue->changed.notify_all();
            // Looks at both queues afresh, since messages may have come in while the lock was
            // released.
            continue;
        }
        if (!queue->posted.empty()) {
            message = queue->posted.front();
            queue->posted.pop_front();
            return message.message == WmQuit ? 0 : 1;
        }
        queue->changed.wait(guard);
    }
}

bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    std::lock_guard guard(world().lock);
    const auto found = world().windows.find(window);
    if (found == world().windows.end()) {
        setLastError(1400);
        return false;
    }
    auto queue = queueOf(found->second.owner);
    queue->posted.push_back(Message{window, message, wParam, lParam});
    queue->changed.notify_all();
    return true;
}

// Does not wait for messages, but runs the sent ones like getMessage. It removes the message it
// returns and gives true for WmQuit too, so the caller must check for that itself.
bool peekMessage(Message& message) {
    std::unique_lock guard(world().lock);
    auto queue = queueOf(std::this_thread::get_id());
    while (!queue->sent.empty()) {
        SentMessage* sent = queue->sent.front();
        queue->sent.pop_front();
        const auto found = world().windows.find(sent->message.window);
        const WindowProcedure procedure =
            found == world().windows.end() ? nullptr : found->second.procedure;
        guard.unlock();
        const std::intptr_t result = procedure
                                         ? procedure(sent->message.window, sent->message.message,
                                                     sent->message.wParam, sent->message.lParam)
                                         : 0;
        guard.lock();
        sent->result = result;
        sent->done = true;
        queue->changed.notify_all();
    }
    if (queue->posted.empty())
        return false;
    message = queue->posted.front();
    queue->posted.pop_front();
    return true;
}

// Runs the procedure on the calling thread. A message whose window was destroyed after the posting
// is dropped with 0.
std::intptr_t dispatchMessage(const Message& message) {
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard guard(world().lock);
        const auto found = world().windows.find(message.window);
        if (found == world().windows.end()) {
            return 0;
        }
        procedure = found->second.procedure;
    }
    return procedure(message.window, message.message, message.wParam, message.lParam);
}

void translateMessage(const Message&) {}

// Null when the resource cannot be loaded. A table is parsed on the first request for its id, and
// later calls return the same pointer.
AcceleratorTable loadAccelerators(int tableId) {
    std::string bytes;
    if (!resources::load(AcceleratorType, tableId, 0, bytes))
        return nullptr;
    // Tables live as long as the program, as loaded resources do.
    static std::mutex tablesLock;
    static std::map<int, std::unique_ptr<AcceleratorTableModel>> tables;
    std::lock_guard guard(tablesLock);
    auto& table = tables[tableId];
    if (!table) {
        table = std::make_unique<AcceleratorTableModel>();
        // An entry takes 8 bytes, of which the first 6 are read. Of 20 bytes, entries at 0 and 8
        // are used and the last 4 ignored.
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            AcceleratorKey key;
            std::memcpy(&key.flags, bytes.data() + at, 2);
            std::memcpy(&key.key, bytes.data() + at + 2, 2);
            std::memcpy(&key.command, bytes.data() + at + 4, 2);
            table->keys.push_back(key);
            if (key.flags & AcceleratorLast)
                break;
        }
    }
    return table.get();
}

// True means the message was consumed as a command. Only character messages can match; entries for
// virtual keys are skipped.
bool translateAccelerator(WindowHandle window, AcceleratorTable table, const Message& message) {
    if (table == nullptr || (message.message != WmChar && message.message != WmSysChar))
        return false;
    // Bit 29 of a character message's lParam tells that Alt was held.
    const bool alt = (static_cast<std::uint64_t>(message.lParam) & 0x20000000) != 0;
    for (const AcceleratorKey& key : static_cast<AcceleratorTableModel*>(table)->keys) {
        // Alt must agree both ways: an entry without the flag does not match while Alt is held.
        // The character is compared exactly, so case counts.
        if ((key.flags & AcceleratorVirtualKey) == 0 && key.key == message.wParam &&
            ((key.flags & AcceleratorAlt) != 0) == alt) {
            // The command fills the low 16 bits and bit 16 is set above it: command 0x0102 is sent
            // as 0x10102. The window has handled it before this returns.
            sendMessage(window, WmCommand, 0x10000u | key.command, 0);
            return true;
        }
    }
    return false;
}

} // namespace vx::os::window

namespace vx::os::linux_backend {

// Looks only among classes registered under the executable's module; an unregistered name also
// gives false.
bool windowClassHasIcons(const std::u16string& className) {
    using namespace window;
    std::lock_guard guard(world().lock);
    const auto found = world().classes.find({executableModule(), className});
    return found != world().classes.end() && found->second.hasIcons;
}

// The lock is held throughout, so the set of windows cannot change midway. A thread that owns two
// top-level windows gets two messages, one for each handle.
void postToTopLevelWindows(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    using namespace window;
    std::lock_guard guard(world().lock);
    for (const auto& [handle, model] : world().windows) {
        if (!model.topLevel)
            continue;
        auto queue = queueOf(model.owner);
        queue->posted.push_back(Message{handle, message, wParam, lParam});
        queue->changed.notify_all();
    }
}

} // namespace vx::os::linux_backend
