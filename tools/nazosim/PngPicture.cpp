/*
 * Writes a picture held in memory to an RGB PNG file through libpng. The picture's size is checked
 * first, then the file is opened and the rows are written from top to bottom. libpng's failures
 * come back through onPngError, which stores the message in the caller's string and jumps into
 * writePng, where the libpng structures are freed.
 */
#include "tools/nazosim/PngPicture.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace vx::nazosim {

namespace png_picture {

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng does not allow an error handler to return, so control must leave by this jump.
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace png_picture

bool writePng(const nazo::vx3::encoder::test::Picture& picture, const std::string& path,
              std::string& error) {
    // Three bytes a pixel with no padding: 4 x 2 needs exactly 24. This keeps the row pointers
    // below inside the buffer.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) {
        error = "no picture";
        return false;
    }
    // Opened before the jump point, so the file is closed on the failure path too.
    std::unique_ptr<std::FILE, png_picture::FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error,
                                              png_picture::onPngError, png_picture::onPngWarning);
    if (png == nullptr) {
        error = "no PNG writer";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // libpng reports its errors by a long jump back here; nothing with a destructor is made
    // between this point and the end of the writing.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        // Neither png nor info changes after setjmp, so both still hold their values after a jump.
        // A null info is accepted here.
        png_destroy_write_struct(&png, &info);
        if (error.empty())
            error = "PNG writing failed";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < picture.height; ++row) {
        // libpng takes rows as writable pointers but only reads them.
        auto* bytes = const_cast<png_bytep>(picture.rgb.data() +
                                            static_cast<std::size_t>(row) * picture.width * 3);
        // Without interlacing, one pass over the rows is the whole image.
        png_write_row(png, bytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace vx::nazosim
