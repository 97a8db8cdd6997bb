/*
 * Turns a borrowed pixel buffer into PNG bytes through libpng's write callbacks. EncodePng owns
 * the vector and passes its address to Encode, which registers it as libpng's io pointer, so that
 * AppendToVector can grow it piece by piece. Encode answers only true or false; a false becomes
 * ENOMEM, and the bytes gathered so far go with the vector.
 */
#include "files/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>

namespace {
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given no flush function, libpng would use its own, which takes the io pointer for a FILE*.
void NoFlush(png_structp) {}

// libpng reports failures by longjmp; this frame holds no object with a destructor, so the jump
// back to its setjmp skips nothing.
bool Encode(const IndexedPicture& picture, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToVector, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const auto& c = picture.palette[static_cast<size_t>(i)];
    palette[i] = png_color{c[0], c[1], c[2]};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  // Rows lie without padding: at a width of 640, row 2 starts at index 1280.
  for (int y = 0; y < picture.height; ++y) {
    // libpng takes a non-const row pointer but only reads it.
    png_write_row(png, const_cast<png_bytep>(picture.pixels + static_cast<size_t>(y) * picture.width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

Result<std::vector<uint8_t>> EncodePng(const IndexedPicture& picture) {
  std::vector<uint8_t> out;
  out.reserve(16384);
  if (!Encode(picture, &out)) return Failure{Operation::WriteOutput, ENOMEM, {}};
  return out;
}
