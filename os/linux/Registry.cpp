/*
 * Serves registry calls from hives kept by a Store, as trees of RegNode. A handle leads through
 * asKey to a ModelKey, which holds a hive, a path and an access mask but no node, so operations on
 * a key's contents walk from the hive's root again inside a Store::Session. Code that alters a
 * tree has to call session.changed for the hive and then commit, mostly through finish, before it
 * reports success. Narrow and wide entry points convert their text to UTF-16 and share one
 * implementation. Change notifications start from a text snapshot of the watched key, which is
 * handed to the Notifier together with the callback.
 */
#include "os/Registry.h"

#include "os/Error.h"
#include "os/linux/HandleTable.h"
#include "os/linux/RegistryNotifier.h"
#include "os/linux/RegistryStore.h"
#include "os/linux/SecurityModel.h"
#include "os/linux/SystemEntries.h"
#include "os/linux/Wow64Model.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace vx::os::registry {

using namespace linux_backend::registry;
using linux_backend::registry::RegNode;

namespace {

// Returned by createPath when a lasting key is asked for below a volatile one.
constexpr std::uint32_t ErrorChildMustBeVolatile = 1021;
// Counted in UTF-16 units for one part of a path, not for the whole path; createPath checks it
// before it makes anything.
constexpr std::size_t MaxKeyNameLength = 255;
constexpr std::size_t MaxValueNameLength = 16383;

// An open key. Opened keys live in the backend's handle table, so that a closed or foreign
// handle is found to be no key (6) instead of being followed; the predefined keys have the
// platform's fixed handle values.
struct ModelKey : linux_backend::KernelObject {
    // Together with path this is an address that is looked up again in each operation. No RegNode
    // pointer is kept here, so a key deleted through another handle is noticed instead of being
    // followed.
    HiveId hive = MachineHive;
    // Parts from the hive's root downwards; an empty path is the root itself. Keys opened through
    // openPath carry the place reached after links and view redirection, not the text the caller
    // gave.
    std::vector<std::u16string> path;
    // The mask as asked for at opening, view bits included: hasAccess tests its rights, and
    // copyKey takes its view from it.
    std::uint32_t access = 0;
    // Set for keys that must always exist: resolve makes their missing parts, closeKey leaves them
    // open and deleteKeyObject refuses them.
    bool predefined = false;
};

// Builds the key without putting it in the handle table, so it also serves as a short-lived base
// for openPath, as in openCurrentUser.
std::shared_ptr<ModelKey> predefinedKey(HiveId hive, std::vector<std::u16string> path) {
    auto key = std::make_shared<ModelKey>();
    key->hive = hive;
    key->path = std::move(path);
    key->access = 0x02000000 | KeyAllAccess;
    key->predefined = true;
    return key;
}

// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS, in the order of Hive.
constexpr std::uintptr_t FirstPredefinedHandle = 0x80000000;
// The handles run from 0x80000000 to 0x80000003. A hive added to the enum needs this count raised
// and a case in predefinedKeyOf, or asKey looks its handle up in the table instead.
constexpr std::uintptr_t PredefinedHandleCount = 4;

// The four keys are function-local statics, built once on the first call whichever hive is asked
// for, and shared by all later callers. They must therefore stay unmodified.
std::shared_ptr<ModelKey> predefinedKeyOf(Hive hive) {
    static const std::shared_ptr<ModelKey> machine = predefinedKey(MachineHive, {});
    static const std::shared_ptr<ModelKey> users = predefinedKey(UsersHive, {});
    // An alias for a path two levels deep in the machine hive. Because of that depth viewParts
    // leaves paths below it alone, so they are not redirected.
    static const std::shared_ptr<ModelKey> classes =
        predefinedKey(MachineHive, {u"Software", u"Classes"});
    // The user is read from the process token once and then fixed for the life of the process. The
    // SID returned by tokenUserSid has to be released with localFree after its text is copied out.
    static const std::shared_ptr<ModelKey> currentUser = [] {
        security::Token process = nullptr;
        std::string sid;
        security::openProcessToken(process);
        if (security::Sid user = security::tokenUserSid(process); user != nullptr) {
            security::sidToString(user, sid);
            security::localFree(user);
        }
        closeHandle(process);
        return predefinedKey(UsersHive, {fromAnsi(sid)});
    }();
    switch (hive) {
    case Hive::ClassesRoot:
        return classes;
    case Hive::CurrentUser:
        return currentUser;
    case Hive::LocalMachine:
        return machine;
    case Hive::Users:
        return users;
    }
    return nullptr;
}

// The open key a handle names; null when it names none (closed, never opened, another kind of
// object).
std::shared_ptr<ModelKey> asKey(Key key) {
    // The distance from the first handle is the Hive value: 0x80000002 - 0x80000000 = 2, the third
    // hive in the order given above. hiveKey does the reverse.
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= FirstPredefinedHandle && value < FirstPredefinedHandle + PredefinedHandleCount)
        return predefinedKeyOf(static_cast<Hive>(value - FirstPredefinedHandle));
    // The cast gives null both for a handle that is not in the table and for an object of another
    // kind. The shared_ptr returned keeps the key alive for its caller even if another thread
    // closes the handle meanwhile.
    return std::dynamic_pointer_cast<ModelKey>(
        linux_backend::lookupHandle(linux_backend::tableHandle(key)));
}

