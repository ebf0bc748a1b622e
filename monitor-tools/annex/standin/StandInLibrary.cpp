// Our stand-in for the maker's add-on library: the library's entries over a scriptable set of
// displays, built as a shared library named like the real one, for the tests only.

#include "monitor-tools/annex/AnnexApi.h"
#include "monitor-tools/annex/standin/StandInScript.h"
#include "os/LibraryExport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vx::annex;

// The scripted state of one display. Its address is the handle that clients hold, so it must not
// move while a client uses it.
struct vx::annex::VX_NazoDisplay {
    // The position in the list at creation. The log shows it in place of the address, which would
    // differ from run to run.
    std::size_t number = 0;
    NazoId id{};
    DisplayAdapterId adapter{};
    DisplayMode mode{};
    std::uint32_t state = NDS_RUNNING;
    std::uint32_t rotation = ROT_VERTICAL_0DEG;
    // UI texts by string id; an id without an entry counts as a text that the display does not
    // have.
    std::map<std::uint32_t, std::u16string> strings;
    // Panel values by property, written by the client's vxSetPanelProperty and by the test's
    // standInSetPanelValue alike.
    std::map<std::uint32_t, std::uint32_t> panel;
};

namespace {

// One queued callback. The notification flag decides which fields count: kind and extra when it is
// true, source, state and entries when it is false. The display goes with both.
struct QueuedEvent {
    bool notification = true;
    std::uint32_t kind = 0;
    NazoDisplay display = nullptr;
    std::uint32_t extra = 0;
    std::uint32_t source = 0;
    std::uint32_t state = 0;
    // An own copy, so the poster's array may go away before the pump delivers the event.
    std::vector<PanelSetting> entries;
};

// Everything the library knows, shared by all entries and guarded by the one lock. find and
// subscribed do not take the lock themselves: the caller must already hold it, and taking it twice
// on one thread is not allowed with std::mutex.
struct StandIn {
    std::mutex lock;
    // Held by pointer so that the handles stay valid when the vector grows.
    std::vector<std::unique_ptr<VX_NazoDisplay>> displays;
    // A set, so subscribing twice to an id counts once and a single unsubscribe ends it.
    std::set<std::uint32_t> pids;
    std::vector<std::pair<NazoDisplayNotification, VX_COOKIE>> notifications;
    std::vector<std::pair<PanelSettingsHandler, VX_COOKIE>> handlers;
    std::vector<QueuedEvent> queue;
    // Forced results by entry name; they last until standInReset.
    std::map<std::string, std::int32_t> results;
    std::string log;

    // Compares addresses without reading through the handle, so null or an unknown handle simply
    // gives null.
    VX_NazoDisplay* find(NazoDisplay display) const {
        for (const auto& known : displays) {
            if (known.get() == display)
                return known.get();
        }
        return nullptr;
    }
    // Keeps the order in which the displays were added. With displays of ids 1, 2 and 3 and
    // subscriptions to 1 and 3, the display of id 3 is at index 1; subscribing to 2 moves it to
    // index 2.
    std::vector<VX_NazoDisplay*> subscribed() const {
        std::vector<VX_NazoDisplay*> result;
        for (const auto& display : displays) {
            if (pids.count(display->id.pid) != 0)
                result.push_back(display.get());
        }
        return result;
    }
};

// Created on the first call; the language makes that initialization happen once even when threads
// race for it.
StandIn& standIn() {
    static StandIn instance;
    return instance;
}

// A type of its own selects the operator below; a bare pointer would be logged as an address.
struct DisplayText {
    NazoDisplay display;
};
std::ostream& operator<<(std::ostream& stream, DisplayText shown) {
    if (shown.display == nullptr)
        return stream << "null";
    return stream << "#" << shown.display->number;
}

// Ids 5 and 7 give "5,7"; a count of zero or less gives an empty text.
std::string pidList(const std::uint32_t* pids, std::int32_t count) {
    if (pids == nullptr)
        return "null";
    std::string list;
    for (std::int32_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : ",") + std::to_string(pids[i]);
    return list;
}

// Logs the call; true with the scripted result when the test forced one for the entry.
template <class... Args>
bool called(StandIn& s, const char* entry, std::int32_t& forced, const Args&... args) {
    // Builds the entry's name followed by its arguments, each after a space, such as
    // "vxSetRotation #0 0 2".
    std::ostringstream line;
    line << entry;
    ((line << " " << args), ...);
    // Logged before the result is looked up, so that forced calls show in the log too.
    s.log += line.str() + "\n";
    const auto result = s.results.find(entry);
    if (result == s.results.end())
        return false;
    // A forced 0 also counts as forced: the entry returns at once and leaves its state unchanged,
    // although the client sees a success.
    forced = result->second;
    return true;
}

// Negative, so it cannot be taken for a count or a text length.
constexpr std::int32_t BadArgument = -2;

// Does not look for duplicates: a pair registered twice is called twice for each event and has to
// be removed twice.
template <class Callback>
std::int32_t addCallback(std::vector<std::pair<Callback, VX_COOKIE>>& list, Callback callback,
                         VX_COOKIE cookie) {
    if (callback == nullptr)
        return BadArgument;
    list.emplace_back(callback, cookie);
    return 0;
}

// Callback and cookie must both match, so one function can serve several clients. Only the first
// match is removed.
template <class Callback>
std::int32_t removeCallback(std::vector<std::pair<Callback, VX_COOKIE>>& list, Callback callback,
                            VX_COOKIE cookie) {
    const auto found = std::find(list.begin(), list.end(), std::make_pair(callback, cookie));
    if (found == list.end())
        return BadArgument;
    list.erase(found);
    return 0;
}

// The caller must set the record's size before the call; a null record or another size is refused
// and nothing is written. The copy also overwrites size, so the stored value needs a correct one
// as well.
template <class Record> std::int32_t fill(Record* out, const Record& value) {
    if (out == nullptr || out->size != sizeof(Record))
        return BadArgument;
    *out = value;
    return 0;
}

} // namespace

