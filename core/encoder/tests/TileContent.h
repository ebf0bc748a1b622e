#pragma once
// Synthetic screen content in four-byte pixels (blue, green, red, unused), for the tests and the
// benchmark.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

enum class Content { Flat, Gradient, Text, Noise, Random };

inline const Content allContents[] = {Content::Flat, Content::Gradient, Content::Text,
                                      Content::Noise, Content::Random};

inline std::string nameOf(Content content) {
    switch (content) {
    case Content::Flat:
        return "flat";
    case Content::Gradient:
        return "gradient";
    case Content::Text:
        return "text";
    case Content::Noise:
        return "noise";
    case Content::Random:
        return "random";
    }
    return "?";
}

// A frame of width x height pixels, rows 4 x width bytes apart.
inline std::vector<std::uint8_t> makeFrame(Content content, int width, int height, unsigned seed) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(seed);
    auto set = [&](int x, int y, int r, int g, int b) {
        std::uint8_t* px = &frame[(static_cast<std::size_t>(y) * width + x) * 4];
        px[0] = static_cast<std::uint8_t>(b);
        px[1] = static_cast<std::uint8_t>(g);
        px[2] = static_cast<std::uint8_t>(r);
        px[3] = 0xFF;
    };
    switch (content) {
    case Content::Flat: {
        const int r = random() % 256, g = random() % 256, b = random() % 256;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, r, g, b);
        break;
    }
    case Content::Gradient:
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, x * 255 / (width - 1), y * 255 / (height - 1),
                    (x + y) * 255 / (width + height - 2));
        break;
    case Content::Text: {
        // Dark strokes on a light page: glyph cells of 7 x 12 pixels with a few vertical,
        // horizontal and diagonal strokes each, some lines in a colour.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, 250, 250, 248);
        for (int cy = 0; cy + 12 <= height; cy += 14) {
            const bool coloured = random() % 5 == 0;
            for (int cx = 0; cx + 7 <= width; cx += 7) {
                if (random() % 6 == 0)
                    continue; // a space
                const int r = coloured ? 30 : 20, g = coloured ? 60 : 20, b = coloured ? 200 : 24;
                const unsigned strokes = random();
                for (int i = 0; i < 10; ++i) {
                    if (strokes & 1u << 0)
                        set(cx + 1, cy + 1 + i, r, g, b);
                    if (strokes & 1u << 1)
                        set(cx + 5, cy + 1 + i, r, g, b);
                    if ((strokes & 1u << 2) && i < 5)
                        set(cx + 1 + i, cy + 1, r, g, b);
                    if ((strokes & 1u << 3) && i < 5)
                        set(cx + 1 + i, cy + 6, r, g, b);
                    if ((strokes & 1u << 4) && i < 5)
                        set(cx + 1 + i, cy + 10, r, g, b);
                    if ((strokes & 1u << 5) && i < 5)
                        set(cx + 1 + i, cy + 1 + 2 * i, r, g, b);
                }
            }
        }
        break;
    }
    case Content::Noise: {
        std::normal_distribution<double> noise(0.0, 24.0);
        auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Blue is drawn first, green next: the coders' pinned outputs were made from
                // frames drawn in that order.
                const int blue = clamp(90 + noise(random));
                const int green = clamp(110 + noise(random));
                const int red = clamp(128 + noise(random));
                set(x, y, red, green, blue);
            }
        break;
    }
    case Content::Random:
        for (auto& byte : frame)
            byte = static_cast<std::uint8_t>(random());
        break;
    }
    return frame;
}

} // namespace vx::nazo::vx3::encoder::test
