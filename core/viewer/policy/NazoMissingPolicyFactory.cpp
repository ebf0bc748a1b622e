/*
 * Gathers hexadecimal product ids from two settings into one set during construction, then looks
 * up the id cut out of a device identifier. Creating a policy uses the same lookup as the public
 * question, so the two answers agree for a given identifier.
 */
#include "core/viewer/policy/NazoMissingPolicyFactory.h"

#include "core/sys/option/DataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/text/HexText.h"
#include "core/sys/text/StringUtils.h"

#include <stdexcept>
#include <vector>

namespace vx::viewer::nazo {

NazoMissingPolicyFactory::NazoMissingPolicyFactory(sys::option::DataStore* persistentDisplays,
                                                   sys::option::DataStore* pnpSettings)
    : sys::Logger::Logged("NazoMissingPolicyFactory") {
    // Both settings feed the same set: an id listed in either one is enough, and one listed in
    // both is stored once.
    readPids(persistentDisplays, "PIDs");
    readPids(pnpSettings, "PermanentNazoPids");
}

void NazoMissingPolicyFactory::readPids(sys::option::DataStore* group,
                                        const std::string& optionName) {
    if (group == nullptr)
        return;
    sys::option::String option(optionName, "", "", "");
    option.load(*group);
    std::vector<std::string> tokens;
    sys::split(option.get(), tokens, " ,");
    for (const std::string& token : tokens) {
        // The try block sits inside the loop, so the tokens after an unreadable one are still
        // taken.
        try {
            const std::uint16_t pid = sys::HexStringToU16(token);
            persistentPids_.insert(pid);
            VX_LOG(sys::Logger::Info) << "Persistent display product id " << std::hex << pid
                                      << " (from \"" << optionName << "\")";
        } catch (const std::invalid_argument& error) {
            VX_LOG(sys::Logger::Warn) << "Skipping \"" << token << "\" in \"" << optionName
                                      << "\": not a product id (" << error.what() << ")";
        }
    }
}

std::unique_ptr<NazoMissingPolicy>
NazoMissingPolicyFactory::createPolicy(const std::string& name, std::function<void()> onMissing) {
    if (isPersistentDisplay(name))
        return std::make_unique<PersistentDisplayMissingPolicy>();
    return std::make_unique<DefaultNazoMissingPolicy>(std::move(onMissing));
}

bool NazoMissingPolicyFactory::isPersistentDisplay(const std::string& name) const {
    // Eight characters guarantee a full four-digit id: "USB_1a2b" just passes and gives 0x1A2B. A
    // shorter "USB_1a" would otherwise be looked up as 0x1A, and below four characters substr
    // would throw std::out_of_range.
    if (name.size() < 8)
        return false;
    try {
        return persistentPids_.count(sys::HexStringToU16(name.substr(4, 4))) != 0;
    } catch (const std::invalid_argument&) {
        // Not a USB adapter's identifier: such devices are never persistent.
        return false;
    }
}

} // namespace vx::viewer::nazo
