#pragma once
// The installer's payload archive (7z) unpacked into a folder, with the LZMA SDK's decoder.
// Archives are outside input: every entry name is checked before anything is written (a name
// that would leave the destination refuses the whole archive), and the decoded sizes are bounded.

#include "setup/app/files/ArchiveResult.h"

#include <cstdint>
#include <string>

namespace vx::tk::installer {

struct ArchiveLimits {
    // The largest decoded block (solid block) held in memory at once, and so the largest file;
    // the whole block is decoded into one buffer. Also the largest single allocation the decoder
    // may make.
    std::uint64_t maximumBlockSize = std::uint64_t(512) << 20;
    // All that one archive may write, and how many entries it may have: a few small blocks can
    // decode into far more than their size.
    std::uint64_t maximumTotalSize = std::uint64_t(1) << 30;
    std::uint32_t maximumEntries = 10000;
};

// Folders first, then the files, in archive order, below destination (a Windows path; a trailing
// separator or none gives the same paths). An existing file of an entry's name is replaced; two
// entries of one name (letter case aside) refuse the archive, as do more entries or bytes than
// the limits allow. A failure removes every file and folder the extraction made, and its cause
// (the first one, as logged) goes to cause when one is given. Never throws.
ArchiveResult extractArchive(const std::wstring& archive, const std::wstring& destination,
                             const ArchiveLimits& limits = {}, std::string* cause = nullptr);

} // namespace vx::tk::installer
