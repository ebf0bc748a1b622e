#pragma once
// Where the monitor programs take the add-on library from, and the check that lets it in.

#include "monitor-tools/annex/ApiDllLoader.h"

#include <string>

namespace vx::annex {

// The library's file name, compared byte for byte.
constexpr const char* AnnexApiFileName = "AnnexApi.dll";

// "AnnexApi.dll" in the running program's own folder, as an absolute path: a folder that only
// the installation writes. Empty (with a log line) when the program's path is unknown.
std::string productLibraryPath();

// The name in the maker's code-signing certificate, compared exactly.
constexpr const wchar_t* MakerSignerName = L"Vextrel Technologies Ltd";

// Lets a file in when the platform verifies its signature and the maker signed it: a library
// any trusted publisher signed would run with the program's rights.
class SignatureTrust final : public ILibraryTrust {
public:
    std::uint32_t check(const std::string& path) const override;
};

// The loader's settings of a program: the product's library, the signature check and the
// process's elapsed-time clock.
LoaderSettings productLoaderSettings(const ILibraryTrust& trust);

} // namespace vx::annex