extern "C" {

VX_LIBRARY_EXPORT std::int32_t vxSubscribePids(const std::uint32_t* pids, std::int32_t count,
                                               std::uint32_t flags) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxSubscribePids", forced, pidList(pids, count), count, flags))
        return forced;
    // An empty list is refused here, whereas vxUnSubscribePids accepts a list with a count of
    // zero.
    if (pids == nullptr || count <= 0)
        return BadArgument;
    s.pids.insert(pids, pids + count);
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxUnSubscribePids(const std::uint32_t* pids, std::int32_t count,
                                                 std::uint32_t flags) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxUnSubscribePids", forced, pidList(pids, count), count, flags))
        return forced;
    // Null with a count of -1 drops all subscriptions; null with another count is an error.
    if (pids == nullptr) {
        if (count != -1)
            return BadArgument;
        s.pids.clear();
        return 0;
    }
    // Ids that were not subscribed are ignored, and the call still succeeds.
    for (std::int32_t i = 0; i < count; ++i)
        s.pids.erase(pids[i]);
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxRegisterNazoDisplayNotification(NazoDisplayNotification callback,
                                                                 VX_COOKIE cookie,
                                                                 std::uint32_t flags) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    // Only the flags are logged, not the callback or the cookie.
    if (called(s, "vxRegisterNazoDisplayNotification", forced, flags))
        return forced;
    return addCallback(s.notifications, callback, cookie);
}

VX_LIBRARY_EXPORT std::int32_t vxUnRegisterNazoDisplayNotification(NazoDisplayNotification callback,
                                                                   VX_COOKIE cookie,
                                                                   std::uint32_t flags) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxUnRegisterNazoDisplayNotification", forced, flags))
        return forced;
    // Takes effect from the next pump; one that is already delivering works on its own copy of the
    // list.
    return removeCallback(s.notifications, callback, cookie);
}

VX_LIBRARY_EXPORT std::int32_t vxRegisterPanelSettingsHandler(PanelSettingsHandler callback,
                                                              VX_COOKIE cookie) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxRegisterPanelSettingsHandler", forced))
        return forced;
    return addCallback(s.handlers, callback, cookie);
}

VX_LIBRARY_EXPORT std::int32_t vxUnRegisterPanelSettingsHandler(PanelSettingsHandler callback,
                                                                VX_COOKIE cookie) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxUnRegisterPanelSettingsHandler", forced))
        return forced;
    return removeCallback(s.handlers, callback, cookie);
}

