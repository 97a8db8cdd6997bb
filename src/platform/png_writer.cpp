#include "platform/png_writer.h"

#include <png.h>

#include <csetjmp>

#include "platform/screen.h"

namespace {
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports failures by longjmp; this frame holds no object with a destructor, so the jump
// back to its setjmp skips nothing.
bool Encode(const Screen& screen, std::vector<uint8_t>* out) {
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
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb c = screen.PaletteEntry(i);
    palette[i] = png_color{c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    // libpng takes a non-const row pointer but only reads it.
    png_write_row(png, const_cast<png_bytep>(screen.Row(y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

std::vector<uint8_t> EncodePng(const Screen& screen) {
  std::vector<uint8_t> out;
  out.reserve(16384);
  if (!Encode(screen, &out)) out.clear();
  return out;
}
