#pragma once
// The format codes and families of codes that callers outside the pixel layer ask about, held
// here once and tied to the pixel types' own lists, so that a family has one list.

#include "core/pixel/format/FourCC.h"
#include "core/pixel/format/PixelTypes.h"

#include <cstdint>

namespace vx::sys::pixel {

// The adapter's own names of the packed RGB types, as the texts that update operations carry.
inline constexpr char nm16Text[5] = "NM16";
inline constexpr char nm24Text[5] = "NM24";
inline constexpr char nm30Text[5] = "NM30";
inline constexpr char nm32Text[5] = "NM32";
// Names no format: what a pixel size of no packed RGB type is given.
inline constexpr char unknownFormatText[5] = "UKWN";

// The code of a four-character text, worked out here because the compiler does not take the
// address test of FourCC's text constructor as a constant for a named array.
constexpr FourCC formatOfText(const char (&text)[5]) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(text[i]);
    return FourCC(value);
}

inline constexpr FourCC nm16Format = formatOfText(nm16Text);
inline constexpr FourCC nm24Format = formatOfText(nm24Text);
inline constexpr FourCC nm30Format = formatOfText(nm30Text);
inline constexpr FourCC nm32Format = formatOfText(nm32Text);

static_assert(answersTo<PixType565Base>(nm16Format) && answersTo<PixTypeRgbBase>(nm24Format) &&
              answersTo<PixTypeRgb30Base>(nm30Format) && answersTo<PixTypeXrgbBase>(nm32Format));

// The adapter's name of the packed RGB type of 2, 3 or 4 bytes a pixel (16-bit 565, 24-bit,
// 32-bit XRGB); "UKWN" for any other size.
constexpr const char (&rgbFormatOfPixelSize(std::int32_t bytesPerPixel))[5] {
    switch (bytesPerPixel) {
    case 4:
        return nm32Text;
    case 3:
        return nm24Text;
    case 2:
        return nm16Text;
    default:
        return unknownFormatText;
    }
}

// Every code of the packed RGB types whose channels are 8 bits or fewer and that hold a whole
// colour: 32-bit XRGB and XBGR, 24-bit and 16-bit 565. The 10-bit "NM30", the 323 remainder
// "NM08" and the YUV codes are not among them.
constexpr bool isRgb8Format(FourCC code) {
    return answersTo<PixTypeXrgbBase>(code) || answersTo<PixTypeXbgrBase>(code) ||
           answersTo<PixTypeRgbBase>(code) || answersTo<PixType565Base>(code);
}

} // namespace vx::sys::pixel
