#pragma once
// Decides per adapter model (USB product id) whether a viewer is a persistent display, from the
// settings "PIDs" (group "PersistentDisplaysSettings") and "PermanentNazoPids" (group
// "PnpSettings"), read once at construction.

#include "core/sys/logger/Logged.h"
#include "core/viewer/policy/NazoMissingPolicy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vx::sys::option {
class DataStore;
}

namespace vx::viewer::nazo {

class INazoMissingPolicyFactory {
public:
    // The policy for a viewer of the device identifier; consumes the callback either way.
    virtual std::unique_ptr<NazoMissingPolicy> createPolicy(const std::string& name,
                                                            std::function<void()> onMissing) = 0;
    virtual bool isPersistentDisplay(const std::string& name) const = 0;
    virtual ~INazoMissingPolicyFactory() = default;
};

class NazoMissingPolicyFactory : public INazoMissingPolicyFactory,
                                 public virtual sys::Logger::Logged {
public:
    // Either group may be null: its option is not read. A token that is not a product id is
    // skipped with a warning, so one bad setting cannot stop the core's start.
    NazoMissingPolicyFactory(sys::option::DataStore* persistentDisplays,
                             sys::option::DataStore* pnpSettings);

    std::unique_ptr<NazoMissingPolicy> createPolicy(const std::string& name,
                                                    std::function<void()> onMissing) override;
    // Characters 4 to 7 of a USB adapter's identifier are its product id ("USB_1a2b-...");
    // anything that does not read as one listed there is not persistent.
    bool isPersistentDisplay(const std::string& name) const override;

private:
    // The tests' view of the product ids read.
    friend struct NazoMissingPolicyFactoryTestAccess;

    void readPids(sys::option::DataStore* group, const std::string& optionName);

    std::set<std::uint16_t> persistentPids_;
};

} // namespace vx::viewer::nazo