// Makes a new ModelKey for each opening, so two handles to the same key have separate access masks
// and are closed separately.
Key registerKey(HiveId hive, std::vector<std::u16string> path, std::uint32_t access) {
    auto key = std::make_shared<ModelKey>();
    key->hive = hive;
    key->path = std::move(path);
    key->access = access;
    return linux_backend::typedHandle<KeyObject>(linux_backend::registerHandle(std::move(key)));
}

// The text form by which the Store is asked whether a key is hidden, denied or has locked values.
// The path {Software, Classes} gives the hive's name followed by \Software\Classes; an empty path
// gives the hive's name alone.
std::u16string fullPath(HiveId hive, const std::vector<std::u16string>& path) {
    std::u16string text = hiveName(hive);
    for (const std::u16string& part : path)
        text += u"\\" + part;
    return text;
}

// The key a handle names, or why it cannot be reached: its hive cannot be used, or the key was
// deleted since the handle was opened (the keys of predefined handles always exist).
std::uint32_t resolve(Store::Session& session, const ModelKey& key, RegNode*& node) {
    // On return node is null exactly when the walk failed, which parentOf relies on. The node
    // found is to be used only while the session is open.
    std::uint32_t error = ErrorSuccess;
    node = session.hive(key.hive, error);
    if (node == nullptr)
        return error;
    for (const std::u16string& part : key.path) {
        // A predefined key has its missing parts made here as lasting keys, so even a read can
        // change the hive. That is why callers go through finish on their error paths as well.
        RegNode* child = node->findChild(part);
        if (child == nullptr && key.predefined) {
            child = &node->addChild(part, false);
            session.changed(key.hive);
        }
        node = child;
        if (node == nullptr)
            return ErrorKeyDeleted;
    }
    return ErrorSuccess;
}

// The result of an operation, once what it changed is saved: a save that fails is the result.
std::uint32_t finish(Store::Session& session, std::uint32_t result) {
    // Commits even when result is an error, since resolve or createPath may already have added
    // keys that are to stay. An error from saving replaces the result, because the change it
    // reports would otherwise seem kept.
    const std::uint32_t saved = session.commit();
    return saved != ErrorSuccess ? saved : result;
}

// All wanted bits must be present: wanted 6 against a mask of 2 leaves 2 and fails. Wanted 0
// always passes, which flushKey uses to check the handle alone.
bool hasAccess(const ModelKey& key, std::uint32_t wanted) {
    return (key.access & wanted) == wanted;
}

// Only data of these types is converted between ANSI and UTF-16; other types, links among them,
// pass byte for byte.
bool isStringType(std::uint32_t type) {
    return type == RegSz || type == RegExpandSz || type == RegMultiSz;
}

// Writes the low byte first whatever the processor's own order, so 0x0041 becomes 41 00.
// bytesToUnits reads the same order back.
std::vector<std::uint8_t> unitsToBytes(const std::u16string& units) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// A last odd byte is dropped: 5 bytes give 2 units. The test is written as i + 1 < size because
// size() - 1 would wrap round for empty data.
std::u16string bytesToUnits(const std::vector<std::uint8_t>& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return units;
}

// The data as a caller of the narrow or the wide family sees it.
std::vector<std::uint8_t> visibleData(const RegValue& value, bool ansi) {
    // The conversion comes before copyData measures the result, so sizes are in the caller's own
    // encoding: the text ABC stored in 6 bytes is reported to a narrow caller as 3.
    if (!ansi || !isStringType(value.type))
        return value.data;
    const std::string text = toAnsi(bytesToUnits(value.data));
    return {text.begin(), text.end()};
}

std::uint32_t copyData(const std::vector<std::uint8_t>& bytes, void* data, std::uint32_t* size) {
    // With null data this is a size query, and with both pointers null it only confirms that the
    // value exists. A buffer that is too small is left untouched: with 10 bytes needed and *size
    // at 4, *size becomes 10 and the result is ErrorMoreData, so the caller can allocate and ask
    // again.
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (data == nullptr) {
        if (size != nullptr)
            *size = needed;
        return ErrorSuccess;
    }
    if (size == nullptr)
        return ErrorInvalidParameter;
    if (*size < needed) {
        *size = needed;
        return ErrorMoreData;
    }
    // An empty vector may give a null data(), which memcpy must not be passed even for a length of
    // zero.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return ErrorSuccess;
}

template <typename Char>
std::uint32_t copyName(const std::basic_string<Char>& text, Char* name, std::uint32_t* length) {
    if (name == nullptr || length == nullptr)
        return ErrorInvalidParameter;
    // On entry *length is the capacity with room for the terminator, on success the length without
    // it: a name of 3 characters needs 4 and leaves 3. When the buffer is too small *length stays
    // as it was, unlike the size in copyData, so the caller has to choose a larger buffer itself.
    if (text.size() + 1 > *length)
        return ErrorMoreData;
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = 0;
    *length = static_cast<std::uint32_t>(text.size());
    return ErrorSuccess;
}

// A 32-bit program sees HKLM\SOFTWARE\X (Classes aside) at HKLM\SOFTWARE\WOW6432Node\X: in its
// own view, chosen by KEY_WOW64_32KEY or, without a view bit, by running under WOW64.
bool usesRedirectedView(std::uint32_t access) {
    // The 64-bit flag is tested first and so wins when both view flags are set.
    if ((access & KeyWow64_64Key) != 0)
        return false;
    return (access & KeyWow64_32Key) != 0 || linux_backend::isWow64Model();
}

