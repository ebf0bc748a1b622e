/*
 * Reads, writes and deletes registry keys below a fixed settings path, in the machine's hive or
 * the current user's. PersistTree forwards each operation to its PersistTreeState, which picks a
 * path by the flags, gets a root from rootFor and walks down with openPath before it touches
 * values. Impersonation starts before the user's root is opened and lasts until its local object
 * is reset or goes out of scope. When that root cannot be opened, a write may still go through the
 * session user's loaded profile.
 */
#include "core/sys/settings/PersistTree.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/settings/PersistRegistry.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/SecurityIdentifiers.h"
#include "core/sys/win32/UserImpersonator.h"
#include "os/Error.h"
#include "os/Handle.h"
#include "os/Security.h"
#include "os/Sessions.h"

#include <cstdio>

namespace vx::sys {

namespace reg = os::registry;
using persist::persistLogger;

namespace {

constexpr std::uint32_t ProfileNotLoadedMessage = 49;
constexpr std::size_t NameBufferSize = 256;
const char* const networkKeyName = "Network Persist Settings";

// The root of the settings the flags name: the machine's hive, or the current user's root opened
// with the access of `mode` once `impersonator` acts as that user (null when it cannot be opened).
reg::Key rootFor(PersistFlags flags, persist::Mode mode, win32::UserImpersonatorFactory* factory,
                 std::unique_ptr<win32::UserImpersonator>& impersonator) {
    // Callers run pathFor first, so flags is already known to be valid here; the machine and
    // network settings share this hive and differ only in their path.
    if (flags != PersistUser)
        return reg::hiveKey(reg::Hive::LocalMachine);
    // The root belongs to whichever identity the thread has when it is opened, so impersonation
    // has to come first. Handing the object to the caller keeps it in force while openPath walks
    // down.
    impersonator = persist::impersonate(factory);
    return persist::openCurrentUserRoot(persist::accessOf(mode));
}

void checkFlags(PersistFlags flags) {
    // The type is unsigned, so this one comparison leaves exactly 0, 1 and 2.
    if (flags > PersistNetwork)
        throw PersistBadFlags();
}

// Reads the key's values and subkeys into the snapshot.
void readKey(reg::Key key, PersistValues& values, bool readNumbers) {
    char name[NameBufferSize];
    for (std::uint32_t index = 0;; ++index) {
        // The call reads the buffer's capacity from length and writes the name's length back, so
        // it is set again on each round. Otherwise a name of 4 characters would leave the next one
        // a capacity of 4.
        std::uint32_t length = NameBufferSize;
        std::uint32_t type = 0;
        const std::uint32_t result =
            reg::enumValue(key, index, name, &length, &type, nullptr, nullptr);
        // A name longer than the buffer skips that value; any other failure ends the pass.
        if (result == os::ErrorMoreData)
            continue;
        if (result != os::ErrorSuccess)
            break;
        if (type != reg::RegSz)
            continue;
        const std::string valueName(name, length);
        std::uint32_t size = 0;
        // The first query asks only for the size and the second fetches the data. A value that
        // disappears or grows between the two makes the second one fail and is left out.
        if (reg::queryValue(key, valueName, nullptr, nullptr, &size) != os::ErrorSuccess)
            continue;
        // The spare zero byte ends the text even when the stored data has no terminator, and c_str
        // below cuts at the first zero. Stored as "abc" plus a zero, 4 bytes go into a buffer of 5
        // and give "abc".
        std::string data(static_cast<std::size_t>(size) + 1, '\0');
        if (reg::queryValue(key, valueName, nullptr, data.data(), &size) != os::ErrorSuccess)
            continue;
        values.set(valueName, {true, std::string(data.c_str())});
    }
    if (readNumbers) {
        // Numbers need a second pass from index 0 because the first one keeps strings only. Their
        // fixed size lets the enumeration fetch the data directly, without a separate query.
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t length = NameBufferSize;
            std::uint32_t type = 0;
            std::uint32_t number = 0;
            std::uint32_t size = sizeof number;
            const std::uint32_t result =
                reg::enumValue(key, index, name, &length, &type, &number, &size);
            if (result == os::ErrorNoMoreItems)
                break;
            // A long name or a value larger than a number is skipped; a key that went away
            // ends the pass rather than asking for ever.
            if (result == os::ErrorMoreData)
                continue;
            if (result != os::ErrorSuccess)
                break;
            if (type != reg::RegDword || size != sizeof number)
                continue;
            // The largest number, 4294967295, takes ten digits and a terminator, so it fits.
            char text[16];
            std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
            values.set(std::string(name, length), {true, text});
        }
    }
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t length = NameBufferSize;
        if (reg::enumKey(key, index, name, &length) != os::ErrorSuccess)
            break;
        // Subkeys come last and share one map with the values, so a subkey with exactly the same
        // name as a value replaces that leaf with a branch.
        values.set(std::string(name, length), {false, std::string()});
    }
}

