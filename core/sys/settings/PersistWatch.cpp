/*
 * Watches one settings key and raises the inherited flag when the platform reports a change. The
 * constructor only builds the path; arm() opens the key, registers a callback and records the open
 * key, and close() undoes that. The key stays in a local owner until the registration has
 * succeeded, so an arm() that fails after closing the old watch leaves this one closed.
 */
#include "core/sys/settings/PersistWatch.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/settings/PersistRegistry.h"
#include "core/sys/win32/UserImpersonator.h"

namespace vx::sys {

namespace reg = os::registry;

PersistWatch::PersistWatch(PersistFlags flags, const std::vector<std::string>& components)
    : flags_(flags) {
    path_ = {"Software", "Vextrel"};
    if (flags == PersistNetwork)
        path_.push_back("Network Persist Settings");
    path_.insert(path_.end(), components.begin(), components.end());
}

PersistWatch::~PersistWatch() {
    if (!armed_)
        return;
    // An exception that left the destructor would end the program, so a failed close is only
    // logged.
    try {
        close();
    } catch (const PersistException& error) {
        VX_LOG_AT(persist::persistLogger(), Logger::Error)
            << "cannot close a settings watch: " << error.what();
    }
}

void PersistWatch::arm(std::uint32_t filter, bool watchSubtree) {
    if (armed_)
        close();
    if (flags_ > PersistNetwork)
        throw PersistBadFlags();
    reg::OwnedKey key;
    if (flags_ == PersistUser) {
        // The logged-on user's hive, as the per-user reads use, not the process's own.
        const auto impersonator = persist::impersonate(nullptr);
        // The impersonator lives until the end of this block, so both the root and the key below
        // it are opened under it.
        const reg::Key root = persist::openCurrentUserRoot(persist::accessOf(persist::NotifyMode));
        if (root != nullptr)
            key.reset(persist::openPath(root, path_, persist::NotifyMode, false));
    } else {
        key.reset(persist::openPath(reg::hiveKey(reg::Hive::LocalMachine), path_,
                                    persist::NotifyMode, false));
    }
    // A null user root ends here too, because key was then never set.
    if (!key)
        throw PersistBadAccess();
    // Filter 3 becomes NotifyName | NotifyLastSet; bits above 4 are ignored.
    std::uint32_t platformFilter = 0;
    if ((filter & 1) != 0)
        platformFilter |= reg::NotifyName;
    if ((filter & 2) != 0)
        platformFilter |= reg::NotifyLastSet;
    if ((filter & 4) != 0)
        platformFilter |= reg::NotifySecurity;
    // The callback holds this object's address, so the object must stay in place while the
    // registration can still fire.
    const std::uint32_t result = reg::notifyChange(key.get(), watchSubtree, platformFilter, [this] {
        try {
            raise();
        } catch (const Exception&) {
            VX_LOG_AT(persist::persistLogger(), Logger::Error)
                << "cannot raise a settings watch: " << describeCurrentException();
        }
    });
    if (result != 0)
        throw PersistBadAccess();
    key_ = key.release();
    armed_ = true;
}

void PersistWatch::close() {
    if (!armed_)
        return;
    // The members change only after a successful close, so after a failure isOpen() still tells
    // the truth.
    if (reg::closeKey(key_) != 0)
        throw PersistBadAccess();
    key_ = nullptr;
    armed_ = false;
}

} // namespace vx::sys