// The parts of a subkey path below base, as the access mask's view places them.
std::vector<std::u16string> viewParts(const ModelKey& base, const std::u16string& subKey,
                                      std::uint32_t access) {
    // Below the root of the machine hive, Software\X becomes Software\WOW6432Node\X. Below an open
    // Software key, X becomes WOW6432Node\X.
    std::vector<std::u16string> parts = splitKeyPath(subKey);
    // Redirection happens only directly below Software, so a base two or more levels deep is
    // already past that point. A key opened in the redirected view has WOW6432Node in its own
    // path, and its subkeys must not get it a second time.
    const std::size_t depth = base.path.size();
    if (base.hive != MachineHive || depth >= 2 || !usesRedirectedView(access))
        return parts;
    if ((depth == 1 && !sameName(base.path[0], u"Software")) ||
        (depth == 0 && (parts.empty() || !sameName(parts[0], u"Software"))))
        return parts;
    // The index in parts of the key just below Software: 1 when the base is the hive's root, 0
    // when the base is Software itself.
    const std::size_t at = 1 - depth;
    // The size test lets Software itself be opened unredirected and keeps parts[at] in range for
    // the comparisons after it. A path that already names WOW6432Node is not given it twice.
    if (parts.size() <= at || sameName(parts[at], u"WOW6432Node") ||
        sameName(parts[at], u"Classes"))
        return parts;
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), u"WOW6432Node");
    return parts;
}

// A plain counter that orders no other memory, so relaxed operations are enough. It is raised by
// flushKey and read through flushCount.
std::atomic<std::uint64_t> flushesDone{0};

// Copies the whole subtree; the copy owns its own children, so later changes to the source do not
// reach it.
std::unique_ptr<RegNode> cloneNode(const RegNode& node) {
    auto copy = std::make_unique<RegNode>();
    copy->name = node.name;
    copy->isVolatile = node.isVolatile;
    copy->values = node.values;
    for (const auto& child : node.children)
        copy->children.push_back(cloneNode(*child));
    return copy;
}

// Values overwrite those of the same name; subkeys merge with those of the same name.
void mergeInto(const RegNode& from, RegNode& to) {
    // The source must not be part of the tree being changed: adding to a vector while it is being
    // walked would invalidate the loop. copyKey passes a separate clone for this reason.
    for (const RegValue& value : from.values) {
        if (RegValue* existing = to.findValue(value.name))
            *existing = value;
        else
            to.values.push_back(value);
    }
    for (const auto& child : from.children) {
        RegNode* target = to.findChild(child->name);
        // A subkey made here takes the volatility of the destination, not of its source, so no
        // lasting key comes to lie below a volatile one.
        if (target == nullptr)
            target = &to.addChild(child->name, to.isVolatile);
        mergeInto(*child, *target);
    }
}

// The hive and path a link value names ("\REGISTRY\MACHINE\..." or "\REGISTRY\USER\...").
bool linkTarget(const RegValue& link, HiveId& hive, std::vector<std::u16string>& path) {
    // The data is read as UTF-16 with the low byte first. The parts REGISTRY, MACHINE, Software, A
    // give the machine hive and the path {Software, A}. Both outputs are written only when the
    // result is true.
    std::u16string text;
    for (std::size_t i = 0; i + 1 < link.data.size(); i += 2)
        text.push_back(static_cast<char16_t>(link.data[i] | (link.data[i + 1] << 8)));
    std::vector<std::u16string> parts = splitKeyPath(text);
    if (parts.size() < 2 || !sameName(parts[0], u"REGISTRY"))
        return false;
    if (sameName(parts[1], u"MACHINE"))
        hive = MachineHive;
    else if (sameName(parts[1], u"USER"))
        hive = UsersHive;
    else
        return false;
    path.assign(parts.begin() + 2, parts.end());
    return true;
}

// Walks from the base key along the parts as Windows does when it opens a key: symbolic link
// keys on the way lead to their targets, and so does one at the end unless openLink. The hive
// and path reached, and their node, are the result.
std::uint32_t walkPath(Store::Session& session, const ModelKey& base,
                       std::vector<std::u16string> parts, bool openLink, HiveId& hive,
                       std::vector<std::u16string>& path, RegNode*& node) {
    // The base is resolved by its stored path alone; links are looked for only in the parts below
    // it. The parts are taken by value because a link replaces them during the walk.
    Store& store = Store::instance();
    if (const std::uint32_t error = resolve(session, base, node))
        return error;
    hive = base.hive;
    path = base.path;
    // Ends chains of links that lead back to themselves: the seventeenth link met in one walk
    // gives ErrorFileNotFound.
    constexpr int MaxLinkHops = 16;
    int hops = 0;
    for (std::size_t at = 0; at < parts.size(); ++at) {
        const std::u16string part = parts[at];
        // A hidden key is reported just like a missing one, so the caller cannot tell them apart.
        node = node->findChild(part);
        if (node == nullptr || store.isHidden(fullPath(hive, path) + u"\\" + part))
            return ErrorFileNotFound;
        // The stored spelling is recorded rather than the caller's, so the resulting path names
        // the nodes as they are in the tree.
        path.push_back(node->name);
        const RegValue* link = node->findValue(u"SymbolicLinkValue");
        // openLink spares only the last part; a link earlier on the way is followed in any case,
        // since the walk must go on below its target.
        if (link == nullptr || link->type != RegLink || (openLink && at + 1 == parts.size()))
            continue;
        std::vector<std::u16string> target;
        if (++hops > MaxLinkHops || !linkTarget(*link, hive, target))
            return ErrorFileNotFound;
        // What was still to be walked goes after the target. With parts {A, L, B} and L leading to
        // {Software, T}, the new parts are {Software, T, B}.
        target.insert(target.end(), parts.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                      parts.end());
        parts = std::move(target);
        // Targets are absolute, so the walk starts afresh at the root of the target's hive, with
        // hive, path and node all reset together.
        path.clear();
        std::uint32_t error = ErrorSuccess;
        node = session.hive(hive, error);
        if (node == nullptr)
            return error;
        // The loop's increment wraps this back to 0, the first of the new parts. If the target is
        // a hive root and nothing follows it, the loop ends with node at that root.
        at = static_cast<std::size_t>(-1);
    }
    return ErrorSuccess;
}

