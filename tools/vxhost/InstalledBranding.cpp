/*
 * Fills the machine's registry with the branding tables when it has none. installBrandingTables()
 * first looks for the PIDS key, then has writeValues() create three keys in turn and fill them
 * with strings. The process needs the right to write below HKEY_LOCAL_MACHINE.
 */
#include "tools/vxhost/InstalledBranding.h"

#include "os/Registry.h"

#include <utility>
#include <vector>

namespace vx::host {

namespace {

namespace reg = os::registry;

constexpr const char* BrandingRoot = "Software\\Vextrel";
// Our stand-in product: every adapter's PID falls back to it.
constexpr const char* ProductCode = "VX3";

// Creates the key at path and writes the pairs in order, stopping at the first failure with its
// path and error code in error. Once the key is open, success and failure both reach closeKey().
bool writeValues(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& values,
                 std::string& error) {
    reg::Key key = nullptr;
    if (const std::uint32_t result = reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), path,
                                                    reg::KeyAllAccess, false, key);
        result != 0) {
        error = "cannot create " + path + ": error " + std::to_string(result);
        return false;
    }
    bool written = true;
    for (const auto& [name, text] : values) {
        // The size of a REG_SZ value includes the terminating null, so "VX3" is written as 4
        // bytes.
        if (const std::uint32_t result = reg::setValue(key, name, reg::RegSz, text.c_str(),
                                                       static_cast<std::uint32_t>(text.size() + 1));
            result != 0) {
            error = "cannot write " + path + "\\" + name + ": error " + std::to_string(result);
            written = false;
            break;
        }
    }
    reg::closeKey(key);
    return written;
}

} // namespace

bool installBrandingTables(std::string& error) {
    const std::string root = BrandingRoot;
    reg::Key existing = nullptr;
    // Opening the key is only a test for its presence. If it opens, nothing is written, so tables
    // already there keep their values.
    if (reg::openKey(reg::hiveKey(reg::Hive::LocalMachine), root + "\\PIDS", reg::KeyRead,
                     existing) == 0) {
        reg::closeKey(existing);
        return true;
    }
    const std::string product = root + "\\Products\\" + ProductCode;
    // The && chain stops at the first failing table, so error describes that one. The ProductCode
    // value under DefaultPID must equal the key name under Products, and both come from the same
    // constant.
    return writeValues(root + "\\PIDS\\DefaultPID", {{"ProductCode", ProductCode}}, error) &&
           writeValues(product, {{"ProductCode", ProductCode}}, error) &&
           writeValues(product + "\\Branding",
                       {{"DeviceName", "Vextrel USB Display Adapter"},
                        {"DeviceManufacturer", "Vextrel"},
                        {"MonitorName", "USB Display"},
                        {"UIGroupingName", "Vextrel Displays"}},
                       error);
}

} // namespace vx::host
