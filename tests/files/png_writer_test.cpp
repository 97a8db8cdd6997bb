// The PNG picture of the screen, decoded again with libpng: size, palette and every pixel; and
// Print Screen's files with their time-stamped names.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/failure_text.h"
#include "host/headless_host.h"
#include "pc/machine.h"
#include "files/png_writer.h"
#include "pc/print_screen.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

namespace {
struct DecodedPng {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;  // one byte a pixel
};

struct Reader {
  const std::vector<uint8_t>* data;
  size_t at = 0;
};

void ReadFromVector(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + length > r->data->size()) png_error(png, "truncated");
  std::memcpy(out, r->data->data() + r->at, length);
  r->at += length;
}

bool DecodeInto(const std::vector<uint8_t>& file, DecodedPng* d) {
  Reader reader{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromVector);
  png_read_info(png, info);
  d->width = png_get_image_width(png, info);
  d->height = png_get_image_height(png, info);
  d->bitDepth = png_get_bit_depth(png, info);
  d->colourType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries)) d->palette.assign(palette, palette + entries);
  d->pixels.resize(static_cast<size_t>(d->width) * d->height);
  for (png_uint_32 y = 0; y < d->height; ++y) png_read_row(png, &d->pixels[y * d->width], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

DecodedPng Decode(const std::vector<uint8_t>& file) {
  DecodedPng d;
  d.ok = DecodeInto(file, &d);
  return d;
}

// A picture that uses all 16 colours, each at places a row or column mix-up would move.
void DrawPattern(Screen& s) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) s.SetPixel(x, y, static_cast<uint8_t>((x / 7 + y / 3) % 16));
  }
  s.SetBackground(0x2A);  // entry 0 changed, so the palette written must be the current one
}

void ExpectPictureOf(const Screen& s, const DecodedPng& d) {
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 640u);
  EXPECT_EQ(d.height, 480u);
  EXPECT_EQ(d.bitDepth, 8);
  EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(d.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const Rgb c = s.PaletteEntry(i);
    EXPECT_EQ((Rgb{d.palette[i].red, d.palette[i].green, d.palette[i].blue}), c) << "entry " << i;
  }
  ASSERT_EQ(d.pixels.size(), 640u * 480u);
  EXPECT_EQ(0, std::memcmp(d.pixels.data(), s.Data(), d.pixels.size()));
}

TEST(PngWriter, DecodesToTheScreensPixelsAndPalette) {
  Screen s;
  DrawPattern(s);
  const Result<std::vector<uint8_t>> png = EncodePng(PictureOf(s));
  ASSERT_TRUE(png) << FailureText(png.WhatFailed());
  ExpectPictureOf(s, Decode(*png));
}

// libpng's failure comes back as a value, not as an empty file that the caller has to recognise:
// a picture without columns is one libpng refuses.
TEST(PngWriter, APictureLibpngRefusesIsAFailureThatNamesNoFile) {
  const std::vector<uint8_t> pixels(16, 0);
  const Result<std::vector<uint8_t>> png = EncodePng(IndexedPicture{0, 16, pixels.data(), {}});
  ASSERT_FALSE(png);
  EXPECT_EQ(png.WhatFailed().operation, Operation::WriteOutput);
  EXPECT_EQ(png.WhatFailed().subject, "");
}

TEST(PrintScreen, EachPressWritesANewTimeStampedPictureWithoutThePointerAndNamesIt) {
  HeadlessHost host;
  host.wallStart = {2026, 3, 9, 7, 5, 4};
  Machine pc{host};
  DrawPattern(pc.screen);
  pc.mouse.Reset();
  pc.mouse.ShowPointer();

  TempDirectory dir;
  pc.PrintScreen();
  const std::vector<uint8_t> first = ReadWholeFile("lpt-20260309-070504.png");
  ASSERT_FALSE(first.empty()) << "no file of that name";
  ExpectPictureOf(pc.screen, Decode(first));

  // Within the same second, after the picture changed: a file of its own, the first one kept.
  pc.screen.Fill(3);
  pc.PrintScreen();
  EXPECT_EQ(ReadWholeFile("lpt-20260309-070504.png"), first);
  ExpectPictureOf(pc.screen, Decode(ReadWholeFile("lpt-20260309-070504-2.png")));

  // Nothing else is left there (no temporary file), and each file was named in a notice.
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"lpt-20260309-070504-2.png", "lpt-20260309-070504.png"}));
  ASSERT_EQ(host.notices.size(), 2u);
  EXPECT_EQ(host.notices[0].text, "lpt-20260309-070504.png geschrieben");
  EXPECT_EQ(host.notices[1].text, "lpt-20260309-070504-2.png geschrieben");
}

TEST(PrintScreen, AFileSizeLimitIsToldInGermanAndLeavesNothing) {
  HeadlessHost host;
  host.wallStart = {2026, 3, 9, 7, 5, 4};
  Machine pc{host};
  DrawPattern(pc.screen);
  TempDirectory dir;
  {
    FileSizeLimit full(64);
    pc.PrintScreen();
  }
  EXPECT_TRUE(DirectoryNames().empty());
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].text, "lpt-20260309-070504.png nicht geschrieben: Grenze der Dateigröße erreicht (ulimit -f oder Dateisystem)");
}
}  // namespace