// Opens base\subKey, following symbolic link keys on the way (and at the end, unless openLink).
std::uint32_t openPath(const ModelKey* base, const std::u16string& subKey, std::uint32_t access,
                       Key& result, bool openLink = false) {
    // Callers pass asKey(parent).get() directly, so a bad handle arrives here as null. The
    // temporary shared_ptr in the calling expression keeps a good one alive until this returns.
    if (base == nullptr)
        return ErrorInvalidHandle;
    Store& store = Store::instance();
    Store::Session session(store);
    HiveId hive = base->hive;
    std::vector<std::u16string> path;
    RegNode* node = nullptr;
    if (const std::uint32_t error =
            walkPath(session, *base, viewParts(*base, subKey, access), openLink, hive, path, node))
        return finish(session, error);
    // Asked about the place the walk reached, so a link to a denied key is denied as well.
    if (store.isDenied(fullPath(hive, path)))
        return finish(session, ErrorAccessDenied);
    // The commit comes before the handle is made, so that a failed save leaves no open handle
    // behind with the caller.
    if (const std::uint32_t error = session.commit())
        return error;
    result = registerKey(hive, std::move(path), access);
    return ErrorSuccess;
}

// Runs an operation on the node an open key names, inside one store session, after the checks
// every key operation makes: an open handle, the access it needs, a key not deleted since.
template <class Operation>
std::uint32_t onKeyNode(Key key, std::uint32_t access, Operation operation) {
    // The handle and its rights are checked before the store is opened, so a refused call does not
    // touch the hives. The operation receives a node that is valid only during its own run and
    // must not keep it.
    const std::shared_ptr<ModelKey> model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, access))
        return ErrorAccessDenied;
    Store::Session session(Store::instance());
    RegNode* node = nullptr;
    if (const std::uint32_t error = resolve(session, *model, node))
        return finish(session, error);
    return finish(session, operation(*node, session, *model));
}

std::uint32_t queryData(Key key, const std::u16string& name, std::uint32_t* type, void* data,
                        std::uint32_t* size, bool ansi) {
    return onKeyNode(key, KeyQueryValue, [&](RegNode& node, Store::Session&, const ModelKey&) {
        const RegValue* value = node.findValue(name);
        // The cast makes the lambda's returns agree on one type, which its deduced return type
        // requires.
        if (value == nullptr)
            return static_cast<std::uint32_t>(ErrorFileNotFound);
        // Set before the data is copied, so a caller whose buffer is too small still learns the
        // type.
        if (type != nullptr)
            *type = value->type;
        return copyData(visibleData(*value, ansi), data, size);
    });
}

std::uint32_t storeData(Key key, const std::u16string& name, std::uint32_t type, const void* data,
                        std::uint32_t size, bool ansi) {
    const std::shared_ptr<ModelKey> model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeySetValue))
        return ErrorAccessDenied;
    // Null data with size 0 is accepted and stores an empty value.
    if (name.size() > MaxValueNameLength || (data == nullptr && size != 0))
        return ErrorInvalidParameter;
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                    static_cast<const std::uint8_t*>(data) + size);
    // Narrow string data is widened before it is stored, so that visibleData can convert it back
    // for narrow readers and give it unchanged to wide ones.
    if (ansi && isStringType(type))
        bytes = unitsToBytes(fromAnsi(std::string(bytes.begin(), bytes.end())));
    Store::Session session(Store::instance());
    RegNode* node = nullptr;
    if (const std::uint32_t error = resolve(session, *model, node))
        return finish(session, error);
    // An existing value keeps its stored name and its place in the enumeration; a new one goes to
    // the end.
    if (RegValue* existing = node->findValue(name)) {
        existing->type = type;
        existing->data = std::move(bytes);
    } else {
        node->values.push_back({name, type, std::move(bytes)});
    }
    session.changed(model->hive);
    return finish(session, ErrorSuccess);
}

// Finds the parent node and the name of the key a subKey path names.
RegNode* parentOf(Store::Session& session, const ModelKey& base, std::vector<std::u16string> parts,
                  std::vector<std::u16string>& path, std::u16string& last, std::uint32_t& error) {
    // Walks by name only and follows no links, unlike walkPath. With the base path {A} and parts
    // {B, C, D}, path ends as {A, B, C}, last as D, and the node of C is returned. A single part
    // gives the base's own node.
    RegNode* node = nullptr;
    error = resolve(session, base, node);
    if (node == nullptr)
        return nullptr;
    path = base.path;
    if (parts.empty()) {
        error = ErrorInvalidParameter;
        return nullptr;
    }
    last = parts.back();
    parts.pop_back();
    for (const std::u16string& part : parts) {
        node = node->findChild(part);
        if (node == nullptr) {
            error = ErrorFileNotFound;
            return nullptr;
        }
        path.push_back(node->name);
    }
    return node;
}

