/*
 * Resolves up to four nodes of the settings tree for one PID and answers text and option lookups
 * from them. The constructor builds the firmware key, reloads the root and resolves the nodes
 * once; later lookups only walk the stored pointers. The product node is found indirectly, through
 * the product code of the PID node or, without one, of the default node. setFirmwareBranding
 * creates the firmware node if needed and replaces the stored pointer, so lookups after it see the
 * new texts.
 */
#include "core/platform/branding/DeviceBrandingImpl.h"

#include "core/platform/branding/DeviceText.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/text/HexText.h"

#include <vector>

namespace vx::sys::devices {

namespace {

// The names must match those setFirmwareBranding writes, or the stored texts would not be found;
// null makes getText answer with an empty text.
const char* brandingValueName(std::int32_t kind) {
    switch (kind) {
    case DeviceNameText:
        return "DeviceName";
    case DeviceManufacturerText:
        return "DeviceManufacturer";
    case MonitorNameText:
        return "MonitorName";
    case UIGroupingNameText:
        return "UIGroupingName";
    default:
        return nullptr;
    }
}

} // namespace

std::string firmwareBrandingKey(std::uint32_t pid, const std::string& firmwareText) {
    const std::string text = tk::branding::sanitizedDeviceText(firmwareText);
    const auto dash = text.find('-');
    const auto caret = text.rfind('^');
    std::string part = text;
    if (dash != std::string::npos && caret != std::string::npos) {
        // With PID 0x01004301, "AB-1234^X" has its dash at 2 and its caret at 7, so four
        // characters from 3 give "01004301_1234". "A^B-C" gives "C", and "A-^" leaves nothing
        // after the underscore.
        part = caret > dash ? text.substr(dash + 1, caret - dash - 1) : text.substr(dash + 1);
    }
    return U32ToHexString(pid) + "_" + part;
}

DeviceBrandingImpl::DeviceBrandingImpl(std::uint32_t pid, option::DataStore& root,
                                       const std::string& firmwareText)
    : Logger::Logged("DeviceBranding", U32ToHexString(pid)), root_(root), pid_(pid),
      firmwareKey_(firmwareBrandingKey(pid, firmwareText)) {
    VX_LOG(Logger::Debug) << "firmware branding key " << firmwareKey_;
    // Reloaded before the nodes are resolved, so that the pointers are taken from the tree as it
    // stands afterwards.
    root_.reload();
    resolveNodes();
}

void DeviceBrandingImpl::resolveNodes() {
    option::DataStore* pids = root_.child("PIDS", false);
    option::DataStore* products = root_.child("Products", false);
    option::DataStore* firmware = root_.child("FirmwareBranding", false);
    // Resolved ahead of the early returns below, so that firmware branding stays usable when the
    // PID or product tables are incomplete.
    if (firmware != nullptr && pid_ != 0) {
        firmwareNode_ = firmware->child(firmwareKey_, false);
    }
    if (pids == nullptr) {
        VX_LOG(Logger::Error) << "the branding tables have no PIDS";
        return;
    }
    if (pid_ == 0) {
        return;
    }
    const std::string pidText = U32ToHexString(pid_);
    pidNode_ = pids->child(pidText, false);
    if (pidNode_ == nullptr) {
        VX_LOG(Logger::Info) << "no branding of its own for PID " << pidText;
    }
    // Fetched even when the PID has a node, since loadOption falls back to it for each option that
    // node does not set.
    defaultNode_ = pids->child("DefaultPID", false);
    if (pidNode_ == nullptr && defaultNode_ == nullptr) {
        VX_LOG(Logger::Error) << "neither PID " << pidText << " nor DefaultPID is known";
        return;
    }
    // The default node supplies the code only when the PID has no node; a PID node without a code
    // ends the search for a product, while the nodes found so far stay in use.
    const auto code = (pidNode_ != nullptr ? pidNode_ : defaultNode_)->get("ProductCode");
    if (code.origin == option::None) {
        VX_LOG(Logger::Error) << "no product code for PID " << pidText;
        return;
    }
    productCode_ = code.text;
    if (products == nullptr) {
        VX_LOG(Logger::Error) << "the branding tables have no Products";
        return;
    }
    std::vector<std::string> names;
    products->childNames(names);
    // Product keys may have any name, so each is opened and compared by its code; the first match
    // wins.
    for (const auto& name : names) {
        option::DataStore* product = products->child(name, false);
        if (product == nullptr) {
            continue;
        }
        const auto value = product->get("ProductCode");
        if (value.origin != option::None && value.text == productCode_) {
            productNode_ = product;
            return;
        }
    }
    VX_LOG(Logger::Error) << "no product has the code " << productCode_;
}

std::string DeviceBrandingImpl::getText(std::int32_t kind) {
    const char* name = brandingValueName(kind);
    if (name == nullptr) {
        return {};
    }
    option::String text(name, "", "", "");
    // The result can be ignored: when no node sets the value, the text keeps its empty default.
    loadOption("Branding", text);
    return text.get();
}

bool DeviceBrandingImpl::loadOption(const std::string& childName, option::Option& option) {
    // The order is the precedence, from the PID's own settings down to the shared default.
    for (option::DataStore* node : {pidNode_, productNode_, firmwareNode_, defaultNode_}) {
        if (node == nullptr) {
            continue;
        }
        option::DataStore* child = node->child(childName, false);
        if (child == nullptr) {
            continue;
        }
        option.load(*child);
        // Default origin after loading means this node's child did not set the value, so having
        // the child alone does not stop the search.
        if (option.getOrigin() != option::Default) {
            return true;
        }
    }
    return false;
}

bool DeviceBrandingImpl::setFirmwareBranding(const std::string& manufacturer,
                                             const std::string& deviceName) {
    option::DataStore* firmware = root_.child("FirmwareBranding", true);
    if (firmware == nullptr) {
        VX_LOG(Logger::Error) << "the firmware branding cannot be stored";
        return true;
    }
    // Kept in the member so that getText can use the node at once, even if it was absent during
    // construction.
    firmwareNode_ = firmware->child(firmwareKey_, true);
    option::DataStore* branding =
        firmwareNode_ != nullptr ? firmwareNode_->child("Branding", true) : nullptr;
    if (branding == nullptr) {
        VX_LOG(Logger::Error) << "the firmware branding " << firmwareKey_ << " cannot be stored";
        return true;
    }
    const std::string maker = tk::branding::sanitizedDeviceText(manufacturer);
    const std::string name = tk::branding::sanitizedDeviceText(deviceName);
    branding->set("DeviceManufacturer", maker, option::Program);
    branding->set("DeviceName", name, option::Program);
    // The device reports a single name, which serves for the monitor as well.
    branding->set("MonitorName", name, option::Program);
    branding->set("UIGroupingName", "Vextrel Manager", option::Program);
    return true;
}

} // namespace vx::sys::devices