// Delivers what was queued before the call, outside the lock, so that callbacks may call the
// library again (and queue events for the next pump).
VX_LIBRARY_EXPORT std::int32_t vxPumpMessages(std::uint32_t, std::uint32_t) {
    // Both arguments are ignored: the call returns as soon as the queue is delivered and does not
    // wait out a time-out.
    StandIn& s = standIn();
    std::vector<QueuedEvent> events;
    std::vector<std::pair<NazoDisplayNotification, VX_COOKIE>> notifications;
    std::vector<std::pair<PanelSettingsHandler, VX_COOKIE>> handlers;
    {
        std::lock_guard guard(s.lock);
        // Looked up directly and not through called, so that a client's pump loop does not fill
        // the log. A forced result delivers nothing.
        const auto forced = s.results.find("vxPumpMessages");
        if (forced != s.results.end())
            return forced->second;
        // Emptying the queue in the same step means that no event is delivered twice, even with
        // two pumps at once.
        events = std::exchange(s.queue, {});
        // Copies let a callback register or unregister without disturbing the loops below. A
        // callback removed during the pump can still be called for the events left in it.
        notifications = s.notifications;
        handlers = s.handlers;
    }
    // Events go out in the order they were queued, each to all its callbacks in registration order
    // before the next one starts.
    for (const QueuedEvent& event : events) {
        if (event.notification) {
            for (const auto& [callback, cookie] : notifications)
                callback(cookie, event.kind, event.display, event.extra);
            continue;
        }
        // The settings point into this event's entries and live only for this loop pass, so a
        // handler must copy what it wants to keep. No entries means a null pointer and a count of
        // 0.
        const PanelSettings settings{event.source, event.state,
                                     event.entries.empty() ? nullptr : event.entries.data(),
                                     static_cast<std::uint32_t>(event.entries.size())};
        for (const auto& [callback, cookie] : handlers)
            callback(cookie, event.display, &settings);
    }
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxGetNazoDisplayCount() {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    // Counts subscribed displays only: a display whose id nobody subscribed to stays invisible
    // here. The call is neither logged nor open to a forced result.
    return static_cast<std::int32_t>(s.subscribed().size());
}

VX_LIBRARY_EXPORT NazoDisplay vxGetNazoDisplay(std::int32_t index) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    // Built anew on each call, so an index is good only while the displays and subscriptions stay
    // the same.
    const auto displays = s.subscribed();
    if (index < 0 || static_cast<std::size_t>(index) >= displays.size())
        return nullptr;
    return displays[static_cast<std::size_t>(index)];
}

VX_LIBRARY_EXPORT std::int32_t vxRequestPanelProperties(NazoDisplay display) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxRequestPanelProperties", forced, DisplayText{display}))
        return forced;
    VX_NazoDisplay* known = s.find(display);
    if (known == nullptr)
        return BadArgument;
    // The answer does not come from this call but as an event in a later pump. The values are
    // copied now: a property that is 50 here and set to 60 before the pump is still reported as
    // 50.
    QueuedEvent report;
    report.notification = false;
    report.display = display;
    report.source = PES_UpdateRequest;
    // The map is sorted, so the entries come in ascending order of property.
    for (const auto& [property, value] : known->panel)
        report.entries.push_back({property, value});
    s.queue.push_back(std::move(report));
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxSetPanelProperty(NazoDisplay display, std::uint32_t property,
                                                  std::uint32_t value) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxSetPanelProperty", forced, DisplayText{display}, property, value))
        return forced;
    VX_NazoDisplay* known = s.find(display);
    if (known == nullptr)
        return BadArgument;
    // Adds the property when the display did not have it. No event is queued, so handlers hear of
    // the change only through a later request or a posted report.
    known->panel[property] = value;
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxSetRotation(NazoDisplay display, std::uint32_t flags,
                                             std::uint32_t rotation) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxSetRotation", forced, DisplayText{display}, flags, rotation))
        return forced;
    VX_NazoDisplay* known = s.find(display);
    if (known == nullptr)
        return BadArgument;
    // Stored without a range check, for vxGetRotation to return; the flags appear only in the log.
    known->rotation = rotation;
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxGetExecutionState(NazoDisplay display, std::uint32_t,
                                                   std::uint32_t* state) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    const VX_NazoDisplay* known = s.find(display);
    // The state pointer is written only on success.
    if (known == nullptr || state == nullptr)
        return BadArgument;
    *state = known->state;
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxGetNazoID(NazoDisplay display, NazoId* id) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    const VX_NazoDisplay* known = s.find(display);
    // vxGetNazoID calls are not logged, and a result set for this entry has no effect.
    return known == nullptr ? BadArgument : fill(id, known->id);
}