// Writes a text that changes when something the filter watches changes. For a child 1 holding a
// value 2 of type 4, a subtree watch gives the records K1 and V1\|2|4| followed by the raw data.
// Names are case-folded, so a different spelling of the same name makes no difference.
void appendState(const RegNode& node, const std::u16string& prefix, bool subtree,
                 std::uint32_t filter, std::string& state) {
    if ((filter & NotifyName) != 0) {
        for (const auto& child : node.children)
            state.append("K").append(toUtf8(prefix + foldCase(child->name))).append("\n");
    }
    if ((filter & NotifyLastSet) != 0) {
        for (const RegValue& value : node.values) {
            state.append("V").append(toUtf8(prefix)).append("|");
            state.append(toUtf8(foldCase(value.name))).append("|");
            state.append(std::to_string(value.type)).append("|");
            state.append(value.data.begin(), value.data.end());
            state += "\n";
        }
    }
    if (subtree) {
        for (const auto& child : node.children)
            appendState(*child, prefix + foldCase(child->name) + u"\\", subtree, filter, state);
    }
}

// The ANSI and wide forms of each call below differ only in how the names they take and give
// are converted; these do the work once for both.
template <class Char, class ToText>
std::uint32_t enumValueAs(Key key, std::uint32_t index, Char* name, std::uint32_t* nameLength,
                          std::uint32_t* type, void* data, std::uint32_t* size, bool ansi,
                          ToText toText) {
    return onKeyNode(key, KeyQueryValue, [&](RegNode& node, Store::Session&, const ModelKey&) {
        // The index is the position in the current list, so it shifts when a value is deleted:
        // after removing value 0, the former value 1 is found at 0.
        if (index >= node.values.size())
            return static_cast<std::uint32_t>(ErrorNoMoreItems);
        const RegValue& value = node.values[index];
        // The name is copied first, and a name buffer that is too small ends the call before type
        // or data is written. When only the data buffer is too small, *nameLength already holds
        // the name's length, so the caller must set it back to the capacity before asking again.
        if (const std::uint32_t error = copyName(toText(value.name), name, nameLength))
            return error;
        if (type != nullptr)
            *type = value.type;
        return copyData(visibleData(value, ansi), data, size);
    });
}

template <class Char, class ToText>
std::uint32_t enumKeyAs(Key key, std::uint32_t index, Char* name, std::uint32_t* nameLength,
                        ToText toText) {
    return onKeyNode(key, KeyEnumerateSubKeys,
                     [&](RegNode& node, Store::Session&, const ModelKey&) {
                         if (index >= node.children.size())
                             return static_cast<std::uint32_t>(ErrorNoMoreItems);
                         return copyName(toText(node.children[index]->name), name, nameLength);
                     });
}

std::uint32_t eraseValue(Key key, const std::u16string& wanted) {
    return onKeyNode(
        key, KeySetValue, [&](RegNode& node, Store::Session& session, const ModelKey& model) {
            // Checked before the value is looked for, so a locked key gives ErrorAccessDenied
            // whether or not the value exists.
            if (Store::instance().valuesLocked(fullPath(model.hive, model.path)))
                return static_cast<std::uint32_t>(ErrorAccessDenied);
            const auto found =
                std::find_if(node.values.begin(), node.values.end(),
                             [&](const RegValue& value) { return sameName(value.name, wanted); });
            if (found == node.values.end())
                return static_cast<std::uint32_t>(ErrorFileNotFound);
            node.values.erase(found);
            session.changed(model.hive);
            // finish commits once more after this. An error returned here still reaches the
            // caller, because finish replaces the result only with another error.
            return session.commit();
        });
}

} // namespace

Key hiveKey(Hive hive) {
    return reinterpret_cast<Key>(FirstPredefinedHandle + static_cast<std::uintptr_t>(hive));
}

std::uint32_t openKey(Key parent, const std::string& subKey, std::uint32_t access, Key& result) {
    return openPath(asKey(parent).get(), fromAnsi(subKey), access, result);
}

std::uint32_t openKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                          Key& result) {
    return openPath(asKey(parent).get(), fromWide(subKey), access, result);
}

