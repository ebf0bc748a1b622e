#pragma once
// One key of the settings area below "Software\Vextrel", read as a snapshot, written back or
// pruned, each time for one of three roots (PersistFlags): the machine, the logged-on user or
// the machine's "Network Persist Settings" variant. Every operation opens its own registry
// handles and closes them before it returns; a tree holds no handle and may be used from several
// threads.

#include "core/sys/settings/PersistValues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys {

namespace win32 {
class UserImpersonatorFactory;
}

using PersistFlags = std::uint32_t;
// HKEY_LOCAL_MACHINE, the machine path.
constexpr PersistFlags PersistMachine = 0;
// HKEY_CURRENT_USER of the logged-on user (reached by impersonation), the machine path.
constexpr PersistFlags PersistUser = 1;
// HKEY_LOCAL_MACHINE, the network path.
constexpr PersistFlags PersistNetwork = 2;

class PersistTreeState;

class PersistTree {
public:
    template <class State> class IStateTemplate {
    public:
        virtual ~IStateTemplate() = default;
        // A new state (owned by the caller) for the child name; "/" and "\" separate levels.
        virtual State* child(const std::string& name) const = 0;
        virtual void read(PersistValues& values, PersistFlags flags, bool readNumbers) const = 0;
        virtual void write(const PersistValues& values, PersistFlags flags) const = 0;
        // The platform's result; missing keys delete nothing and raise nothing.
        virtual std::uint32_t remove(const std::string& name, PersistFlags flags,
                                     bool recursive) const = 0;
    };

    // The key Software\Vextrel\<path>. Every tree of the system has volatileKeys 0.
    explicit PersistTree(const std::string& path, std::int32_t volatileKeys = 0);
    PersistTree(const PersistTree& parent, const std::string& name);
    virtual ~PersistTree();
    PersistTree(const PersistTree&) = delete;
    PersistTree& operator=(const PersistTree&) = delete;

    // Throws PersistBadFlags for an unknown flags value; a missing key gives an empty snapshot.
    PersistValues& read(PersistValues& values, PersistFlags flags, bool readNumbers = false) const;
    // Writes every leaf as a string value; values and subkeys not in the snapshot stay. Throws
    // PersistBadAccess when the key cannot be created.
    void write(const PersistValues& values, PersistFlags flags) const;
    // Deletes the value and the subkey of that name (the subkey only when empty unless recursive).
    std::uint32_t remove(const std::string& name, PersistFlags flags, bool recursive) const;

    const PersistTreeState& state() const;

private:
    std::unique_ptr<IStateTemplate<PersistTreeState>> state_;
};

class PersistTreeState : public PersistTree::IStateTemplate<PersistTreeState> {
public:
    PersistTreeState(std::vector<std::string> machinePath, std::vector<std::string> networkPath,
                     win32::UserImpersonatorFactory* factory, std::int32_t volatileKeys);

    PersistTreeState* child(const std::string& name) const override;
    void read(PersistValues& values, PersistFlags flags, bool readNumbers) const override;
    void write(const PersistValues& values, PersistFlags flags) const override;
    std::uint32_t remove(const std::string& name, PersistFlags flags,
                         bool recursive) const override;

    const std::vector<std::string>& machinePath() const { return machinePath_; }
    // "HKEY_LOCAL_MACHINE\..." or "HKEY_CURRENT_USER\..." of the path the flags use, or
    // "Persist Flag Error".
    std::string keyName(PersistFlags flags) const;

private:
    // The tests' view of its state.
    friend struct PersistTreeStateTestAccess;

    const std::vector<std::string>& pathFor(PersistFlags flags) const;
    void writeProfileFallback(const PersistValues& values) const;

    std::vector<std::string> machinePath_;
    std::vector<std::string> networkPath_;
    win32::UserImpersonatorFactory* factory_;
    std::int32_t volatileKeys_;
};

// The "Persist" area's key paths: "Software", "Vextrel", then the components.
std::vector<std::string> splitPersistName(const std::string& name);

} // namespace vx::sys