VX_LIBRARY_EXPORT std::int32_t vxGetDisplayAdapterID(NazoDisplay display, DisplayAdapterId* id) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxGetDisplayAdapterID", forced, DisplayText{display}))
        return forced;
    const VX_NazoDisplay* known = s.find(display);
    // Unlike the identity record, this one can be made to fail through standInSetResult.
    return known == nullptr ? BadArgument : fill(id, known->adapter);
}

VX_LIBRARY_EXPORT std::int32_t vxGetCurrentMode(NazoDisplay display, std::uint32_t,
                                                DisplayMode* mode) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    const VX_NazoDisplay* known = s.find(display);
    // The mode is the one given to standInAddDisplay; no scripting entry here changes it later.
    return known == nullptr ? BadArgument : fill(mode, known->mode);
}

VX_LIBRARY_EXPORT std::int32_t vxEnableVextrelOSD(NazoDisplay display, std::uint32_t enable) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxEnableVextrelOSD", forced, DisplayText{display}, enable))
        return forced;
    // The enable value is not stored; a test finds it in the log.
    return s.find(display) == nullptr ? BadArgument : 0;
}

VX_LIBRARY_EXPORT std::int32_t vxGetUIStringInfo(NazoDisplay display, std::uint32_t id,
                                                 std::uint32_t) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxGetUIStringInfo", forced, DisplayText{display}, id))
        return forced;
    const VX_NazoDisplay* known = s.find(display);
    if (known == nullptr)
        return BadArgument;
    const auto text = known->strings.find(id);
    // The length counts the terminating zero: "Menu" gives 5 and an empty text 1, so 0 is left to
    // mean that there is no such text.
    return text == known->strings.end() ? 0 : static_cast<std::int32_t>(text->second.size() + 1);
}

VX_LIBRARY_EXPORT std::int32_t vxGetUIString(NazoDisplay display, std::uint32_t id,
                                             std::uint32_t length, char16_t* buffer) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    std::int32_t forced = 0;
    if (called(s, "vxGetUIString", forced, DisplayText{display}, id, length))
        return forced;
    const VX_NazoDisplay* known = s.find(display);
    if (known == nullptr || buffer == nullptr)
        return BadArgument;
    const auto text = known->strings.find(id);
    // The length is in char16_t units and must cover the terminator: "Menu" needs 5, and with 4
    // the call fails and leaves the buffer alone.
    if (text == known->strings.end() || length < text->second.size() + 1)
        return BadArgument;
    std::copy(text->second.begin(), text->second.end(), buffer);
    buffer[text->second.size()] = u'\0';
    return 0;
}

VX_LIBRARY_EXPORT std::int32_t vxGetMonitorID(NazoDisplay display, MonitorId* id) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    // Checks the size itself because no stored record exists that fill could copy.
    if (s.find(display) == nullptr || id == nullptr || id->size != sizeof(MonitorId))
        return BadArgument;
    // Clears the data alone; the caller's size stays.
    std::memset(id->data, 0, sizeof id->data);
    return 0;
}

// Reports ACTT_EXTEND for each known display; a test cannot script another type.
VX_LIBRARY_EXPORT std::int32_t vxGetActivityType(NazoDisplay display, std::uint32_t,
                                                 std::uint32_t* type) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    if (s.find(display) == nullptr || type == nullptr)
        return BadArgument;
    *type = ACTT_EXTEND;
    return 0;
}

// Gives ROT_VERTICAL_0DEG until vxSetRotation stores another value.
VX_LIBRARY_EXPORT std::int32_t vxGetRotation(NazoDisplay display, std::uint32_t,
                                             std::uint32_t* rotation) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    const VX_NazoDisplay* known = s.find(display);
    if (known == nullptr || rotation == nullptr)
        return BadArgument;
    *rotation = known->rotation;
    return 0;
}

// The scripting entries (monitor-tools/annex/standin/StandInScript.h).

VX_LIBRARY_EXPORT void standInReset() {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    // Destroys the displays, so handles from before the reset must not be used again. The
    // subscriptions, callbacks, queued events, forced results and log go with them, so that one
    // test does not reach into the next.
    s.displays.clear();
    s.pids.clear();
    s.notifications.clear();
    s.handlers.clear();
    s.queue.clear();
    s.results.clear();
    s.log.clear();
}