namespace {

std::uint32_t createPath(Key parent, const std::u16string& subKey, std::uint32_t access,
                         bool isVolatile, Key& result, bool* created) {
    // Creating an existing key simply opens it, and an empty subkey opens the parent again under a
    // new handle.
    const std::shared_ptr<ModelKey> base = asKey(parent);
    if (base == nullptr)
        return ErrorInvalidHandle;
    Store& store = Store::instance();
    Store::Session session(store);
    RegNode* node = nullptr;
    if (const std::uint32_t error = resolve(session, *base, node))
        return finish(session, error);
    const std::vector<std::u16string> parts = viewParts(*base, subKey, access);
    // All names are checked before the first key is made, so an overlong part at the end of the
    // path leaves nothing behind.
    for (const std::u16string& part : parts) {
        if (part.size() > MaxKeyNameLength)
            return finish(session, ErrorInvalidParameter);
    }
    // Deeper keys would make a hive text that no longer reads back.
    if (base->path.size() + parts.size() > MaxKeyDepth)
        return finish(session, ErrorInvalidParameter);
    std::vector<std::u16string> path = base->path;
    // Holds the outcome of the latest part only, so at the end it tells whether the last key was
    // new. For A\B with A present and B missing it goes false, then true; with both present it
    // stays false.
    bool madeLast = false;
    for (const std::u16string& part : parts) {
        const std::u16string parentPath = fullPath(base->hive, path);
        RegNode* child = node->findChild(part);
        // Creating reports a hidden key as denied, where opening reports it as not found.
        if (store.isHidden(parentPath + u"\\" + part))
            return finish(session, ErrorAccessDenied);
        madeLast = child == nullptr;
        // The KeyCreateSubKey right of the base handle is required only for a key made directly
        // below it, where path still equals base->path. Further down, only the store's denied
        // paths count.
        if (child == nullptr) {
            // The keys made on the way stay, as the platform makes one key after the other.
            if (store.isDenied(parentPath) ||
                (path == base->path && !hasAccess(*base, KeyCreateSubKey)))
                return finish(session, ErrorAccessDenied);
            // This can only meet a volatile key that existed before the call, since parts made
            // here take isVolatile themselves. The opposite, a volatile key below a lasting one,
            // is allowed.
            if (node->isVolatile && !isVolatile)
                return finish(session, ErrorChildMustBeVolatile);
            child = &node->addChild(part, isVolatile);
            session.changed(base->hive);
        }
        node = child;
        path.push_back(node->name);
    }
    if (store.isDenied(fullPath(base->hive, path)))
        return finish(session, ErrorAccessDenied);
    if (const std::uint32_t error = session.commit())
        return error;
    result = registerKey(base->hive, std::move(path), access);
    if (created != nullptr)
        *created = madeLast;
    return ErrorSuccess;
}

// RegDeleteKey opens the key it deletes the ordinary way, so a symbolic link key on the way or
// at the end is followed: its target is what goes. Only a key opened as a link
// (deleteKeyObject) deletes the link itself.
std::uint32_t deletePath(Key key, std::vector<std::u16string> parts) {
    const std::shared_ptr<ModelKey> model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (parts.empty())
        return ErrorInvalidParameter;
    Store& store = Store::instance();
    Store::Session session(store);
    HiveId hive = model->hive;
    std::vector<std::u16string> path;
    RegNode* target = nullptr;
    if (const std::uint32_t error =
            walkPath(session, *model, std::move(parts), false, hive, path, target))
        return finish(session, error);
    // An empty path is a hive's root, which a link can lead to and which has no parent to be
    // removed from. Keys that still have subkeys are refused too; deleteTree is the call that
    // removes them.
    if (path.empty() || store.isDenied(fullPath(hive, path)) || !target->children.empty())
        return finish(session, ErrorAccessDenied);
    std::uint32_t error = ErrorSuccess;
    // walkPath gives the node but not its parent, so the parent is found again from the root of
    // the hive it reached. For {A, B, C} the loop stops at B, and C is then removed from it.
    // Handles still open on C get ErrorKeyDeleted from then on.
    RegNode* parent = session.hive(hive, error);
    for (std::size_t i = 0; parent != nullptr && i + 1 < path.size(); ++i)
        parent = parent->findChild(path[i]);
    if (parent == nullptr)
        return finish(session, error != ErrorSuccess ? error : ErrorFileNotFound);
    parent->removeChild(path.back());
    session.changed(hive);
    return finish(session, ErrorSuccess);
}

// The mask only chooses between the 32-bit and 64-bit views; it is not compared with the rights of
// the handle.
std::uint32_t deleteKeyInView(Key parent, const std::u16string& subKey, std::uint32_t viewAccess) {
    const std::shared_ptr<ModelKey> base = asKey(parent);
    if (base == nullptr)
        return ErrorInvalidHandle;
    return deletePath(parent, viewParts(*base, subKey, viewAccess));
}

} // namespace

std::uint32_t createKey(Key parent, const std::string& subKey, std::uint32_t access,
                        bool isVolatile, Key& result, bool* created) {
    return createPath(parent, fromAnsi(subKey), access, isVolatile, result, created);
}

std::uint32_t createKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                            bool isVolatile, Key& result, bool* created) {
    return createPath(parent, fromWide(subKey), access, isVolatile, result, created);
}

std::uint32_t openCurrentUser(std::uint32_t access, Key& result) {
    // The user is asked for at each call, whereas the predefined current-user key keeps the one
    // found at its first use.
    const std::string sid = linux_backend::threadUserSidText();
    // Made when missing, as the root of a hive that is loaded.
    const std::shared_ptr<ModelKey> root = predefinedKey(UsersHive, {fromAnsi(sid)});
    // The empty subkey opens the root itself, which resolve makes if needed because root is marked
    // predefined. The handle returned is an ordinary one: it has to be closed, and its key can be
    // deleted.
    return openPath(root.get(), u"", access, result);
}

std::uint32_t openUserClassesRoot(security::Token token, std::uint32_t access, Key& result) {
    security::Sid user = security::tokenUserSid(token);
    if (user == nullptr)
        return lastError();
    std::string sid;
    security::sidToString(user, sid);
    security::localFree(user);
    // The user's classes are a separate key in the users hive, named by the SID with _Classes
    // added; like the root in openCurrentUser, it is made when missing.
    const std::shared_ptr<ModelKey> root = predefinedKey(UsersHive, {fromAnsi(sid + "_Classes")});
    return openPath(root.get(), u"", access, result);
}

