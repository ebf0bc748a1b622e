/*
 * Feeds each input to the layout reader and to the string-table reader, and traps when a result
 * breaks a rule they must keep. Only std::runtime_error is caught, so another exception type
 * escapes and ends the run as a finding.
 */
#include "setup/app/payload/DriverLayout.h"
#include "setup/app/payload/ModuleResources.h"
#include "setup/app/payload/Payload.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// The input as the layout resource and as a string-table block.
class FuzzResources final : public vx::app::setupInstall::SetupResources {
public:
    explicit FuzzResources(std::string bytes) : bytes_(std::move(bytes)) {}
    bool executable(int, std::string& bytes) const override {
        bytes = bytes_;
        return true;
    }
    bool extendedProperties(std::string&) const override { return false; }
    bool string(int, std::uint16_t, std::wstring&) const override { return false; }

private:
    std::string bytes_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx::app::setupInstall;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<std::wstring> lines = readLayoutLines(FuzzResources(bytes));
        // Index 13 is not in layoutSystem's table, so x64 entries can come only from lines with
        // the any keyword; 7 is also reachable by the name "win7".
        for (const LayoutSystem system :
             {LayoutSystem{PlatformX64, 13}, LayoutSystem{PlatformX86, 7}}) {
            const DriverLayout layout(lines, system);
            for (const DriverEntry& entry : layout.entries())
                if (!entry.valid || entry.platform != system.platform)
                    __builtin_trap();
        }
    } catch (const std::runtime_error&) {
        // An odd size is refused by its message; nothing else may be thrown.
    }
    for (int index = 0; index < 16; ++index) {
        std::wstring text;
        // A stored string takes a two-byte length and two bytes per character, so a text of 3
        // characters needs at least 8 input bytes.
        if (stringBlockEntry(bytes, index, text) && text.size() * 2 + 2 > size)
            __builtin_trap();
    }
    return 0;
}
