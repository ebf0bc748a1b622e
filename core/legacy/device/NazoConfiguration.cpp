/*
 * Loads .ncf files into a list of numbered configurations and produces the bit stream of a chosen
 * one. buildConfigurations reads a folder's files in name order, and parseConfigurationData splits
 * each into tagged records that gather in an NcfFileState. The list changes only after a whole
 * file has been accepted, so a rejected file uses up no numbers. The configurations of one file
 * share a single bit stream, and patchedBitStream applies a configuration's patches to a copy of
 * it.
 */
#include "core/legacy/device/NazoConfiguration.h"

#include "core/sys/logger/Levels.h"
#include "os/Files.h"
#include "os/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace vx::nazo {

namespace {

constexpr char parseErrorText[] = "Error parsing config data";
constexpr char tooLargeText[] = "Nazo config file too large";

// Reads big-endian numbers from one record's payload; running past its end is a malformed
// record.
class NcfPayload {
public:
    // Keeps a pointer, not a copy, so the file's bytes must outlive the payload object.
    NcfPayload(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return position_ == size_; }
    std::size_t remaining() const { return size_ - position_; }

    // The length is checked before a byte is consumed, so a failed read leaves the position alone.
    // The bytes 01 2C give 300. More than 4 bytes would push the leading ones out of the result.
    std::uint32_t number(std::size_t bytes) {
        need(bytes);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = (value << 8) | data_[position_++];
        return value;
    }
    void skip(std::size_t bytes) {
        need(bytes);
        position_ += bytes;
    }
    // A count byte is followed by that many 16-bit numbers: 02 01 10 01 11 gives 0x110 and 0x111.
    // The whole list is checked before memory is reserved for it.
    std::vector<std::uint16_t> shortList() {
        const std::size_t count = number(1);
        need(2 * count);
        std::vector<std::uint16_t> list;
        list.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(static_cast<std::uint16_t>(number(2)));
        return list;
    }
    // Takes the whole payload, wherever the read position stands.
    std::string text() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

private:
    void need(std::size_t bytes) const {
        // Comparing with what is left, instead of adding to the position, cannot overflow, because
        // position_ stays at or below size_.
        if (bytes > size_ - position_)
            throw std::runtime_error(parseErrorText);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The state of one file while its records are read.
struct NcfFileState {
    std::string dateTime;
    std::string fpgaType;
    std::vector<std::uint16_t> productIds;
    std::vector<std::uint16_t> revisions;
    // Stays null until a bit stream record is read; the configurations then share it.
    std::shared_ptr<const BitStream> bitStream;
    std::vector<NazoConfiguration> configurations;
};

// Product ids, revisions and texts are copied as they stand at this moment, so their records must
// come before the configuration record in the file. The bit stream may come later, as it is
// attached at the end.
NazoConfiguration ncfConfiguration(NcfPayload payload, const NcfFileState& state,
                                   std::int32_t index) {
    NazoConfiguration configuration;
    while (!payload.atEnd()) {
        const std::uint32_t type = payload.number(1);
        payload.skip(4);
        if (type == 0) {
            // A second patch list replaces the first instead of adding to it. Within one list, the
            // last value for an offset wins.
            configuration.patches.clear();
            const std::uint32_t count = payload.number(1);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t offset = payload.number(4);
                configuration.patches[offset] = static_cast<std::uint8_t>(payload.number(1));
            }
        } else if (type == 1) {
            configuration.clocks.clear();
            const std::uint32_t count = payload.number(1);
            // Clocks are stored in units of 5: a stored 5000 becomes 25000.
            for (std::uint32_t i = 0; i < count; ++i)
                configuration.clocks.push_back(payload.number(2) * 5);
        }
    }
    configuration.index = index;
    configuration.productIds = state.productIds;
    configuration.revisions = state.revisions;
    configuration.texts = {{"FileDateTime", state.dateTime}, {"FPGAType", state.fpgaType}};
    for (const std::uint32_t clock : configuration.clocks)
        configuration.values.emplace("VideoClock", static_cast<std::int32_t>(clock));
    return configuration;
}

bool ncfCompatible(std::uint32_t word) {
    // Moves the fourth hex digit from the right to the end and ignores the upper 16 bits. 0x2345
    // becomes 0x3452 and passes, while 0x0341 becomes 0x3410 and is refused.
    const std::uint32_t rotated = ((word & 0xFFF) << 4) + ((word >> 12) & 0xF);
    return rotated >= 0x3420 && rotated <= 0x3FFF;
}

bool endsWithNcf(const std::string& name) {
    constexpr char extension[] = ".ncf";
    constexpr std::size_t length = sizeof(extension) - 1;
    if (name.size() < length)
        return false;
    // Only the name is lowered, so the extension must be written in lower case here. The cast
    // matters because tolower is undefined for negative char values.
    return std::equal(name.end() - length, name.end(), extension, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

} // namespace

// The result points into the list, so it must not be kept across changes to the list. Null means
// that no configuration has the index.
const NazoConfiguration* findConfiguration(const NazoConfigurationList& list, std::int32_t index) {
    for (const NazoConfiguration& configuration : list.configurations)
        if (configuration.index == index)
            return &configuration;
    return nullptr;
}

BitStream patchedBitStream(const NazoConfiguration& configuration) {
    if (!configuration.bitStream)
        throw std::runtime_error("Config has no bit stream");
    // The copy is needed because the file's other configurations use the same stream.
    BitStream patched = *configuration.bitStream;
    for (const auto& [offset, value] : configuration.patches) {
        // Offsets count from 0, so in a stream of 100 bytes 99 is the last one accepted.
        if (offset >= patched.size())
            throw std::runtime_error("Config patch lies outside the bit stream");
        patched[offset] = value;
    }
    return patched;
}

// There are two ways to refuse a file: damage throws, while an unsupported version or
// compatibility word returns quietly. Both leave the list untouched.
void parseConfigurationData(NazoConfigurationList& list, const std::uint8_t* data,
                            std::size_t size) {
    if (size > MaxConfigurationFileBytes)
        throw std::runtime_error(tooLargeText);
    NcfFileState state;
    bool versioned = false;
    bool checked = false;
    std::size_t position = 0;
    for (std::size_t records = 0; position < size; ++records) {
        if (records == MaxConfigurationRecords)
            throw std::runtime_error("Nazo config file has too many records");
        const std::uint8_t tag = data[position++];
        // A file cut inside a record header has lost what followed.
        if (size - position < 4)
            throw std::runtime_error(parseErrorText);
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | data[position++];
        // A length beyond the whole file ends the reading quietly, whereas one that merely exceeds
        // the rest throws. In a file of 100 bytes whose first header leaves 95, a length of 200
        // returns and 96 throws.
        if (length > size)
            return;
        if (length > size - position)
            throw std::runtime_error(tag == 16 ? "Failed to read in the bit stream"
                                               : parseErrorText);
        NcfPayload payload(data + position, length);
        switch (tag) {
        case 1:
            if (payload.remaining() < 2 || payload.number(2) != 1)
                return;
            versioned = true;
            break;
        case 2:
            state.dateTime = payload.text();
            break;
        case 3:
            state.productIds = payload.shortList();
            break;
        case 4:
            state.fpgaType = payload.text();
            break;
        case 5:
            if (payload.remaining() < 4 || !ncfCompatible(payload.number(4)))
                return;
            checked = true;
            break;
        case 6:
            state.revisions = payload.shortList();
            break;
        case 16:
            // Copies the bytes, so the caller may free its buffer after parsing. If the record
            // occurs twice, the last stream goes to every configuration of the file.
            state.bitStream =
                std::make_shared<const BitStream>(data + position, data + position + length);
            break;
        case 17:
            // nextIndex stands still during the file, so the count read so far is added: with
            // nextIndex 4, the third configuration gets 6.
            state.configurations.push_back(ncfConfiguration(
                payload, state,
                list.nextIndex + static_cast<std::int32_t>(state.configurations.size())));
            break;
        default:
            break;
        }
        position += length;
    }
    // Without them nothing says the bit stream is one for these boards.
    if (!versioned || !checked)
        throw std::runtime_error("Nazo config file without its version or compatibility record");
    // Only a file read to its end takes configuration numbers, so that the numbers of later
    // files stay those of their places in the list.
    for (NazoConfiguration& configuration : state.configurations) {
        // This is still null when the file had no bit stream record; patchedBitStream then throws.
        configuration.bitStream = state.bitStream;
        list.configurations.push_back(std::move(configuration));
    }
    // Moving the elements out does not change the vector's size, so the count is still right here.
    list.nextIndex += static_cast<std::int32_t>(state.configurations.size());
}

NazoConfigurationReader::NazoConfigurationReader() : Logged("NazoConfigurationReader") {}

void NazoConfigurationReader::readConfigurationFile(NazoConfigurationList& list,
                                                    const std::string& path) const {
    constexpr char openErrorText[] = "Could not open Nazo config file";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error(openErrorText);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    // Reading stops once the limit is passed, so a huge file costs at most about one chunk more
    // than the limit. The <= lets the excess be seen by the size check below.
    while (bytes.size() <= MaxConfigurationFileBytes &&
           (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        throw std::runtime_error(openErrorText);
    if (bytes.size() > MaxConfigurationFileBytes)
        throw std::runtime_error(tooLargeText);
    parseConfigurationData(list, bytes.data(), bytes.size());
}

void NazoConfigurationReader::buildConfigurations(NazoConfigurationList& list,
                                                  const std::string& folder) const {
    // A filled list is kept, so repeated calls do not number the files again. A list that stayed
    // empty is read anew.
    if (!list.configurations.empty())
        return;
    std::vector<std::string> names = os::listFiles(folder, "*");
    // The platform lists in its own order; numbering follows the names.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!endsWithNcf(name))
            continue;
        const std::string path = os::joinPath(folder, name);
        // Caught for each file, so one bad file does not keep the later ones from loading.
        try {
            readConfigurationFile(list, path);
        } catch (const std::runtime_error& error) {
            VX_LOG(sys::Logger::Error)
                << "configuration file " << path << " skipped: " << error.what();
        }
    }
    VX_LOG(sys::Logger::Info) << list.configurations.size() << " configurations from " << folder;
}

} // namespace vx::nazo
