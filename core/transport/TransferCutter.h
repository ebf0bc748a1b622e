#pragma once
// Cuts the bytes of consecutive bulk transfers back into packets (each padded to a multiple of
// 4) and hands every whole packet to a capture output; a packet cut between two transfers goes
// out when its last byte arrives. A packet whose length field is below its own header is
// skipped with a log line.

#include "core/sys/logger/Logged.h"
#include "core/transport/FileOutput.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::transport {

class TransferCutter : public sys::Logger::Logged {
public:
    // The output is not owned.
    explicit TransferCutter(FileOutput& output);

    void write(const std::uint8_t* data, std::uint32_t length);

private:
    // Bytes used from the run.
    std::size_t cut(const std::uint8_t* data, std::size_t length);

    FileOutput& output_;
    std::vector<std::uint8_t> pending_;
};

} // namespace vx::nazo::vx3::transport
