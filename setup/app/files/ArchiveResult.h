#pragma once
// The result codes of the installer's 7z extraction, which its payload step reports and tests:
// the extraction's own conditions first, then one code per result of the LZMA SDK's decoder.

#include <cstdint>

namespace vx::tk::installer {

enum class ArchiveResult : std::int32_t {
    Success = 0,
    CannotOpenArchive = 1,
    CannotWriteOutput = 2,
    DataError = 3,
    OutOfMemory = 4,
    ChecksumError = 5,
    Unsupported = 6,
    BadParameter = 7,
    UnexpectedEnd = 8,
    OutputBufferEnd = 9,
    ReadError = 10,
    WriteError = 11,
    Progress = 12,
    Failure = 13,
    ThreadError = 14,
    ArchiveError = 15,
    NotAnArchive = 16,
    OtherDecoderError = 17,
};

// A decoder result (SZ_OK 0 ... SZ_ERROR_NO_ARCHIVE 17) as an extraction result. The decoder's
// own numbers 13 to 15, and any number it may add later, are failures of their own kind
// (OtherDecoderError), never success.
ArchiveResult archiveResultOfDecoder(std::int32_t decoderResult);

} // namespace vx::tk::installer