void writeLeaves(reg::Key key, const PersistValues& values, const std::string& keyName) {
    for (const auto& [name, entry] : values.entries()) {
        if (!entry.isLeaf)
            continue;
        const std::uint32_t result = reg::setValue(key, name, reg::RegSz, entry.text.data(),
                                                   static_cast<std::uint32_t>(entry.text.size()));
        // A failed value is logged and the loop goes on, so the remaining leaves are still written
        // and the caller gets no sign of the failure.
        if (result != os::ErrorSuccess)
            VX_LOG_AT(persistLogger(), Logger::Error) << "cannot write " << keyName << "\\" << name
                                                      << ": " << describeSystemError(result);
    }
}

std::vector<std::string> joined(std::vector<std::string> path, const std::string& component) {
    path.push_back(component);
    return path;
}

} // namespace

std::vector<std::string> splitPersistName(const std::string& name) {
    // Starting with one empty component means the result is never empty: "" gives one empty
    // component, "a/b" gives "a" and "b", and "a/" gives "a" and an empty one.
    std::vector<std::string> components(1);
    for (const char c : name) {
        if (c == '/' || c == '\\')
            components.emplace_back();
        else
            components.back().push_back(c);
    }
    return components;
}

PersistTree::PersistTree(const std::string& path, std::int32_t volatileKeys) {
    // Each child copies the paths it needs, so these intermediate states can go when the
    // constructor ends. The null factory and volatileKeys are passed down to every descendant.
    const PersistTreeState root({}, {}, nullptr, volatileKeys);
    const std::unique_ptr<PersistTreeState> software(root.child("Software"));
    const std::unique_ptr<PersistTreeState> vextrel(software->child("Vextrel"));
    state_.reset(vextrel->child(path));
}

PersistTree::PersistTree(const PersistTree& parent, const std::string& name)
    : state_(parent.state_->child(name)) {}

PersistTree::~PersistTree() = default;

PersistValues& PersistTree::read(PersistValues& values, PersistFlags flags,
                                 bool readNumbers) const {
    state_->read(values, flags, readNumbers);
    return values;
}

void PersistTree::write(const PersistValues& values, PersistFlags flags) const {
    state_->write(values, flags);
}

std::uint32_t PersistTree::remove(const std::string& name, PersistFlags flags,
                                  bool recursive) const {
    return state_->remove(name, flags, recursive);
}

const PersistTreeState& PersistTree::state() const {
    // The downcast holds because both constructors fill state_ from PersistTreeState::child, which
    // creates this very type.
    return static_cast<const PersistTreeState&>(*state_);
}

PersistTreeState::PersistTreeState(std::vector<std::string> machinePath,
                                   std::vector<std::string> networkPath,
                                   win32::UserImpersonatorFactory* factory,
                                   std::int32_t volatileKeys)
    : machinePath_(std::move(machinePath)), networkPath_(std::move(networkPath)), factory_(factory),
      volatileKeys_(volatileKeys) {}

PersistTreeState* PersistTreeState::child(const std::string& name) const {
    std::vector<std::string> machine = machinePath_;
    std::vector<std::string> network = networkPath_;
    for (const std::string& component : splitPersistName(name)) {
        // The network path is rebuilt for each component from the machine path before that path
        // grows, so the extra key sits just above the last component. From Software\Vextrel, the
        // name "A/B" gives the machine path Software\Vextrel\A\B and the network path
        // Software\Vextrel\A\Network Persist Settings\B.
        network = joined(joined(machine, networkKeyName), component);
        machine.push_back(component);
    }
    return new PersistTreeState(std::move(machine), std::move(network), factory_, volatileKeys_);
}

const std::vector<std::string>& PersistTreeState::pathFor(PersistFlags flags) const {
    checkFlags(flags);
    return flags == PersistNetwork ? networkPath_ : machinePath_;
}

std::string PersistTreeState::keyName(PersistFlags flags) const {
    // Tested before pathFor, which would throw: this text goes into log messages, so bad flags
    // give a readable result instead.
    if (flags > PersistNetwork)
        return "Persist Flag Error";
    std::string text = flags == PersistUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    for (const std::string& component : pathFor(flags))
        text += "\\" + component;
    return text;
}

void PersistTreeState::read(PersistValues& values, PersistFlags flags, bool readNumbers) const {
    // Clearing comes first, so old entries do not survive a missing key, an unreachable root or
    // even the exception for bad flags.
    values.clear();
    const std::vector<std::string>& path = pathFor(flags);
    std::unique_ptr<win32::UserImpersonator> impersonator;
    const reg::Key root = rootFor(flags, persist::CreateMode, factory_, impersonator);
    if (root == nullptr)
        return;
    const reg::OwnedKey key(persist::openPath(root, path, persist::ReadMode, false));
    if (!key)
        return;
    readKey(key.get(), values, readNumbers);
}

