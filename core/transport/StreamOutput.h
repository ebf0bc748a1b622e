#pragma once
// The readable capture dump: every packet's header fields and its atoms (the first 8 payload
// bytes, or all with dumpAll), an atom cut by the examined span continuing as "FRAG-" in the
// next packet's list. Sizes are written in the stream's current number base, which the first
// packet line leaves hexadecimal.

#include "core/transport/FileOutput.h"

#include <cstdint>
#include <memory>
#include <ostream>

namespace vx::nazo::vx3::transport {

class StreamOutput : public FileOutput {
public:
    StreamOutput(std::unique_ptr<std::ostream> file, bool dumpAll);

    void beginTransmission(std::uint64_t size) override;
    void packet(const std::uint8_t* packet) override;
    void endTransmission(std::uint64_t size) override;

private:
    void atomList(const std::uint8_t* payload, std::uint32_t length, std::uint32_t fragment);
    void endLine();

    std::unique_ptr<std::ostream> file_;
    bool dumpAll_;
    std::int32_t carry_ = 0;
};

} // namespace vx::nazo::vx3::transport
