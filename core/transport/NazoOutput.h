#pragma once
// The raw capture dump: one line per packet; a DATA packet's line is its stream in brackets and
// its payload bytes in hexadecimal, "[F]" marking the last. The stream of a session/sequence
// byte is learned from TRANS packets; before that the byte's session bits stand for it (the
// session is the stream id on the direct path).

#include "core/transport/FileOutput.h"

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>

namespace vx::nazo::vx3::transport {

class NazoOutput : public FileOutput {
public:
    explicit NazoOutput(std::unique_ptr<std::ostream> file);

    void packet(const std::uint8_t* packet) override;

private:
    std::unique_ptr<std::ostream> file_;
    std::array<std::int32_t, 256> streamOfSession_{};
};

} // namespace vx::nazo::vx3::transport
