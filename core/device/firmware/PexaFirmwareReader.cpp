/*
 * Turns a package file into bytes and those bytes into a firmware identity. The two steps are
 * separate: read only limits the size and loads the file, while parse works on memory alone and
 * checks the header, then walks the records from the area's start to its end. The identity is
 * filled in as records are met, so it may be partly changed when parse returns false and counts
 * only after true.
 */
#include "core/device/firmware/PexaFirmwareReader.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/memory/LittleEndian.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vx::nazo::vx3::libfirmwareupdater {

namespace {

constexpr std::uint16_t TagIdentifier = 0x4452;  // "RD"
constexpr std::uint16_t TagVersion = 0x4556;     // "VE"
constexpr std::uint16_t TagRevision = 0x4552;    // "RE"
constexpr std::uint16_t TagReleaseType = 0x4C52; // "RL"
constexpr std::size_t RecordHeaderSize = 4;

// Neither this nor pexaRead32 checks bounds: the caller must know that the 2 or 4 bytes at the
// position exist. parse makes sure of it through the header size and the record header check.
std::uint16_t pexaRead16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return sys::readU16(bytes.data() + at);
}

std::uint32_t pexaRead32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return sys::readU32(bytes.data() + at);
}

} // namespace

bool PexaFirmwareReader::parse(std::ostream& messages, const std::vector<std::uint8_t>& bytes,
                               FirmwareIdentity& identity, std::optional<std::string>* revision) {
    const std::size_t size = bytes.size();
    if (size < HeaderSize) {
        messages << "File too small: " << size << "bytes";
        return false;
    }
    if (bytes[0] != 'P' || bytes[1] != 'E' || bytes[2] != 'X' || bytes[3] != 'A') {
        messages << "Bad magic value";
        return false;
    }
    // The length must match exactly, so a file with extra bytes at its end is refused just like a
    // truncated one.
    const std::uint32_t totalLength = pexaRead32(bytes, 4);
    if (totalLength != size) {
        messages << "Internal length (" << totalLength << ") different to file size (" << size
                 << ")";
        return false;
    }
    // Both values have 16 bits but are held as size_t, so their sum is at most 131070 and cannot
    // wrap in the check below.
    const std::size_t areaOffset = pexaRead16(bytes, 8);
    const std::size_t areaLength = pexaRead16(bytes, 10);
    if (totalLength < areaOffset + areaLength) {
        messages << "File too small for TLV offset=" << areaOffset << ", length=" << areaLength
                 << ", because filesize=" << totalLength;
        return false;
    }
    // An empty area could not hold the two required records; this refusal writes no message.
    if (areaLength == 0)
        return false;

    const std::size_t areaEnd = areaOffset + areaLength;
    bool identifierSeen = false;
    bool versionSeen = false;
    std::size_t position = areaOffset;
    while (position < areaEnd) {
        // A record reaches only as far as the record area, which lies within the file.
        if (areaEnd - position < RecordHeaderSize) {
            messages << "Record header at pos=" << (position - areaOffset)
                     << " runs past the record area" << '\n';
            return false;
        }
        const std::uint16_t tag = pexaRead16(bytes, position);
        const std::size_t length = pexaRead16(bytes, position + 2);
        const std::size_t value = position + RecordHeaderSize;
        // Written as a subtraction so that nothing can overflow: the header check above has made
        // sure that value is not beyond areaEnd.
        if (areaEnd - value < length) {
            messages << "Record value at pos=" << (position - areaOffset) << ", Length=" << length
                     << " runs past the record area" << '\n';
            return false;
        }
        std::ostringstream line;
        // The low byte of the tag is the first letter in the file, so 0x4556 is printed as "VE".
        line << "pos=" << (position - areaOffset) << ", "
             << "Type=" << static_cast<char>(tag & 0xFF) << static_cast<char>(tag >> 8)
             << ", Num=0x" << std::hex << tag << std::dec << ", Length=" << length;
        // A tag that occurs twice is not refused; the later record overwrites what the earlier one
        // set. Unknown tags are only described in the messages.
        switch (tag) {
        case TagIdentifier:
            if (length < identity.firmwareId.size()) {
                VX_ASSERT_FAILED("identifier record of at least 8 bytes");
                return false;
            }
            // Bytes of the record beyond the identifier's size are ignored.
            for (std::size_t i = 0; i < identity.firmwareId.size(); ++i)
                identity.firmwareId[i] = static_cast<char>(bytes[value + i]);
            identifierSeen = true;
            line << ", firmwareId = " << firmwareIdText(identity.firmwareId);
            break;
        case TagRevision: {
            const std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(value),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(value + length));
            line << ", Revision = " << text;
            if (revision)
                *revision = text;
            break;
        }
        case TagVersion:
            if (length < 3) {
                VX_ASSERT_FAILED("version record of at least 3 bytes");
                return false;
            }
            identity.version = {bytes[value], bytes[value + 1], bytes[value + 2]};
            versionSeen = true;
            line << ", Version = " << versionText(identity.version);
            break;
        case TagReleaseType:
            if (length < 1) {
                VX_ASSERT_FAILED("release type record of at least 1 byte");
                return false;
            }
            line << ", Release type = " << static_cast<unsigned>(bytes[value]);
            break;
        default:
            break;
        }
        messages << line.str() << '\n';
        // Records start at even distances: a value of 3 bytes at 20 puts the next record at 24.
        // After an odd last value the position may be one past areaEnd, which simply ends the
        // loop.
        position = value + length + (length % 2);
    }
    // Both records are required, in whatever order they came; a package lacking one is refused
    // without a message of its own.
    if (!identifierSeen || !versionSeen)
        return false;
    identity.status = 0;
    return true;
}

std::vector<std::uint8_t> PexaFirmwareReader::read(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file)
        return {};
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the size check below refuses together with an empty file.
    const std::streamoff size = file.tellg();
    // Checked before the bytes are taken into memory: no package is larger.
    if (size <= 0 || static_cast<std::uintmax_t>(size) > sizeLimit())
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0, std::ios::beg);
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    // A file that became shorter after its size was taken yields fewer bytes and is refused whole,
    // not returned with zeros at its end.
    if (file.gcount() != size)
        return {};
    return bytes;
}

} // namespace vx::nazo::vx3::libfirmwareupdater
