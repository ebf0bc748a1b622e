/*
 * Turns the pictures of a run into PNG files: one or two per display and a sheet with all of them
 * in pairs. writeStreamPictures leads, writing through writeShownPicture and asking contactSheet
 * for the sheet. The sheet is laid out in two passes, the first measuring and the second filling,
 * and both derive a row's scale and height in the same way. Change one and the other must follow,
 * or place writes outside the pixels.
 */
#include "tools/nazosim/demo/ContactSheet.h"

#include "tools/nazosim/PngPicture.h"

#include <algorithm>

namespace vx::nazosim {

namespace contact_sheet {

constexpr int LargestWidth = 960;
constexpr int Gap = 8;
constexpr std::uint8_t Grey = 96;

// Rounds up, so that the divided width stays within LargestWidth: 1920 gives 2 (960 wide), 1921
// gives 3 (640 wide). The lower bound of 1 keeps the divisions by the factor valid for a picture
// of width 0.
int factor(const host::ShownPicture& picture) {
    return std::max(1, (picture.width + LargestWidth - 1) / LargestWidth);
}

// Box-filtered by the factor, into the sheet at (left, top).
void place(const host::ShownPicture& picture, int scale, host::ShownPicture& sheet, int left,
           int top) {
    // Whole blocks only: what the division leaves over at the right and the bottom is dropped. At
    // scale 3 a width of 1921 uses the first 1920 columns.
    const int width = picture.width / scale;
    const int height = picture.height / scale;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each channel is summed over the block and divided by its pixel count, rounding down:
            // 10, 20, 30 and 41 at scale 2 give 101 / 4 = 25.
            int sums[3] = {0, 0, 0};
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    for (int c = 0; c < 3; ++c)
                        sums[c] +=
                            picture
                                .rgb[((static_cast<std::size_t>(y) * scale + dy) * picture.width +
                                      x * scale + dx) *
                                         3 +
                                     c];
            std::uint8_t* at = sheet.rgb.data() +
                               ((static_cast<std::size_t>(top) + y) * sheet.width + left + x) * 3;
            for (int c = 0; c < 3; ++c)
                at[c] = static_cast<std::uint8_t>(sums[c] / (scale * scale));
        }
    }
}

} // namespace contact_sheet

bool writeShownPicture(const host::ShownPicture& shown, const std::string& path,
                       std::string& error) {
    nazo::vx3::encoder::test::Picture picture;
    picture.width = shown.width;
    picture.height = shown.height;
    picture.rgb = shown.rgb;
    return writePng(picture, path, error);
}

host::ShownPicture contactSheet(const std::vector<host::DisplayOutcome>& displays) {
    using namespace contact_sheet;
    host::ShownPicture sheet;
    int width = Gap;
    int height = Gap;
    for (const host::DisplayOutcome& display : displays) {
        const int scale = factor(display.presented);
        // Two cells as wide as the presented picture, with a gap before, between and after them:
        // 1920 at scale 2 needs 8 + 2 * (960 + 8) = 1944.
        width = std::max(width, Gap + 2 * (display.presented.width / scale + Gap));
        height += display.presented.height / scale + Gap;
    }
    sheet.width = width;
    sheet.height = height;
    sheet.rgb.assign(static_cast<std::size_t>(width) * height * 3, Grey);
    int top = Gap;
    for (const host::DisplayOutcome& display : displays) {
        const int scale = factor(display.presented);
        // The right cell reuses this scale, so that both halves line up; hence the test for equal
        // sizes below.
        place(display.presented, scale, sheet, Gap, top);
        // A display that showed nothing, or another size, leaves its half grey.
        if (display.shownKnown && display.shown.width == display.presented.width &&
            display.shown.height == display.presented.height)
            place(display.shown, scale, sheet, 2 * Gap + display.presented.width / scale, top);
        top += display.presented.height / scale + Gap;
    }
    return sheet;
}

// Stops at the first failure; `written` then still names the files finished before it.
bool writeStreamPictures(const std::vector<host::DisplayOutcome>& displays,
                         const std::string& folder, std::vector<std::string>& written,
                         std::string& error) {
    for (const host::DisplayOutcome& display : displays) {
        const std::string stem = folder + "/display" + std::to_string(display.target);
        if (!writeShownPicture(display.presented, stem + "-presented.png", error))
            return false;
        written.push_back(stem + "-presented.png");
        if (display.shownKnown && !display.shown.rgb.empty()) {
            if (!writeShownPicture(display.shown, stem + "-displayed.png", error))
                return false;
            written.push_back(stem + "-displayed.png");
        }
    }
    // Without displays the sheet would be just 8 x 8 grey pixels, so none is written and the call
    // succeeds.
    if (displays.empty())
        return true;
    const std::string sheet = folder + "/contact-sheet.png";
    if (!writeShownPicture(contactSheet(displays), sheet, error))
        return false;
    written.push_back(sheet);
    return true;
}

} // namespace vx::nazosim
