#pragma once
// Fixtures of the first-generation tests: a recording link with its writer, a pixel cache, the
// adapter model, hexadecimal command texts and test pictures.

#include "core/legacy/device/NazoWriter.h"
#include "core/legacy/tests/decoder/AdapterModel.h"
#include "core/legacy/tests/decoder/RecordingConn.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::test {

// "AF 60 00 01" -> bytes.
std::vector<std::uint8_t> hex(const std::string& text);
std::string hexText(const std::vector<std::uint8_t>& bytes);

// A link, one writer on it and a zeroed pixel cache of 16 MiB and 4 bytes.
struct RenderBench {
    explicit RenderBench(std::size_t packetSize = 0)
        : link(0x4000, packetSize), writer(link), cache((1u << 20) + 4, 0) {}

    // Everything the writer holds, sent; what went out on channel 0 since the last call.
    std::vector<std::uint8_t> sent();
    // Sends what the writer holds and executes it in the model.
    void replay();

    RecordingConn link;
    NazoWriter writer;
    std::vector<std::uint8_t> cache;
    AdapterModel model;
};

enum class Picture { Random, Text, Photo };
const char* pictureName(Picture picture);

// A width x height RGB888 picture, 3 bytes per pixel; the seed varies it.
std::vector<std::uint8_t> makePicture(Picture picture, int width, int height, unsigned seed);

struct Planes {
    std::vector<std::uint16_t> p16;
    std::vector<std::uint8_t> p8;
};
Planes splitPlanes(const std::vector<std::uint8_t>& rgb);

} // namespace vx::nazo::test
