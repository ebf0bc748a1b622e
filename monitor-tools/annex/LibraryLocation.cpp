/*
 * Gathers what the loader needs to find, judge and time the library. The path comes from the
 * running executable, the verdict from the caller's trust object, where 0 accepts a file and any
 * other value refuses it. SignatureTrust asks for the platform's verdict before it compares the
 * signer.
 */
#include "monitor-tools/annex/LibraryLocation.h"

#include "monitor-tools/annex/Diagnostics.h"
#include "os/Error.h"
#include "os/Paths.h"
#include "os/Signature.h"

#include <chrono>

namespace vx::annex {

std::string productLibraryPath() {
    const std::string program = os::executablePath();
    const std::string name = os::fileNameOf(program);
    // A name as long as the path means that there is no folder part to build on.
    if (program.empty() || name.size() >= program.size()) {
        diagnostics() << "The program's own path is unknown (error " << os::lastError()
                      << "): no AnnexApi.dll" << std::endl;
        return {};
    }
    // Keeps the trailing separator: "C:\Tools\monitor.exe" gives "C:\Tools\".
    const std::string folder = program.substr(0, program.size() - name.size());
    return os::joinPath(folder, AnnexApiFileName);
}

std::uint32_t SignatureTrust::check(const std::string& path) const {
    const std::uint32_t trust = os::signature::verifyTrust(path).result;
    if (trust != 0)
        return trust;
    std::wstring signer;
    const char* step = "";
    if (!os::signature::signerName(path, signer, step)) {
        const std::uint32_t error = os::lastError();
        diagnostics() << "The signer of " << path << " cannot be read: " << step
                      << " failed (error " << error << ")" << std::endl;
        // An error of 0 would read as acceptance.
        return error != 0 ? error : os::signature::CryptNoMatch;
    }
    if (signer != MakerSignerName) {
        diagnostics() << path << " is not signed by the maker" << std::endl;
        return os::signature::TrustExplicitDistrust;
    }
    return 0;
}

LoaderSettings productLoaderSettings(const ILibraryTrust& trust) {
    LoaderSettings settings;
    settings.libraryPath = productLibraryPath();
    // Only the address is kept, so the trust object must outlive the settings.
    settings.trust = &trust;
    const auto start = std::chrono::steady_clock::now();
    settings.clock = [start] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    };
    return settings;
}

} // namespace vx::annex
