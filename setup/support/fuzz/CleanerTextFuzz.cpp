// The texts the clean-up reads from outside: driver INF files (provider, DriverVer, words),
// product-id lists from the command line, product codes and INF names from the registry on their
// way to a command line, and registered folders judged before a deletion.

#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/cleaner/FolderSafety.h"
#include "setup/support/cleaner/VxSetupApi.h"
#include "setup/support/cleaner/WindowsInstallerCleaner.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static const vx::sys::Logger::Logged log("CleanerTextFuzz");
    const auto lines = vx::tk::cleaner::infLines(bytes);
    vx::tk::cleaner::infProvider(lines, log);
    vx::tk::cleaner::infDriverVer(lines);

    std::wstring text;
    for (const char c : bytes)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    vx::tk::cleaner::versionBetween(text, L'_', L'.');

    static const vx::tk::cleaner::VxSetupApi api(vx::sys::PackedVersion(), "CleanerTextFuzz");
    std::vector<std::uint16_t> ids;
    if (api.parsePidList(bytes, ids) && bytes != "all" && ids.empty())
        std::abort();

    // A command line is only ever made of a checked code or name.
    const std::wstring command = vx::tk::cleaner::msiexecRemoveCommand(text);
    if (!command.empty() &&
        (text.size() != 38 || text.find_first_of(L" \"&|") != std::wstring::npos))
        std::abort();
    const std::wstring pnputil = vx::tk::cleaner::pnputilDeleteCommand(text);
    if (!pnputil.empty() && text.find_first_of(L" \"&|%") != std::wstring::npos)
        std::abort();

    // No drive root is ever a folder the clean-up may delete.
    const std::wstring folder = vx::tk::cleaner::normalizedFolder(text);
    if (folder.size() <= 3 && vx::tk::cleaner::isMakerFolder(text))
        std::abort();
    return 0;
}