// Adds a display without telling the client: it is counted only once its id is subscribed to, and
// a notification has to be posted separately. The returned handle belongs to the library and lasts
// until standInReset.
VX_LIBRARY_EXPORT NazoDisplay standInAddDisplay(std::uint32_t pid, const char* name,
                                                const char* serial, std::uint32_t width,
                                                std::uint32_t height) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    auto display = std::make_unique<VX_NazoDisplay>();
    // Taken before the display joins the list, so the first one after a reset is number 0.
    display->number = s.displays.size();
    display->id.size = sizeof(NazoId);
    display->id.pid = pid;
    // Copies at most one character less than the field holds. The record starts zeroed, so a name
    // that is cut short still ends in a zero.
    std::strncpy(display->id.name, name, sizeof display->id.name - 1);
    std::strncpy(display->id.serial, serial, sizeof display->id.serial - 1);
    // fill compares the caller's size with the record type, and clients get this stored size back.
    display->adapter.size = sizeof(DisplayAdapterId);
    display->adapter.label = 1;
    display->adapter.flags = 1;
    display->mode = {sizeof(DisplayMode), width, height, 32, 60};
    s.displays.push_back(std::move(display));
    // The local pointer was moved from, so the address has to come from the list.
    return s.displays.back().get();
}

// Changes only what vxGetExecutionState returns and queues no event. An unknown handle is ignored.
VX_LIBRARY_EXPORT void standInSetExecutionState(NazoDisplay display, std::uint32_t state) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    if (VX_NazoDisplay* known = s.find(display))
        known->state = state;
}

VX_LIBRARY_EXPORT void standInSetAdapter(NazoDisplay display, std::int32_t label,
                                         std::uint32_t deviceIndex, std::uint32_t flags) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    // Replaces the label and flags of 1 that standInAddDisplay gave.
    if (VX_NazoDisplay* known = s.find(display)) {
        known->adapter.label = label;
        known->adapter.deviceIndex = deviceIndex;
        known->adapter.flags = flags;
    }
}

// Adds or replaces the text; it must be zero-terminated and not null, as the string copies up to
// the zero.
VX_LIBRARY_EXPORT void standInSetUIString(NazoDisplay display, std::uint32_t id,
                                          const char16_t* text) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    if (VX_NazoDisplay* known = s.find(display))
        known->strings[id] = text;
}

// Writes the same values as vxSetPanelProperty, but past the log and any forced result, so a
// test's preparation does not mix with the client's calls.
VX_LIBRARY_EXPORT void standInSetPanelValue(NazoDisplay display, std::uint32_t property,
                                            std::uint32_t value) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    if (VX_NazoDisplay* known = s.find(display))
        known->panel[property] = value;
}

// Queues the event for the next pump. The display is not checked, so a test can also post null.
// The event's notification flag keeps its default of true.
VX_LIBRARY_EXPORT void standInPostNotification(std::uint32_t kind, NazoDisplay display,
                                               std::uint32_t extra) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    QueuedEvent event;
    event.kind = kind;
    event.display = display;
    event.extra = extra;
    s.queue.push_back(std::move(event));
}

VX_LIBRARY_EXPORT void standInPostPanelSettings(NazoDisplay display, std::uint32_t source,
                                                std::uint32_t state, const PanelSetting* entries,
                                                std::uint32_t count) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    QueuedEvent event;
    event.notification = false;
    event.display = display;
    event.source = source;
    event.state = state;
    // Null entries give a report without settings, whatever the count.
    if (entries != nullptr)
        event.entries.assign(entries, entries + count);
    s.queue.push_back(std::move(event));
}

// The name must be the exported one, letter for letter. It works for the entries that go through
// called and for vxPumpMessages; setting it again replaces the earlier result.
VX_LIBRARY_EXPORT void standInSetResult(const char* entry, std::int32_t result) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    s.results[entry] = result;
}

// Returns the full log length without the terminator, even when the copy was cut: with 30
// characters logged and a size of 11, it copies 10 and a zero and returns 30. A call with a null
// buffer therefore tells the size needed, less one. Reading does not clear the log.
VX_LIBRARY_EXPORT std::uint32_t standInCallLog(char* buffer, std::uint32_t size) {
    StandIn& s = standIn();
    std::lock_guard guard(s.lock);
    if (buffer != nullptr && size > 0) {
        const std::size_t copied = std::min<std::size_t>(s.log.size(), size - 1);
        std::memcpy(buffer, s.log.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<std::uint32_t>(s.log.size());
}

} // extern "C"