std::uint32_t closeKey(Key key) {
    const std::shared_ptr<ModelKey> model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (model->predefined)
        return ErrorSuccess;
    // Of two threads closing the same handle, one closes it; the other finds it gone.
    if (!closeHandle(linux_backend::tableHandle(key)))
        return ErrorInvalidHandle;
    // Watches and security details are held by handle, so they are dropped here, and only by the
    // thread that really closed it.
    Notifier::instance().cancel(key);
    linux_backend::forgetObjectSecurity(key);
    return ErrorSuccess;
}

std::uint32_t queryValue(Key key, const std::string& name, std::uint32_t* type, void* data,
                         std::uint32_t* size) {
    return queryData(key, fromAnsi(name), type, data, size, true);
}

std::uint32_t queryValueWide(Key key, const std::wstring& name, std::uint32_t* type, void* data,
                             std::uint32_t* size) {
    return queryData(key, fromWide(name), type, data, size, false);
}

std::uint32_t setValue(Key key, const std::string& name, std::uint32_t type, const void* data,
                       std::uint32_t size) {
    return storeData(key, fromAnsi(name), type, data, size, true);
}

std::uint32_t setValueWide(Key key, const std::wstring& name, std::uint32_t type, const void* data,
                           std::uint32_t size) {
    return storeData(key, fromWide(name), type, data, size, false);
}

std::uint32_t enumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                        std::uint32_t* type, void* data, std::uint32_t* size) {
    return enumValueAs(key, index, name, nameLength, type, data, size, true,
                       [](const std::u16string& text) { return toAnsi(text); });
}

std::uint32_t enumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength) {
    return enumKeyAs(key, index, name, nameLength,
                     [](const std::u16string& text) { return toAnsi(text); });
}

std::uint32_t deleteValue(Key key, const std::string& name) {
    return eraseValue(key, fromAnsi(name));
}

std::uint32_t deleteKey(Key key, const std::string& subKey) {
    // The path is used as written, without a view, and an empty one is refused by deletePath, so
    // this never deletes the key the handle names.
    return deletePath(key, splitKeyPath(fromAnsi(subKey)));
}

std::uint32_t deleteTree(Key key, const std::string& subKey) {
    const std::shared_ptr<ModelKey> model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    Store& store = Store::instance();
    Store::Session session(store);
    // With no subkey named, the key is emptied of its values and subkeys but stays in place, and
    // the handle remains usable.
    if (splitKeyPath(fromAnsi(subKey)).empty()) {
        RegNode* node = nullptr;
        if (const std::uint32_t failure = resolve(session, *model, node))
            return finish(session, failure);
        node->values.clear();
        node->children.clear();
        session.changed(model->hive);
        return finish(session, ErrorSuccess);
    }
    std::vector<std::u16string> path;
    std::u16string last;
    std::uint32_t error = ErrorSuccess;
    // parentOf follows no links, so a link at the end of the path is itself removed and its target
    // stays.
    RegNode* parent = parentOf(session, *model, splitKeyPath(fromAnsi(subKey)), path, last, error);
    if (parent == nullptr)
        return finish(session, error);
    const RegNode* target = parent->findChild(last);
    if (target == nullptr)
        return finish(session, ErrorFileNotFound);
    path.push_back(target->name);
    if (store.isDenied(fullPath(model->hive, path)))
        return finish(session, ErrorAccessDenied);
    // Removes the key with everything below it. The target pointer is invalid after this, which is
    // why its name was taken for the path beforehand.
    parent->removeChild(last);
    session.changed(model->hive);
    return finish(session, ErrorSuccess);
}

std::uint32_t enumKeyWide(Key key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength) {
    return enumKeyAs(key, index, name, nameLength,
                     [](const std::u16string& text) { return toWide(text); });
}

std::uint32_t enumValueWide(Key key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength,
                            std::uint32_t* type, void* data, std::uint32_t* size) {
    return enumValueAs(key, index, name, nameLength, type, data, size, false,
                       [](const std::u16string& text) { return toWide(text); });
}

std::uint32_t deleteValueWide(Key key, const std::wstring& name) {
    return eraseValue(key, fromWide(name));
}

// Every change is saved when it is made; a flush only checks the key and is counted, so that
// tests see which writes were flushed.
std::uint32_t openLinkKey(Key parent, const std::string& subKey, std::uint32_t access,
                          Key& result) {
    // The last argument opens a link at the end of the path as itself, which is what
    // deleteKeyObject needs to delete the link and not its target.
    return openPath(asKey(parent).get(), fromAnsi(subKey), access, result, true);
}

std::uint32_t openLinkKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                              Key& result) {
    return openPath(asKey(parent).get(), fromWide(subKey), access, result, true);
}

