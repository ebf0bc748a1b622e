#pragma once
// A flag that a change of a settings key raises. The platform signals one change per
// registration: the usual pattern is "when not armed, or the flag is raised, reload the settings
// and arm again".

#include "core/sys/settings/PersistTree.h"
#include "core/sys/threads/AutoFlag.h"
#include "os/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys {

class IPersistWatch : public AutoFlag {
public:
    IPersistWatch() : AutoFlag(false) {}
    // Filter bits: 1 subkeys added or deleted, 2 values changed, 4 security changed.
    virtual void arm(std::uint32_t filter, bool watchSubtree) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

class PersistWatch : public IPersistWatch {
public:
    // The key Software\Vextrel[\Network Persist Settings]\<components...>; the flag starts
    // lowered, the watch not armed.
    PersistWatch(PersistFlags flags, const std::vector<std::string>& components);
    ~PersistWatch() override;

    // Closes an armed watch first. Flags 1 watch the logged-on user's hive. PersistBadFlags for
    // unknown flags, PersistBadAccess when the key cannot be opened or the registration fails.
    void arm(std::uint32_t filter, bool watchSubtree) override;
    // PersistBadAccess when closing the key fails (the watch stays armed).
    void close() override;
    bool isOpen() const override { return armed_; }

private:
    std::vector<std::string> path_;
    PersistFlags flags_;
    os::registry::Key key_ = nullptr;
    bool armed_ = false;
};

} // namespace vx::sys
