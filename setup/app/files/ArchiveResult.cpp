#include "setup/app/files/ArchiveResult.h"

namespace vx::tk::installer {

ArchiveResult archiveResultOfDecoder(std::int32_t decoderResult) {
    if (decoderResult == 0)
        return ArchiveResult::Success;
    // Decoder results 1 to 12 follow one another as extraction results 3 to 14.
    if (decoderResult >= 1 && decoderResult <= 12)
        return static_cast<ArchiveResult>(decoderResult + 2);
    if (decoderResult == 16)
        return ArchiveResult::ArchiveError;
    if (decoderResult == 17)
        return ArchiveResult::NotAnArchive;
    return ArchiveResult::OtherDecoderError;
}

} // namespace vx::tk::installer