std::uint32_t deleteKeyObject(Key key) {
    // Refusals here are given as status values, not as the Error codes used by the other calls.
    constexpr std::uint32_t StatusInvalidHandle = 0xC0000008;
    constexpr std::uint32_t StatusCannotDelete = 0xC0000121;
    const std::shared_ptr<ModelKey> model = asKey(key);
    if (model == nullptr)
        return StatusInvalidHandle;
    if (model->predefined || model->path.empty())
        return StatusCannotDelete;
    Store::Session session(Store::instance());
    std::uint32_t error = ErrorSuccess;
    RegNode* node = session.hive(model->hive, error);
    // Follows the recorded path literally. openPath already resolved links, so a link found at the
    // end is one opened as such and is the thing to delete.
    for (std::size_t i = 0; node != nullptr && i + 1 < model->path.size(); ++i)
        node = node->findChild(model->path[i]);
    const RegNode* target = node == nullptr ? nullptr : node->findChild(model->path.back());
    if (target == nullptr)
        return finish(session, StatusInvalidHandle);
    if (!target->children.empty())
        return finish(session, StatusCannotDelete);
    // The handle itself stays in the table and must still be closed with closeKey.
    node->removeChild(model->path.back());
    session.changed(model->hive);
    return finish(session, ErrorSuccess);
}

std::uint32_t flushKey(Key key) {
    const std::uint32_t error = onKeyNode(key, 0, [](RegNode&, Store::Session&, const ModelKey&) {
        return static_cast<std::uint32_t>(ErrorSuccess);
    });
    if (error == ErrorSuccess)
        flushesDone.fetch_add(1, std::memory_order_relaxed);
    return error;
}

std::uint32_t copyKey(Key parent, const std::string& subKey, Key destination) {
    const std::shared_ptr<ModelKey> source = asKey(parent);
    const std::shared_ptr<ModelKey> target = asKey(destination);
    if (source == nullptr || target == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*target, KeySetValue | KeyCreateSubKey))
        return ErrorAccessDenied;
    Store::Session session(Store::instance());
    RegNode* from = nullptr;
    RegNode* to = nullptr;
    if (const std::uint32_t error = resolve(session, *source, from))
        return finish(session, error);
    // The view comes from the mask with which the source was opened, as this call takes none of
    // its own.
    for (const std::u16string& part : viewParts(*source, fromAnsi(subKey), source->access)) {
        from = from->findChild(part);
        if (from == nullptr)
            return finish(session, ErrorFileNotFound);
    }
    // Resolving the target may add keys, yet from stays valid: children are held by unique_ptr, so
    // their nodes do not move when a list grows.
    if (const std::uint32_t error = resolve(session, *target, to))
        return finish(session, error);
    // From a copy of the source, so that a key copied below itself copies what it held before.
    const std::unique_ptr<RegNode> snapshot = cloneNode(*from);
    // The contents go straight into the destination, without a key named after the source: copying
    // A, which holds B, into D gives D\B and not D\A\B.
    mergeInto(*snapshot, *to);
    session.changed(target->hive);
    return finish(session, ErrorSuccess);
}

std::uint32_t notifyChange(Key key, bool watchSubtree, std::uint32_t filter,
                           std::function<void()> onChange) {
    const std::shared_ptr<ModelKey> model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeyNotify))
        return ErrorAccessDenied;
    if (Store::instance().notificationsFail())
        return ErrorInvalidFunction;
    // At least one known kind of change and a callback are required; otherwise the watch could
    // never report anything.
    if ((filter & (NotifyName | NotifyAttributes | NotifyLastSet | NotifySecurity)) == 0 ||
        !onChange)
        return ErrorInvalidParameter;
    // The state is taken before the watch is added, so that it describes the key as it was when
    // the caller asked.
    std::string state;
    if (const std::uint32_t error =
            watchedState(model->hive, model->path, watchSubtree, filter, state))
        return error;
    // A key that exists always gives at least the present line, so an empty state can only mean
    // that the key is gone.
    if (state.empty())
        return ErrorKeyDeleted;
    Notifier::instance().add(key, model->hive, model->path, watchSubtree, filter, std::move(state),
                             std::move(onChange));
    return ErrorSuccess;
}

} // namespace vx::os::registry

namespace vx::os::linux_backend::registry {

std::uint64_t flushCount() {
    return os::registry::flushesDone.load(std::memory_order_relaxed);
}

std::uint32_t VX_OS_WINAPI deleteKeyExA(os::registry::Key parent, const char* subKey,
                                        std::uint32_t viewAccess, std::uint32_t reserved) {
    // A null name is refused before the conversion, which needs a real string; an empty one passes
    // here and is refused by deletePath.
    if (subKey == nullptr || reserved != 0)
        return ErrorInvalidParameter;
    return os::registry::deleteKeyInView(parent, fromAnsi(subKey), viewAccess);
}

std::uint32_t VX_OS_WINAPI deleteKeyExW(os::registry::Key parent, const wchar_t* subKey,
                                        std::uint32_t viewAccess, std::uint32_t reserved) {
    if (subKey == nullptr || reserved != 0)
        return ErrorInvalidParameter;
    return os::registry::deleteKeyInView(parent, fromWide(subKey), viewAccess);
}

std::uint32_t watchedState(HiveId hive, const std::vector<std::u16string>& path, bool subtree,
                           std::uint32_t filter, std::string& state) {
    // Three outcomes are kept apart: an error when the hive cannot be used, success with an empty
    // state when the key is missing, and success with text when it is there. notifyChange depends
    // on the difference.
    state.clear();
    Store::Session session(Store::instance());
    std::uint32_t error = ErrorSuccess;
    const RegNode* node = session.hive(hive, error);
    if (node == nullptr)
        return error;
    for (const std::u16string& part : path) {
        node = node->findChild(part);
        if (node == nullptr)
            return ErrorSuccess;
    }
    state = "present\n";
    os::registry::appendState(*node, u"", subtree, filter, state);
    return ErrorSuccess;
}

} // namespace vx::os::linux_backend::registry
