/*
 * Implements the helpers that the rendering tests share: conversion between bytes and hexadecimal
 * text, the bench's flushing and replaying, and generated pictures with their split into colour
 * planes. A test draws through the bench's writer, then either compares the text of sent() or
 * calls replay() to have the model carry out the commands. Both flush first, since the writer
 * holds bytes back until then.
 */
#include "core/legacy/tests/LegacyTestSupport.h"

#include "core/legacy/render/Planes.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

namespace vx::nazo::test {

// Tokens are split at white space and read in base 16. A token that is not hexadecimal makes stoul
// throw, and a value above FF keeps its low byte: "1FF" becomes FF.
std::vector<std::uint8_t> hex(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint8_t> bytes;
    std::string token;
    while (in >> token)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    return bytes;
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Room for two digits, a space and the terminating zero.
    char buffer[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(buffer, sizeof(buffer), "%02X ", b);
        text += buffer;
    }
    // Drops the space after the last byte, so the text compares equal to one written by hand;
    // empty input gives an empty text.
    if (!text.empty())
        text.pop_back();
    return text;
}

std::vector<std::uint8_t> RenderBench::sent() {
    writer.flush();
    std::vector<std::uint8_t> bytes = link.bytesOf(0);
    link.clear();
    return bytes;
}

void RenderBench::replay() {
    writer.flush();
    // Unlike sent(), this does not clear the link itself.
    link.replayInto(model);
}

const char* pictureName(Picture picture) {
    switch (picture) {
    case Picture::Random:
        return "Random";
    case Picture::Text:
        return "Text";
    case Picture::Photo:
        return "Photo";
    }
    return "?";
}

std::vector<std::uint8_t> makePicture(Picture picture, int width, int height, unsigned seed) {
    // The generator's sequence is fixed by the standard, so a seed draws the same numbers on each
    // run and a failing picture can be made again.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            switch (picture) {
            case Picture::Random:
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(random());
                break;
            case Picture::Text: {
                // A light page with dark strokes in lines of glyph cells.
                const bool ink = y % 12 < 9 && x % 7 < 5 && (random() % 4 == 0);
                const std::uint8_t v = ink ? 0x20 : 0xF0;
                p[0] = p[1] = v;
                p[2] = ink ? 0x40 : 0xF8;
                break;
            }
            case Picture::Photo: {
                const double fx = x / 37.0 + seed, fy = y / 23.0;
                // Red stays between 28 and 233 and green between 38 and 223, so neither overflows
                // its byte. Blue is a slope that wraps from 255 to 0, which gives the picture some
                // hard edges.
                p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(fx) + random() % 6);
                p[1] = static_cast<std::uint8_t>(128 + 90 * std::cos(fy + fx / 3) + random() % 6);
                p[2] = static_cast<std::uint8_t>((x + 2 * y + random() % 4) & 0xFF);
                break;
            }
            }
        }
    }
    return rgb;
}

Planes splitPlanes(const std::vector<std::uint8_t>& rgb) {
    Planes planes;
    // Stops at the last whole pixel: 7 bytes give two pixels and the odd byte is left out.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        planes.p16.push_back(plane16Of(rgb[i], rgb[i + 1], rgb[i + 2]));
        planes.p8.push_back(plane8Of(rgb[i], rgb[i + 1], rgb[i + 2]));
    }
    return planes;
}

} // namespace vx::nazo::test