void PersistTreeState::write(const PersistValues& values, PersistFlags flags) const {
    const std::vector<std::string>& path = pathFor(flags);
    std::unique_ptr<win32::UserImpersonator> impersonator;
    const reg::Key root = rootFor(flags, persist::CreateMode, factory_, impersonator);
    if (root == nullptr) {
        // Impersonation ends here because the fallback loads the user's profile under the
        // process's own identity.
        impersonator.reset();
        writeProfileFallback(values);
        return;
    }
    const reg::OwnedKey key(persist::openPath(root, path, persist::CreateMode, volatileKeys_ != 0));
    // The values are written under the process's own identity through the opened key.
    impersonator.reset();
    if (!key) {
        // Saved before the message is built, since logging may itself change the last error.
        const std::uint32_t error = os::lastError();
        VX_LOG_AT(persistLogger(), Logger::Error)
            << "cannot open or create " << keyName(flags) << ": " << describeSystemError(error);
        throw PersistBadAccess();
    }
    writeLeaves(key.get(), values, keyName(flags));
}

void PersistTreeState::writeProfileFallback(const PersistValues& values) const {
    VX_LOG_AT(persistLogger(), Logger::Warn)
        << "the current user's registry is not reachable for " << keyName(PersistUser);
    // Only a session factory can supply the token that loading a profile needs. With another
    // factory, or with none, the cast gives null and the write ends after the warning, without
    // storing the values or throwing.
    const auto* sessionFactory =
        dynamic_cast<const win32::SessionUserImpersonatorFactory*>(factory_);
    if (sessionFactory == nullptr)
        return;
    os::security::OwnedToken token;
    os::security::OwnedToken duplicate;
    std::string userName;
    // Every step depends on the one before it, and a failure in any of them leaves userName empty,
    // which the check below treats like a profile that does not load.
    if (sessionFactory->sessionToken(token.receive()) &&
        os::security::duplicateImpersonationToken(token.get(), duplicate.receive())) {
        void* sid = nullptr;
        if (win32::getTokenUserSid(duplicate.get(), sid)) {
            const os::security::OwnedSid owned(static_cast<os::security::Sid>(sid));
            userName = win32::lookupAccountName(owned.get());
        }
    }
    reg::Key hiveRoot = nullptr;
    os::Handle profile = nullptr;
    if (userName.empty() ||
        !os::sessions::loadUserProfile(duplicate.get(), userName, hiveRoot, profile)) {
        const std::uint32_t error = os::lastError();
        VX_LOG_AT(persistLogger(), Logger::Warn)
            << "cannot load the profile of the session's user: " << describeSystemError(error);
        throw SystemMessageException(ProfileNotLoadedMessage, error);
    }
    // Unloaded when this scope ends: after the keys below are closed, before the tokens are.
    struct LoadedProfile {
        os::security::Token token;
        os::Handle profile;
        ~LoadedProfile() { os::sessions::unloadUserProfile(token, profile); }
    };
    const LoadedProfile loaded{duplicate.get(), profile};
    // openPath closes the root it starts from, so it gets a handle of its own.
    reg::OwnedKey root;
    reg::openKey(hiveRoot, "", persist::accessOf(persist::CreateMode), root.receive());
    const reg::OwnedKey key(root ? persist::openPath(root.release(), machinePath_,
                                                     persist::CreateMode, volatileKeys_ != 0)
                                 : nullptr);
    // Taken before writeLeaves and the logging, whose own calls could replace it.
    const std::uint32_t error = os::lastError();
    if (key)
        writeLeaves(key.get(), values, keyName(PersistUser));
    if (!key) {
        VX_LOG_AT(persistLogger(), Logger::Error)
            << "cannot create " << keyName(PersistUser)
            << " in the user's profile: " << describeSystemError(error);
        throw PersistBadAccess();
    }
}

std::uint32_t PersistTreeState::remove(const std::string& name, PersistFlags flags,
                                       bool recursive) const {
    const std::vector<std::string>& path = pathFor(flags);
    std::unique_ptr<win32::UserImpersonator> impersonator;
    const reg::Key root = rootFor(flags, persist::DeleteMode, factory_, impersonator);
    // openCurrentUserRoot and openPath both set the last error when they return null, so the cause
    // reaches the caller as a result code. Delete mode opens existing keys and creates none on the
    // way.
    if (root == nullptr)
        return os::lastError();
    const reg::OwnedKey key(persist::openPath(root, path, persist::DeleteMode, false));
    if (!key)
        return os::lastError();
    std::uint32_t result = reg::deleteValue(key.get(), name);
    // An empty name names no subkey; the platform would take it for the key itself and delete
    // the whole group.
    if (!name.empty())
        result = recursive ? reg::deleteTree(key.get(), name) : reg::deleteKey(key.get(), name);
    return result;
}

} // namespace vx::sys
