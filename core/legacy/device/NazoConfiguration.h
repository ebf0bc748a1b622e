#pragma once
// Device configurations of the FPGA boards: which boards a bit stream fits, which pixel clocks
// it produces and which of its bytes to change for each, read from ".ncf" files.
//
// A file is a sequence of records {uint8 tag; uint32 big-endian length; payload}. Every length
// and count inside is checked against the bytes really there; a file that is not a valid
// configuration file contributes nothing and takes no configuration numbers.

#include "core/sys/logger/Logged.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

using BitStream = std::vector<std::uint8_t>;

struct NazoConfiguration {
    std::vector<std::uint16_t> productIds;
    std::vector<std::uint16_t> revisions;
    // Its number in the list; selectConfiguration takes it.
    std::int32_t index = 0;
    // Pixel clocks in kHz.
    std::vector<std::uint32_t> clocks;
    // Byte offset in the bit stream -> the value to put there before loading.
    std::map<std::uint32_t, std::uint8_t> patches;
    // "FileDateTime" and "FPGAType".
    std::map<std::string, std::string> texts;
    // One "VideoClock" entry (kHz) per clock.
    std::multimap<std::string, std::int32_t> values;
    // The file's last bit stream, shared by every configuration of the file (never changed
    // once read); null when the file has none.
    std::shared_ptr<const BitStream> bitStream;
};

struct NazoConfigurationList {
    std::vector<NazoConfiguration> configurations;
    std::int32_t nextIndex = 0;
};

// The configuration numbered index, or null.
const NazoConfiguration* findConfiguration(const NazoConfigurationList& list, std::int32_t index);

// A copy of the configuration's bit stream with its patches written in. Throws
// std::runtime_error when it has no bit stream or a patch lies outside it, so that a damaged
// configuration is never loaded.
BitStream patchedBitStream(const NazoConfiguration& configuration);

// Limits of one file: a board's bit stream is a few megabytes.
constexpr std::size_t MaxConfigurationFileBytes = 64u << 20;
constexpr std::size_t MaxConfigurationRecords = 4096;

// Appends the configurations that a file's bytes give to the list, numbered from its nextIndex.
// A file that is not a valid configuration file (version not 1, compatibility word out of
// range, a length beyond the file) appends nothing. Malformed records throw std::runtime_error
// with "Error parsing config data" (also for a file cut inside a record header) or "Failed to
// read in the bit stream", a file without its version or compatibility record, or beyond the
// limits above, throws std::runtime_error too; the list is then unchanged.
void parseConfigurationData(NazoConfigurationList& list, const std::uint8_t* data,
                            std::size_t size);

class NazoConfigurationReader : public sys::Logger::Logged {
public:
    NazoConfigurationReader();

    // Reads one file into the list as parseConfigurationData does; a file that cannot be read
    // throws std::runtime_error "Could not open Nazo config file".
    void readConfigurationFile(NazoConfigurationList& list, const std::string& path) const;

    // When the list is empty, reads every file of the folder whose name ends in ".ncf" (in any
    // case). A file that fails is logged and skipped; the others are still read. The process's
    // current directory is never changed.
    void buildConfigurations(NazoConfigurationList& list, const std::string& folder) const;
};

} // namespace vx::nazo
